/*
 * Holds the name-to-factory registry: a fixed table lists the default stages, the constructor
 * registers them in table order, and set, alias and erase let the model checker rewrite entries
 * before chains call create or createAs. The map uses a transparent comparator, so a string_view
 * finds an entry without building a string.
 */
#include "engine/FilterConfiguration.h"

#include "engine/PriorityFilter.h"
#include "engine/TraceStoreFilter.h"
#include "engine/ReachabilityFilter.h"
#include "engine/CanonizeZoneFilter.h"
#include "engine/DelayFilter.h"
#include "engine/DistanceFilter.h"
#include "engine/ExpansionFilter.h"
#include "engine/LazyCopyFilter.h"
#include "engine/QueryFilter.h"
#include "engine/SuccessorFilter.h"
#include "engine/ExtrapolationFilter.h"
#include "engine/LocalExtrapolationFilter.h"
#include "engine/TransitionFilter.h"


namespace {

// A factory for a stage whose default constructor needs nothing from the registry.
template <typename Stage>
pipeline::Connectable* make(FilterConfiguration&)
{
    return new Stage;
}

struct Registration {
    const char* name;
    FilterConfiguration::Factory factory;
};

// The stages every configuration starts with, in the order of registration. A stage
// not yet in this table's factory column is registered without a factory, so chains
// leave it out. The model checker adds the progress, sorting and symmetry stages and
// the two kinds of lists itself, by its options and the model.
const Registration defaults[] = {
    {filters::EXTRAPOLATION, createExtrapolationFilter<FilterConfiguration>},
    {filters::WEXO_EXTRAPOLATION, nullptr}, // takes the factory the entry above holds
    {filters::DIFFERENCE_EXTRAPOLATION, createExtrapolationFilter<FilterConfiguration>},
    {filters::LOCAL_EXTRAPOLATION, createLocalExtrapolationFilter<FilterConfiguration>},
    {filters::LU_LOCAL_EXTRAPOLATION, createLULocalExtrapolationFilter<FilterConfiguration>},
    {filters::DELAY, createDelayFilter},
    {filters::SUCCESSOR, createSuccessorFilter},
    {filters::SUCCESSOR_LIVENESS, createSuccessorFilter},
    {filters::TRANSITION, createTransitionFilter},
    {filters::TRANSITION_LIVENESS, createTransitionFilter},
    {filters::TRACESTORE, make<TraceStoreFilter>},
    {filters::COPY, createLazyCopyFilter},
    {filters::PRIORITY, createPriorityFilter},
    {filters::QUERY, createQueryFilter},
    {filters::EXPANSION, createExpansionFilter},
    {filters::CANONIZE, createCanonizeZoneFilter},
    {filters::REACHABILITY, createReachabilityFilter},
    {filters::DISTANCE, createDistanceFilter},
};

} // namespace

FilterConfiguration::FilterConfiguration()
{
    for (const Registration& entry : defaults) {
        // alias copies the factory the target holds at this moment, so table order matters.
        // EXTRAPOLATION is registered above, so the wexo name gets createExtrapolationFilter; with
        // the two rows swapped, the alias would register EXTRAPOLATION without a factory and the
        // wexo name would keep null after set fills EXTRAPOLATION.
        if (entry.name == filters::WEXO_EXTRAPOLATION)
            alias(filters::WEXO_EXTRAPOLATION, filters::EXTRAPOLATION);
        else
            set(entry.name, entry.factory);
    }
}

void FilterConfiguration::set(std::string_view name, Factory factory)
{
    auto found = factories.find(name);
    // An existing name keeps its entry and only its factory changes.
    if (found != factories.end())
        found->second = factory;
    else
        factories.emplace(std::string(name), factory);
}

void FilterConfiguration::alias(std::string_view name, std::string_view from)
{
    auto found = factories.find(from);
    // The factory is copied, not linked: a later set of from does not reach name.
    if (found == factories.end())
        found = factories.emplace(std::string(from), nullptr).first;
    set(name, found->second);
}

void FilterConfiguration::erase(std::string_view name)
{
    auto found = factories.find(name);
    // Erasing a name that is not there does nothing.
    if (found != factories.end())
        factories.erase(found);
}

pipeline::Connectable* FilterConfiguration::create(std::string_view name)
{
    const Factory factory = lookup(name);
    // The registry passes itself so that a factory can read its context.
    return factory != nullptr ? factory(*this) : nullptr;
}

FilterConfiguration::Factory FilterConfiguration::lookup(std::string_view name) const
{
    auto found = factories.find(name);
    return found != factories.end() ? found->second : nullptr;
}
