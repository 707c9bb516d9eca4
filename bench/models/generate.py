#!/usr/bin/env python3
"""Writes the benchmark models: the classic families of timed-automata case studies,
written from their published descriptions, each as an XML model with its usual
queries.

    generate.py fischer N [K]     Fischer's mutual exclusion, N processes
    generate.py csmacd N          CSMA/CD, N stations (lambda = 808, sigma = 26)
    generate.py csmacd N --priorities
                                  the same with channel priorities: the end of a
                                  frame before a busy signal before a new frame
    generate.py traingate N       train-gate controller with its queue, N trains
    generate.py fddi N            FDDI token ring, N stations
    generate.py all DIR           the sizes the benchmarks use, as files in DIR

The model goes to standard output unless -o FILE is given.
"""

import argparse
import os
import sys
from xml.sax.saxutils import escape


class Template:
    def __init__(self, name, parameters="", declarations=""):
        self.name = name
        self.parameters = parameters
        self.declarations = declarations
        self.locations = []  # (id, name, invariant, kind)
        self.initial = None
        self.transitions = []  # (source, target, labels)

    def location(self, name, invariant=None, kind=None, initial=False):
        identifier = "%s_%s" % (self.name, name)
        self.locations.append((identifier, name, invariant, kind))
        if initial:
            self.initial = identifier
        return identifier

    def edge(self, source, target, select=None, guard=None, sync=None, assign=None):
        labels = [("select", select), ("guard", guard), ("synchronisation", sync), ("assignment", assign)]
        self.transitions.append((source, target, [(k, v) for k, v in labels if v]))

    def xml(self):
        out = ["  <template>", "    <name>%s</name>" % escape(self.name)]
        if self.parameters:
            out.append("    <parameter>%s</parameter>" % escape(self.parameters))
        if self.declarations:
            out.append("    <declaration>%s</declaration>" % escape(self.declarations))
        for identifier, name, invariant, kind in self.locations:
            body = "<name>%s</name>" % escape(name)
            if invariant:
                body += '<label kind="invariant">%s</label>' % escape(invariant)
            if kind:
                body += "<%s/>" % kind
            out.append('    <location id="%s">%s</location>' % (identifier, body))
        out.append('    <init ref="%s"/>' % self.initial)
        for source, target, labels in self.transitions:
            out.append("    <transition>")
            out.append('      <source ref="%s"/><target ref="%s"/>' % (source, target))
            for kind, text in labels:
                out.append('      <label kind="%s">%s</label>' % (kind, escape(text)))
            out.append("    </transition>")
        out.append("  </template>")
        return "\n".join(out)


def document(declarations, templates, system, queries):
    out = ['<?xml version="1.0" encoding="utf-8"?>', "<nta>",
           "  <declaration>%s</declaration>" % escape(declarations)]
    out.extend(t.xml() for t in templates)
    out.append("  <system>%s</system>" % escape(system))
    out.append("  <queries>")
    for formula, comment in queries:
        out.append("    <query><formula>%s</formula><comment>%s</comment></query>"
                   % (escape(formula), escape(comment)))
    out.append("  </queries>")
    out.append("</nta>")
    return "\n".join(out) + "\n"


def instances(prefix, template, n, first=1):
    names = ["%s%d" % (prefix, i) for i in range(first, first + n)]
    lines = ["%s = %s(%d);" % (name, template, i) for name, i in zip(names, range(first, first + n))]
    return names, "\n".join(lines) + "\nsystem %s;" % ", ".join(names)


def fischer(n, k=2):
    """Each process announces itself by writing its id within K time units of finding
    the lock free, then waits longer than K and enters when its id is still there."""
    p = Template("P", "const int pid", "clock x;")
    idle = p.location("A", initial=True)
    req = p.location("req", invariant="x <= k")
    wait = p.location("wait")
    cs = p.location("cs")
    p.edge(idle, req, guard="id == 0", assign="x = 0")
    p.edge(req, wait, guard="x <= k", assign="x = 0, id = pid")
    p.edge(wait, req, guard="id == 0", assign="x = 0")
    p.edge(wait, cs, guard="x > k && id == pid")
    p.edge(cs, idle, assign="id = 0")
    names, system = instances("P", "P", n)
    pairs = ["!(%s.cs && %s.cs)" % (a, b) for i, a in enumerate(names) for b in names[i + 1:]]
    queries = [("A[] " + " && ".join(pairs) if pairs else "A[] true", "mutual exclusion"),
               ("E<> %s.cs" % names[0], "the first process can enter"),
               ("A[] not deadlock", "no deadlock")]
    return document("const int k = %d;\nint id;" % k, [p], system, queries)


