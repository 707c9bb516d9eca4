/*
 * Tests the registry that maps stage names to factory functions. It checks which names a freshly
 * built registry holds, that lookups match a name by its characters and not its pointer, how set,
 * alias and erase rewrite entries, and that each factory receives the registry itself so it can
 * read the context. The test factories return a Marked stage whose integer shows which factory
 * ran, and markOf takes ownership of each created stage to read that mark and delete it.
 */
#include "engine/FilterConfiguration.h"

#include "engine/TraceStoreFilter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Names the constructor must register; contains has to report every one of them.
const char* const registeredAtConstruction[] = {
    "extrapolation-filter", "wexo-extrapolation-filter", "difference-extrapolation-filter",
    "local-extrapolation-filter", "lu-local-extrapolation-filter", "delay-filter", "successor-filter",
    "successor-filter-liveness", "transition-filter", "transition-filter-liveness", "tracestore-filter",
    "copy-filter", "priority-filter", "query-filter", "expansion-filter", "canonize-filter",
    "reachability-filter", "distance-filter",
};

// Names a fresh registry must not hold: contains is false and create returns null for each, though
// later tests register some of them by hand.
const char* const addedByTheModelChecker[] = {
    "progress-filter", "sorting-filter", "symmetry-filter", "passed-waiting-list", "passed-list",
};

// A stage whose mark records which factory built it, so tests can tell factories apart after
// create.
struct Marked : pipeline::Connectable {
    explicit Marked(int mark) : mark(mark) {}
    int mark;
};

pipeline::Connectable* makeFirst(FilterConfiguration&)
{
    return new Marked(1);
}

pipeline::Connectable* makeSecond(FilterConfiguration&)
{
    return new Marked(2);
}

// Reads what the model checker filled in, as the list factories do.
pipeline::Connectable* makeFromContext(FilterConfiguration& registry)
{
    // The mark is whatever searchOrder the context holds when create runs, not when the factory
    // was set.
    return new Marked(registry.context.searchOrder);
}

// Owns and deletes the stage in every case; a null or non-Marked stage gives -1, so a missing
// factory fails the comparison instead of dereferencing null.
int markOf(pipeline::Connectable* stage)
{
    std::unique_ptr<pipeline::Connectable> owned(stage);
    auto* marked = dynamic_cast<Marked*>(stage);
    return marked != nullptr ? marked->mark : -1;
}

TEST(FilterConfiguration, StartsWithTheStagesOfEveryChain)
{
    base::ObjectRef<FilterConfiguration> registry(new FilterConfiguration);
    for (const char* name : registeredAtConstruction)
        EXPECT_TRUE(registry->contains(name)) << name;
    for (const char* name : addedByTheModelChecker) {
        EXPECT_FALSE(registry->contains(name)) << name;
        EXPECT_EQ(registry->create(name), nullptr) << name;
    }
    // The wexo name resolves to the same factory as extrapolation-filter.
    EXPECT_EQ(registry->lookup("wexo-extrapolation-filter"), registry->lookup("extrapolation-filter"));
    std::unique_ptr<pipeline::Connectable> stage(registry->create("tracestore-filter"));
    // The tracestore entry must build a real TraceStoreFilter, checked by dynamic type.
    EXPECT_NE(dynamic_cast<TraceStoreFilter*>(stage.get()), nullptr);
}

TEST(FilterConfiguration, FindsANameByItsCharacters)
{
    FilterConfiguration registry;
    registry.set("copy-filter", makeFirst);
    // The characters sit in a std::string buffer, a different pointer from the literal given to
    // set, yet create still finds the entry.
    const std::string name = "copy-filter";
    EXPECT_EQ(markOf(registry.create(name.c_str())), 1);
    EXPECT_EQ(markOf(registry.create(std::string("copy-filter"))), 1);
}

TEST(FilterConfiguration, RewritesInsertsAndErases)
{
    FilterConfiguration registry;
    registry.set("copy-filter", makeFirst);
    // A second set under the same name replaces the factory rather than adding a second entry, so
    // create now yields mark 2.
    registry.set("copy-filter", makeSecond);
    EXPECT_EQ(markOf(registry.create("copy-filter")), 2);
    registry.set("progress-filter", makeFirst);
    EXPECT_EQ(markOf(registry.create("progress-filter")), 1);
    // alias takes the new name first and the existing name second.
    registry.alias("priority-filter", "progress-filter");
    EXPECT_EQ(markOf(registry.create("priority-filter")), 1);
    // An alias copies the factory: rewriting the source later leaves it.
    registry.set("progress-filter", makeSecond);
    EXPECT_EQ(markOf(registry.create("priority-filter")), 1);
    // Erasing the source removes only that name; the alias keeps its own factory, which the check
    // at the end confirms.
    registry.erase("progress-filter");
    EXPECT_FALSE(registry.contains("progress-filter"));
    EXPECT_EQ(registry.create("progress-filter"), nullptr);
    // Erasing an unknown name must neither throw nor disturb other entries.
    registry.erase("never-registered"); // nothing to remove
    EXPECT_EQ(markOf(registry.create("priority-filter")), 1);
}

TEST(FilterConfiguration, AliasToARemovedNameLeavesBothNamesWithoutAFactory)
{
    FilterConfiguration registry;
    registry.set("extrapolation-filter", makeFirst);
    registry.erase("extrapolation-filter");
    // After the erase, alias still leaves both names present, each with a null factory: contains
    // is true while lookup and create give null.
    registry.alias("wexo-extrapolation-filter", "extrapolation-filter");
    for (const char* name : {"extrapolation-filter", "wexo-extrapolation-filter"}) {
        EXPECT_TRUE(registry.contains(name)) << name;
        EXPECT_EQ(registry.lookup(name), nullptr) << name;
        EXPECT_EQ(registry.create(name), nullptr) << name;
    }
}

TEST(FilterConfiguration, FactoriesReadTheContextOfTheirRegistry)
{
    FilterConfiguration registry;
    registry.set("sorting-filter", makeFromContext);
    // The context is filled in after registration; the factory still sees 4 because it reads the
    // context during create.
    registry.context.searchOrder = 4;
    EXPECT_EQ(markOf(registry.create("sorting-filter")), 4);
}

} // namespace
