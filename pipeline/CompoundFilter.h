#pragma once

#include "pipeline/ConnectableCollection.h"
#include "pipeline/Filter.h"

namespace pipeline {

// A filter made of an inner chain whose stages it owns. Configuration calls are
// broadcast to the inner stages only: the compound filter's own downstream sink is
// not reached, and it is not deleted with the compound filter.
//
// Concrete compound filters override `connect` to wire their inner stages one after
// the other with `setSink`, the last to this filter's own sink, before they call
// this `connect`; they may override `setProperty` to act on keys themselves.
template <typename In, typename Out>
class CompoundFilter : public AbstractFilter<In, Out> {
public:
    void connect() override { filters.connect(); }
    void disconnect() override { filters.disconnect(); }
    void setProperty(const char* key, void* value) override { filters.setProperty(key, value); }

protected:
    ConnectableCollection filters;
};

} // namespace pipeline