def csmacd(n, lam=808, sigma=26, priorities=False):
    """Stations sharing one bus: a station that starts while another's signal has not
    yet propagated (within sigma) collides; the bus then broadcasts the collision and
    the stations retry within 2 sigma. A frame takes lambda to send."""
    decl = ("const int lambda = %d;\nconst int sigma = %d;\n"
            "chan begin, end, busy;\nbroadcast chan cd;" % (lam, sigma))
    if priorities:
        decl += "\nchan priority begin < busy < end;"
    bus = Template("Bus", "", "clock y;")
    idle = bus.location("Idle", initial=True)
    active = bus.location("Active")
    collision = bus.location("Collision", invariant="y < sigma")
    bus.edge(idle, active, sync="begin?", assign="y = 0")
    bus.edge(active, idle, sync="end?", assign="y = 0")
    bus.edge(active, active, guard="y >= sigma", sync="busy!")
    bus.edge(active, collision, guard="y < sigma", sync="begin?", assign="y = 0")
    bus.edge(collision, idle, guard="y < sigma", sync="cd!", assign="y = 0")

    st = Template("Station", "const int id", "clock x;")
    wait = st.location("Wait", initial=True)
    transm = st.location("Transm", invariant="x <= lambda")
    retry = st.location("Retry", invariant="x < 2 * sigma")
    st.edge(wait, transm, sync="begin!", assign="x = 0")
    st.edge(wait, retry, sync="cd?", assign="x = 0")
    st.edge(wait, retry, sync="busy?", assign="x = 0")
    st.edge(transm, wait, guard="x == lambda", sync="end!", assign="x = 0")
    st.edge(transm, retry, guard="x < sigma", sync="cd?", assign="x = 0")
    st.edge(retry, transm, guard="x < 2 * sigma", sync="begin!", assign="x = 0")
    st.edge(retry, retry, sync="cd?", assign="x = 0")
    st.edge(retry, retry, guard="x < 2 * sigma", sync="busy?", assign="x = 0")
    names, system = instances("S", "Station", n)
    system = system.replace("system ", "system Bus, ")
    queries = [("E<> %s.Transm && %s.Transm" % (names[0], names[1]) if n > 1 else "E<> %s.Transm" % names[0],
                "two stations transmit at once before the collision is seen"),
               ("A[] not (%s.Transm && %s.Transm && Bus.y > sigma)" % (names[0], names[1]) if n > 1
                else "A[] true", "no collision goes unseen"),
               ("E<> Bus.Collision", "collisions happen")]
    # No deadlock query: a transmitting station hears a collision only within sigma of
    # its start, a guarded broadcast receiver, for which deadlock is not checked.
    return document(decl, [bus, st], system, queries)


def traingate(n):
    """Trains approach a bridge that only one may cross; the controller keeps the
    approaching trains in a queue, stops each train that comes while the bridge is
    taken and restarts the first in the queue when the bridge is left."""
    decl = ("const int N = %d;\ntypedef int[0,N-1] id_t;\n"
            "chan appr[N], stop[N], leave[N], go[N];" % n)
    train = Template("Train", "const id_t id", "clock x;")
    safe = train.location("Safe", initial=True)
    appr = train.location("Appr", invariant="x <= 20")
    stop = train.location("Stop")
    start = train.location("Start", invariant="x <= 15")
    cross = train.location("Cross", invariant="x <= 5")
    train.edge(safe, appr, sync="appr[id]!", assign="x = 0")
    train.edge(appr, cross, guard="x >= 10", assign="x = 0")
    train.edge(appr, stop, guard="x <= 10", sync="stop[id]?")
    train.edge(stop, start, sync="go[id]?", assign="x = 0")
    train.edge(start, cross, guard="x >= 7", assign="x = 0")
    train.edge(cross, safe, guard="x >= 3", sync="leave[id]!")

    gate_decl = """id_t list[N+1];
int[0,N] len;

void enqueue(id_t element)
{
    list[len++] = element;
}

void dequeue()
{
    int i = 0;
    len -= 1;
    while (i < len) {
        list[i] = list[i + 1];
        i++;
    }
    list[i] = 0;
}

id_t front()
{
    return list[0];
}

id_t tail()
{
    return list[len - 1];
}"""
    gate = Template("Gate", "", gate_decl)
    free = gate.location("Free", initial=True)
    occ = gate.location("Occ")
    stopping = gate.location("Stopping", kind="committed")
    gate.edge(free, occ, guard="len > 0", sync="go[front()]!")
    gate.edge(free, occ, select="e : id_t", guard="len == 0", sync="appr[e]?", assign="enqueue(e)")
    gate.edge(occ, stopping, select="e : id_t", sync="appr[e]?", assign="enqueue(e)")
    gate.edge(stopping, occ, sync="stop[tail()]!")
    gate.edge(occ, free, select="e : id_t", guard="e == front()", sync="leave[e]?", assign="dequeue()")
    names = ["Train%d" % i for i in range(n)]
    system = "\n".join("%s = Train(%d);" % (name, i) for i, name in enumerate(names))
    system += "\nsystem Gate, %s;" % ", ".join(names)
    pairs = ["!(%s.Cross && %s.Cross)" % (a, b) for i, a in enumerate(names) for b in names[i + 1:]]
    queries = [("A[] " + " && ".join(pairs) if pairs else "A[] true", "one train on the bridge at a time"),
               ("E<> %s.Cross" % names[0], "a train can cross"),
               ("%s.Appr --> %s.Cross" % (names[0], names[0]), "an approaching train crosses eventually"),
               ("A[] Gate.list[N] == 0", "the queue never overflows"),
               ("A[] not deadlock", "no deadlock")]
    return document(decl, [train, gate], system, queries)


