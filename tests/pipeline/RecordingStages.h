#pragma once
// Stages for the tests of chains: each writes what happens to it into a shared log.

#include "pipeline/Filter.h"
#include "pipeline/Sink.h"

#include <string>
#include <utility>
#include <vector>

namespace pipeline_test {

using Log = std::vector<std::string>;

// Keys are compared by address, so this is the one definition of the test key.
inline constexpr char knownKey[] = "verifier:KNOWN";

// Logs every configuration call it understands and its own deletion.
class Recorder : public virtual pipeline::Connectable {
public:
    Recorder(std::string name, Log& log) : name(std::move(name)), log(log) {}
    ~Recorder() override { record("deleted"); }

    void connect() override { record("connect"); }
    void disconnect() override { record("disconnect"); }
    void setProperty(const char* key, void* value) override
    {
        if (key == knownKey)
            record("key " + std::to_string(*static_cast<int*>(value)));
    }

protected:
    void record(const std::string& event) { log.push_back(name + ":" + event); }

private:
    std::string name;
    Log& log;
};

// A sink that logs each item and gives a fixed answer.
class RecordingSink : public pipeline::Sink<int>, public Recorder {
public:
    RecordingSink(std::string name, Log& log, bool answer = true) : Recorder(std::move(name), log), answer(answer) {}

    bool put(int* item) override
    {
        record("put " + std::to_string(*item));
        return answer;
    }

private:
    bool answer;
};

// A filter that logs each item and passes it on with the downstream answer.
class RecordingFilter : public pipeline::AbstractFilter<int, int>, public Recorder {
public:
    RecordingFilter(std::string name, Log& log) : Recorder(std::move(name), log) {}

    bool put(int* item) override
    {
        record("put " + std::to_string(*item));
        return sink->put(item);
    }
};

} // namespace pipeline_test
