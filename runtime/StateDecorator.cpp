/*
 * Out-of-line members of the state decorators: the ModestState constructor, and the variable
 * getters of ConstStateDecorator. Those getters throw, because its subclasses supply the vectors.
 */
#include "runtime/StateDecorator.h"

#include "base/Exceptions.h"

ModestState::ModestState(PublicState* state, std::vector<int32_t>& buffer) : StateDecorator(state), buffer(buffer) {
    const std::vector<int32_t>& values = state->getIntValues();
    // The caller's buffer is replaced by a copy of the state's integer values, so later reads see
    // them as they were at construction.
    buffer.assign(values.begin(), values.end());
}

std::vector<int32_t>& ConstStateDecorator::getIntValues() {
    throw Bug("ConstStateDecorator::getIntValues is not supposed to be called");
}

const std::vector<int32_t>& ConstStateDecorator::getIntValues() const {
    throw Bug("ConstStateDecorator::getIntValues is not supposed to be called");
}

std::vector<double>& ConstStateDecorator::getFPValues() {
    throw Bug("ConstStateDecorator::getFPValues is not supposed to be called");
}

const std::vector<double>& ConstStateDecorator::getFPValues() const {
    throw Bug("ConstStateDecorator::getFPValues is not supposed to be called");
}

std::vector<int32_t>& ConstStateDecorator::getMetaValues() {
    throw Bug("ConstStateDecorator::getMetaValues is not supposed to be called");
}

const std::vector<int32_t>& ConstStateDecorator::getMetaValues() const {
    throw Bug("ConstStateDecorator::getMetaValues is not supposed to be called");
}
