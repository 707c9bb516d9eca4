#pragma once
// The registry from which every chain is built: stage names mapped to factories.
// Chains never name concrete stage classes, so one rewritten entry (a copy stage
// becoming a priority stage, say) reaches every chain that asks for the name.

#include "base/Object.h"
#include "pipeline/Connectable.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

class System;

// The names of the stages. Lookups compare the characters, so any string with the
// same text finds its entry.
namespace filters {
inline constexpr char EXTRAPOLATION[] = "extrapolation-filter";
inline constexpr char WEXO_EXTRAPOLATION[] = "wexo-extrapolation-filter";
inline constexpr char DIFFERENCE_EXTRAPOLATION[] = "difference-extrapolation-filter";
inline constexpr char LOCAL_EXTRAPOLATION[] = "local-extrapolation-filter";
inline constexpr char LU_LOCAL_EXTRAPOLATION[] = "lu-local-extrapolation-filter";
inline constexpr char DELAY[] = "delay-filter";
inline constexpr char SUCCESSOR[] = "successor-filter";
inline constexpr char SUCCESSOR_LIVENESS[] = "successor-filter-liveness";
inline constexpr char TRANSITION[] = "transition-filter";
inline constexpr char TRANSITION_LIVENESS[] = "transition-filter-liveness";
inline constexpr char TRACESTORE[] = "tracestore-filter";
inline constexpr char COPY[] = "copy-filter";
inline constexpr char PRIORITY[] = "priority-filter";
inline constexpr char QUERY[] = "query-filter";
inline constexpr char EXPANSION[] = "expansion-filter";
inline constexpr char CANONIZE[] = "canonize-filter";
inline constexpr char REACHABILITY[] = "reachability-filter";
inline constexpr char DISTANCE[] = "distance-filter";
inline constexpr char PROGRESS[] = "progress-filter";
inline constexpr char SORTING[] = "sorting-filter";
inline constexpr char SYMMETRY[] = "symmetry-filter";
inline constexpr char PASSED_WAITING_LIST[] = "passed-waiting-list";
inline constexpr char PASSED_LIST[] = "passed-list";
} // namespace filters

class FilterConfiguration : public base::Object {
public:
    // Makes a new stage, owned by the caller.
    using Factory = pipeline::Connectable* (*)(FilterConfiguration& registry);

    // What the factories need to know of the run, filled by the model checker before
    // it builds chains.
    struct Context {
        int32_t representation = 0; // state representation of the options
        int32_t searchOrder = 0;
        int32_t traceKind = 0; // 0 none, 1 some, 2 optimal
        System* system = nullptr;
        bool sweepLineDisabled = false; // noted once at start-up
    };

    // Registers the stages that every configuration starts with.
    FilterConfiguration();

    // Inserts or overwrites; a null factory leaves the name registered without one.
    void set(std::string_view name, Factory factory);
    // `name` gets the factory of `from`. A missing `from` is first registered without
    // a factory, so aliasing to a removed name leaves both names without one.
    void alias(std::string_view name, std::string_view from);
    void erase(std::string_view name);
    // A new stage, or null when the name has no entry or no factory: a chain leaves
    // that step out.
    pipeline::Connectable* create(std::string_view name);
    // The same, kept only when it is of the kind the chain's place needs; a stage of
    // another kind is deleted and the step left out.
    template <typename Stage>
    Stage* createAs(std::string_view name)
    {
        pipeline::Connectable* made = create(name);
        auto* stage = dynamic_cast<Stage*>(made);
        if (stage == nullptr)
            delete made;
        return stage;
    }
    Factory lookup(std::string_view name) const;
    bool contains(std::string_view name) const { return factories.find(name) != factories.end(); }

    Context context;

private:
    std::map<std::string, Factory, std::less<>> factories;
};