def fddi(n, sa=20):
    """A token circulates among N stations. Holding it, a station sends synchronous
    frames for exactly SA, then asynchronous frames while the time since the token's
    previous arrival is below the target rotation time TTRT, and passes the token on.
    Two rotation clocks take turns, so that the previous rotation is still measured
    while the next one starts."""
    decl = ("const int N = %d;\nconst int SA = %d;\nconst int TTRT = 50 * N;\n"
            "typedef int[0,N-1] id_t;\nchan tt[N], rt[N];" % (n, sa))
    st = Template("Station", "const id_t id", "clock x, y, z;")
    z_idle = st.location("ZIdle", initial=True)
    z_sync = st.location("ZSync", invariant="x <= SA")
    z_async = st.location("ZAsync", invariant="z <= TTRT")
    y_idle = st.location("YIdle")
    y_sync = st.location("YSync", invariant="x <= SA")
    y_async = st.location("YAsync", invariant="y <= TTRT")
    st.edge(z_idle, z_sync, sync="tt[id]?", assign="y = 0, x = 0")
    st.edge(z_sync, y_idle, guard="x == SA && z >= TTRT", sync="rt[id]!")
    st.edge(z_sync, z_async, guard="x == SA && z < TTRT")
    st.edge(z_async, y_idle, sync="rt[id]!")
    st.edge(y_idle, y_sync, sync="tt[id]?", assign="z = 0, x = 0")
    st.edge(y_sync, z_idle, guard="x == SA && y >= TTRT", sync="rt[id]!")
    st.edge(y_sync, y_async, guard="x == SA && y < TTRT")
    st.edge(y_async, z_idle, sync="rt[id]!")

    ring = Template("Ring", "", "clock w;\nid_t holder;")
    pass_token = ring.location("Pass", invariant="w <= 0", initial=True)
    held = ring.location("Held")
    ring.edge(pass_token, held, sync="tt[holder]!")
    ring.edge(held, pass_token, sync="rt[holder]?", assign="holder = (holder + 1) % N, w = 0")
    names = ["ST%d" % i for i in range(n)]
    system = "\n".join("%s = Station(%d);" % (name, i) for i, name in enumerate(names))
    system += "\nsystem Ring, %s;" % ", ".join(names)
    holding = ["(%s.ZSync || %s.ZAsync || %s.YSync || %s.YAsync)" % ((name,) * 4) for name in names]
    pairs = ["!(%s && %s)" % (a, b) for i, a in enumerate(holding) for b in holding[i + 1:]]
    queries = [("A[] " + " && ".join(pairs) if pairs else "A[] true", "one station holds the token"),
               ("E<> %s.ZAsync" % names[0], "asynchronous frames are sent"),
               ("A[] not deadlock", "no deadlock")]
    return document(decl, [st, ring], system, queries)


FAMILIES = {"fischer": fischer, "csmacd": csmacd, "traingate": traingate, "fddi": fddi}

# The sizes the benchmarks read.
STANDARD = [("fischer", 6), ("fischer", 10), ("csmacd", 8), ("csmacd", 12),
            ("traingate", 4), ("fddi", 6)]


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("family", choices=sorted(FAMILIES) + ["all"])
    parser.add_argument("arguments", nargs="*")
    parser.add_argument("-o", "--output")
    parser.add_argument("--priorities", action="store_true", help="csmacd only: channel priorities")
    options = parser.parse_args(argv)
    if options.family == "all":
        if len(options.arguments) != 1:
            parser.error("all takes the output folder")
        folder = options.arguments[0]
        os.makedirs(folder, exist_ok=True)
        for family, size in STANDARD:
            with open(os.path.join(folder, "%s-%d.xml" % (family, size)), "w") as out:
                out.write(FAMILIES[family](size))
        return 0
    try:
        values = [int(a) for a in options.arguments]
    except ValueError:
        parser.error("sizes are whole numbers")
    if not values or any(v < 1 for v in values):
        parser.error("give the number of processes (at least 1)")
    if options.family == "fischer" and len(values) > 2 or options.family != "fischer" and len(values) > 1:
        parser.error("too many arguments")
    if options.priorities and options.family != "csmacd":
        parser.error("--priorities is for csmacd")
    keywords = {"priorities": True} if options.priorities else {}
    text = FAMILIES[options.family](*values, **keywords)
    if options.output:
        with open(options.output, "w") as out:
            out.write(text)
    else:
        sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
