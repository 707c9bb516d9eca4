#include "engine/FilterConfiguration.h"

#include "engine/TraceStoreFilter.h"


namespace {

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
    {filters::EXTRAPOLATION, nullptr},
    {filters::WEXO_EXTRAPOLATION, nullptr}, // takes the factory the entry above holds
    {filters::DIFFERENCE_EXTRAPOLATION, nullptr},
    {filters::LOCAL_EXTRAPOLATION, nullptr},
    {filters::LU_LOCAL_EXTRAPOLATION, nullptr},
    {filters::DELAY, nullptr},
    {filters::SUCCESSOR, nullptr},
    {filters::SUCCESSOR_LIVENESS, nullptr},
    {filters::TRANSITION, nullptr},
    {filters::TRANSITION_LIVENESS, nullptr},
    {filters::TRACESTORE, make<TraceStoreFilter>},
    {filters::COPY, nullptr},
    {filters::PRIORITY, nullptr},
    {filters::QUERY, nullptr},
    {filters::EXPANSION, nullptr},
    {filters::CANONIZE, nullptr},
    {filters::REACHABILITY, nullptr},
    {filters::DISTANCE, nullptr},
};

} // namespace

FilterConfiguration::FilterConfiguration()
{
    for (const Registration& entry : defaults) {
        if (entry.name == filters::WEXO_EXTRAPOLATION)
            alias(filters::WEXO_EXTRAPOLATION, filters::EXTRAPOLATION);
        else
            set(entry.name, entry.factory);
    }
}

void FilterConfiguration::set(std::string_view name, Factory factory)
{
    auto found = factories.find(name);
    if (found != factories.end())
        found->second = factory;
    else
        factories.emplace(std::string(name), factory);
}

void FilterConfiguration::alias(std::string_view name, std::string_view from)
{
    auto found = factories.find(from);
    if (found == factories.end())
        found = factories.emplace(std::string(from), nullptr).first;
    set(name, found->second);
}

void FilterConfiguration::erase(std::string_view name)
{
    auto found = factories.find(name);
    if (found != factories.end())
        factories.erase(found);
}

pipeline::Connectable* FilterConfiguration::create(std::string_view name)
{
    const Factory factory = lookup(name);
    return factory != nullptr ? factory(*this) : nullptr;
}

FilterConfiguration::Factory FilterConfiguration::lookup(std::string_view name) const
{
    auto found = factories.find(name);
    return found != factories.end() ? found->second : nullptr;
}
