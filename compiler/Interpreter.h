#pragma once
// What the byte-code machine needs of the rest of the system for dynamic process
// instances. Instances are created by the compiler and kept by concrete states; the
// compiler implements this interface and hands itself to its program, so the machine
// reaches both without depending on them.

#include <cstdint>
#include <vector>

class PublicState;

class DynamicProcessSupport {
public:
    virtual ~DynamicProcessSupport() = default;

    // Creates an instance of template t in the state with the arguments in declaration
    // order; may compile code into the running program. The state may be absent.
    virtual void spawnProcess(int32_t templateNumber, const std::vector<int32_t>& arguments, PublicState* state,
                              uint64_t range) = 0;
    // Ends live instance p in the state's concrete part.
    virtual void exitInstance(PublicState& state, int32_t process) = 0;
    // The number of live instances of template t in the state's concrete part.
    virtual int32_t instanceCount(PublicState& state, int32_t templateNumber) = 0;
    // The process number of the k-th live instance of t, 0 <= k < instanceCount.
    virtual int32_t instanceAt(PublicState& state, int32_t templateNumber, int32_t position) = 0;
    // Entry e of process p's expression table evaluated on the state.
    virtual int32_t evaluateProcessExpression(PublicState& state, int32_t process, int32_t expression) = 0;
};
