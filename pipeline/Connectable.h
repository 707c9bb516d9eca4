#pragma once
// The common root of every stage of a chain: the configuration side.
//
// Configuration travels as a broadcast of (key, value) pairs. A key is the address
// of one process-wide constant text ("verifier:" and a name in capitals) and is
// compared by address, never by content, so each key must be defined exactly once
// (declare it `extern const char KEY[];` in a header, define it in one source file)
// and callers pass that constant itself. A stage acts only on the keys it knows and
// ignores every other key. The value is an untyped pointer whose meaning the key
// fixes; a pointer to a scalar may point into a temporary, so receivers copy it.

namespace pipeline {

class Connectable {
public:
    virtual ~Connectable() = default;

    // Prepares the stage before the first item of a run.
    virtual void connect() {}
    // Ends a run.
    virtual void disconnect() {}
    virtual void setProperty(const char* key, void* value)
    {
        (void)key;
        (void)value;
    }
};

} // namespace pipeline
