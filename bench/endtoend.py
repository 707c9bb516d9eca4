#!/usr/bin/env python3
"""End-to-end figures of the server: each classic model loaded over the protocol
and each of its queries checked, in a Release build. Run by hand, not by CI.

    bench/endtoend.py [--build DIR] [--no-build] [--models fischer-10,csmacd-12,...]
                      [--queries N] [--options "--search-order 1"] [--previous FILE]

A model is named family-size (fischer-6, csmacd-8, traingate-4, fddi-6, ...); the
four classic sizes also have in-process figures. --queries N checks only the first
N queries of each model (the first is the safety query of the in-process figures).

For every model: the wall time of loading and of each query, the server's peak
resident memory, the verdicts, and, from the in-process benchmark
(korvan-bench-ModelCheckerBench, same model, query and options), the stored and
explored counts, from which the states per second of the protocol run follow.
The table goes to standard output together with the difference from the previous
run, whose figures are kept in FILE (default: DIR/endtoend-last.json).
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

FAMILIES = ("fischer", "csmacd", "traingate", "fddi")

# Model file stem -> (generator arguments, in-process benchmark name).
MODELS = {
    "fischer-6": (["fischer", "6", "10"], "Fischer6"),
    "csmacd-8": (["csmacd", "8"], "CsmaCd8"),
    "fischer-10": (["fischer", "10", "10"], "Fischer10"),
    "csmacd-12": (["csmacd", "12"], "CsmaCd12"),
    "traingate-5": (["traingate", "5"], "TrainGate5"),
    "fddi-10": (["fddi", "10"], "Fddi10"),
}


def build(directory):
    subprocess.run(["cmake", "-S", ROOT, "-B", directory, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DKORVAN_SANITIZE=OFF", "-DKORVAN_BUILD_TESTS=OFF", "-DKORVAN_BUILD_BENCH=ON"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", directory, "--target", "korvan-server", "korvan-bench-ModelCheckerBench",
                    "-j", "2"], check=True, stdout=subprocess.DEVNULL)


def generator_arguments(stem):
    if stem in MODELS:
        return MODELS[stem][0]
    family, _, size = stem.partition("-")
    return [family, size]


def generate(stem, folder):
    arguments = generator_arguments(stem)
    path = os.path.join(folder, stem + ".xml")
    subprocess.run([sys.executable, os.path.join(HERE, "models", "generate.py")] + arguments + ["-o", path],
                   check=True)
    return path


def queries_of(path):
    return [formula.text for formula in ElementTree.parse(path).getroot().iter("formula") if formula.text]


class Server:
    """One korvan-server process spoken to over its standard input and output."""

    def __init__(self, executable):
        self.process = subprocess.Popen([executable], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        universal_newlines=True, bufsize=1)
        self.expect_block()  # the greeting

    def send(self, *lines):
        for line in lines:
            self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def line(self):
        text = self.process.stdout.readline()
        if not text:
            raise RuntimeError("the server ended early")
        return text.rstrip("\n")

    def expect_block(self):
        """Lines up to the first line that holds only "."."""
        lines = []
        while True:
            text = self.line()
            if text == ".":
                return lines
            lines.append(text)

    def load(self, path):
        with open(path) as model:
            self.send("newXMLSystem2", model.read(), ".")
        status = self.line()
        diagnostics = self.expect_block()
        loaded = self.line()
        if status != "ok" or loaded != "1":
            raise RuntimeError("model not loaded: " + " ".join(diagnostics))
        # The description: variables, clocks, processes, charts.
        self.expect_block()
        self.expect_block()
        while self.expect_block():
            pass
        self.expect_block()

    def check(self, query):
        self.send("modelCheck", query, ".")
        status = self.line()
        while status == "progress":
            self.line()
            status = self.line()
        if status != "ok":
            return "error: " + " ".join(self.expect_block())
        verdict = self.line()
        self.expect_block()  # feedback line and plot text
        trace = self.line()
        if trace != "0 -1 0 ":
            raise RuntimeError("run the script without diagnostic traces")
        return verdict

    def close(self):
        self.process.stdin.close()
        _, status, usage = os.wait4(self.process.pid, 0)
        return status, usage.ru_maxrss  # KiB on Linux


def in_process_counts(directory, benchmark_name):
    """Stored and explored counts of the in-process benchmark (representation 0, breadth first)."""
    executable = os.path.join(directory, "bench", "korvan-bench-ModelCheckerBench")
    if not os.path.exists(executable):
        return None
    # The benchmark generates its models from the build folder.
    result = subprocess.run([executable, "--benchmark_filter=^checkModel/%s/(rep:)?0/(order:)?0(/|$)" % benchmark_name,
                             "--benchmark_format=json"], cwd=directory, stdout=subprocess.PIPE,
                            universal_newlines=True)
    if result.returncode != 0:
        return None
    runs = json.loads(result.stdout).get("benchmarks", [])
    if not runs:
        return None
    return {"stored": runs[0].get("stored"), "explored": runs[0].get("explored")}


def measure(directory, stems, options, query_count):
    executable = os.path.join(directory, "server", "korvan-server")
    figures = {}
    with tempfile.TemporaryDirectory() as folder:
        for stem in stems:
            path = generate(stem, folder)
            server = Server(executable)
            if options:
                server.send("setOptions", options, ".")
                server.expect_block()
            started = time.monotonic()
            server.load(path)
            load_seconds = time.monotonic() - started
            results = []
            for query in queries_of(path)[:query_count]:
                started = time.monotonic()
                verdict = server.check(query)
                results.append({"query": query, "verdict": verdict, "seconds": time.monotonic() - started})
            _, peak = server.close()
            counts = in_process_counts(directory, MODELS[stem][1]) if stem in MODELS else None
            figures[stem] = {"load_seconds": load_seconds, "peak_kib": peak, "queries": results, "counts": counts}
    return figures


def print_table(figures, previous):
    print("%-12s %-8s %10s %10s %12s %12s %14s  %s" %
          ("model", "verdict", "wall s", "peak MiB", "stored", "explored", "stored/s", "query"))
    for stem, model in figures.items():
        counts = model["counts"] or {}
        for number, query in enumerate(model["queries"]):
            # The in-process counts belong to the model's first (safety) query.
            stored = counts.get("stored") if number == 0 else None
            explored = counts.get("explored") if number == 0 else None
            rate = stored / query["seconds"] if stored and query["seconds"] > 0 else None
            line = "%-12s %-8s %10.3f %10.1f %12s %12s %14s  %s" % (
                stem, query["verdict"], query["seconds"], model["peak_kib"] / 1024.0,
                "-" if stored is None else "%d" % stored, "-" if explored is None else "%d" % explored,
                "-" if rate is None else "%.0f" % rate, query["query"][:60])
            before = (previous or {}).get(stem)
            if before and number < len(before["queries"]):
                old = before["queries"][number]
                if old["seconds"] > 0:
                    line += "  (%+.1f%% time" % (100.0 * (query["seconds"] - old["seconds"]) / old["seconds"])
                    if old["verdict"] != query["verdict"]:
                        line += ", verdict was " + old["verdict"]
                    line += ")"
            print(line)
        if previous and stem in previous and previous[stem]["peak_kib"]:
            change = 100.0 * (model["peak_kib"] - previous[stem]["peak_kib"]) / previous[stem]["peak_kib"]
            print("%-12s peak memory %+.1f%% against the previous run" % (stem, change))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-release"))
    parser.add_argument("--no-build", action="store_true", help="use the build folder as it is")
    parser.add_argument("--models", default="fischer-10,csmacd-12,traingate-5,fddi-10")
    parser.add_argument("--options", default="", help="an options line sent before each model")
    parser.add_argument("--queries", type=int, default=None, help="check only the first N queries of each model")
    parser.add_argument("--previous")
    arguments = parser.parse_args(argv)
    stems = [stem for stem in arguments.models.split(",") if stem]
    unknown = [stem for stem in stems
               if stem not in MODELS and not (stem.partition("-")[2].isdigit() and stem.partition("-")[0] in FAMILIES)]
    if unknown:
        parser.error("unknown models: " + ", ".join(unknown))
    if not arguments.no_build:
        build(arguments.build)
    previous_file = arguments.previous or os.path.join(arguments.build, "endtoend-last.json")
    previous = None
    if os.path.exists(previous_file):
        with open(previous_file) as stream:
            previous = json.load(stream)
    figures = measure(arguments.build, stems, arguments.options, arguments.queries)
    print_table(figures, previous)
    with open(previous_file, "w") as stream:
        json.dump(figures, stream, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
