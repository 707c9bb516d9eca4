/*
 * Tests how stages report figures to a statistics collector. CountingStage attaches to the
 * collector passed with statisticsKey through setProperty and registers two descriptions.
 * DefaultStatisticsCollector keeps descriptions in registration order, finds them by exact name
 * and drops a provider's entries on request. Collectors are held by base::ObjectRef, and the tests
 * use refCount and TrackedCollector to check that an attached provider holds a reference and gives
 * it up when it moves, detaches or is destroyed. A figure is read by going from a looked-up
 * description to its provider's getStatistic with the stored id.
 */
#include "pipeline/AbstractStatisticsProvider.h"
#include "pipeline/ConnectableCollection.h"
#include "pipeline/StatisticsCollector.h"

#include "base/Exceptions.h"

#include <gtest/gtest.h>

namespace {

// setProperty compares keys by address, so callers must pass this very array; equal text elsewhere
// would not match.
inline constexpr char statisticsKey[] = "verifier:STATISTICS";

// A stage that reports two figures the way the passed-waiting lists do.
class CountingStage : public pipeline::Connectable, public AbstractStatisticsProvider {
public:
    explicit CountingStage(std::string group = "Test set") : group(std::move(group)) {}

    void setProperty(const char* key, void* value) override
    {
        if (key != statisticsKey)
            return;
        // setCollector runs before the registrations so that both descriptions go into the new
        // collector. The later tests show that it also empties this provider's entries from a
        // previous collector.
        setCollector(static_cast<StatisticsCollector*>(value));
        // Ids 1 and 2 must match the cases in getStatistic, which answers by id.
        registerStatistic(1, group, "Size", "states");
        registerStatistic(2, group, "Load", "states");
    }

    int32_t getStatistic(int32_t id) override
    {
        switch (id) {
        case 1:
            return size;
        case 2:
            return load;
        default:
            // The later test expects this to throw Bug with the message "Unknown statistics ID"
            // for any id other than 1 and 2.
            unknownStatistic();
        }
    }

    int32_t size = 10;
    int32_t load = 4;

private:
    std::string group;
};

class TrackedCollector : public DefaultStatisticsCollector {
public:
    explicit TrackedCollector(bool& destroyed) : destroyed(destroyed) {}
    // Sets the flag on destruction, so a test can see when the last reference to the collector is
    // released.
    ~TrackedCollector() override { destroyed = true; }

private:
    bool& destroyed;
};

using Entries = std::vector<std::pair<StatisticsProvider*, int32_t>>;

// (provider, id) of each entry, in the collector's order.
Entries entriesOf(const DefaultStatisticsCollector& collector)
{
    Entries entries;
    for (const StatisticsDescription& entry : collector)
        entries.emplace_back(entry.provider, entry.id);
    return entries;
}

TEST(Statistics, ABroadcastCollectorReceivesEveryFigureInOrder)
{
    base::ObjectRef<DefaultStatisticsCollector> collector(new DefaultStatisticsCollector);
    pipeline::ConnectableCollection stages;
    auto* stage = stages.add(new CountingStage("Passed/Waiting set"));
    // The collection forwards key and pointer to every stage. The cast makes the void* hold a
    // StatisticsCollector*, which is the type CountingStage casts it back to.
    stages.setProperty(statisticsKey, static_cast<StatisticsCollector*>(collector.get()));

    std::vector<StatisticsDescription> entries(collector->begin(), collector->end());
    ASSERT_EQ(entries.size(), 2u);
    const char* names[] = {"Size", "Load"};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].id, int32_t(i + 1));
        EXPECT_EQ(entries[i].provider, stage);
        EXPECT_EQ(entries[i].group, "Passed/Waiting set");
        EXPECT_EQ(entries[i].name, names[i]);
        EXPECT_EQ(entries[i].unit, "states");
        EXPECT_EQ(entries[i].first, 256);
        EXPECT_EQ(entries[i].second, 1);
    }

    // Reading a figure as the progress records do: by name, then by the entry's id.
    const StatisticsDescription* load = collector->lookup("Load");
    ASSERT_NE(load, nullptr);
    // Changing the field after registration shows that the figure is read on each call, not stored
    // at registration.
    stage->load = 17;
    EXPECT_EQ(load->provider->getStatistic(load->id), 17);
}

TEST(Statistics, AnUnknownIdRaisesBugWithItsMessage)
{
    CountingStage stage;
    // These lie below, above and far below the registered ids 1 and 2.
    for (int32_t id : {0, 3, -1}) {
        try {
            stage.getStatistic(id);
            ADD_FAILURE() << "id " << id << " was answered";
        } catch (const Bug& e) {
            EXPECT_STREQ(e.what(), "Unknown statistics ID");
        }
    }
}

TEST(Statistics, ADescriptionRegisteredTwiceIsKeptTwiceAndLookupFindsTheFirst)
{
    base::ObjectRef<DefaultStatisticsCollector> collector(new DefaultStatisticsCollector);
    CountingStage first, second;
    StatisticsDescription load(2, &first, "Test set", "Load", "states");
    collector->registerStatistic(load);
    // Duplicates are not merged. The same description registered twice gives two entries, and
    // lookup answers the first entry with the name, which is the earliest registered.
    collector->registerStatistic(load);
    collector->registerStatistic(StatisticsDescription(2, &second, "Other set", "Load", "states"));

    EXPECT_EQ(entriesOf(*collector), (Entries{{&first, 2}, {&first, 2}, {&second, 2}}));
    EXPECT_EQ(collector->lookup("Load"), &*collector->begin());
}

TEST(Statistics, LookupIsExact)
{
    base::ObjectRef<DefaultStatisticsCollector> collector(new DefaultStatisticsCollector);
    CountingStage stage;
    stage.setProperty(statisticsKey, static_cast<StatisticsCollector*>(collector.get()));
    // A change of case, a trailing space, a prefix, an empty name and a longer name all miss.
    for (const char* name : {"load", "Load ", "Loa", "", "Loads"})
        EXPECT_EQ(collector->lookup(name), nullptr) << '"' << name << '"';
    ASSERT_NE(collector->lookup("Size"), nullptr);
    EXPECT_EQ(collector->lookup("Size")->id, 1);
}

TEST(Statistics, TheFirstProviderOfANameAnswersUntilItIsDestroyed)
{
    base::ObjectRef<DefaultStatisticsCollector> collector(new DefaultStatisticsCollector);
    auto second = std::make_unique<CountingStage>();
    {
        CountingStage first;
        first.setProperty(statisticsKey, static_cast<StatisticsCollector*>(collector.get()));
        second->setProperty(statisticsKey, static_cast<StatisticsCollector*>(collector.get()));
        // Both stages register "Load", and lookup answers the earlier registration.
        EXPECT_EQ(collector->lookup("Load")->provider, &first);
    }
    // Destroying first removed both of its entries, leaving second's in order, and lookup now
    // falls through to second.
    EXPECT_EQ(entriesOf(*collector), (Entries{{second.get(), 1}, {second.get(), 2}}));
    EXPECT_EQ(collector->lookup("Load")->provider, second.get());
    // With the last provider gone the collector is empty, so lookup answers nullptr.
    second.reset();
    EXPECT_EQ(collector->begin(), collector->end());
    EXPECT_EQ(collector->lookup("Load"), nullptr);
}

TEST(Statistics, UnregisteringKeepsTheOtherProvidersInOrder)
{
    base::ObjectRef<DefaultStatisticsCollector> collector(new DefaultStatisticsCollector);
    CountingStage p, q, absent;
    for (int32_t id : {1, 2, 3}) {
        collector->registerStatistic(StatisticsDescription(id, &p, "P", "Load", "states"));
        collector->registerStatistic(StatisticsDescription(id, &q, "Q", "Load", "states"));
    }
    // A provider with no entries leaves all six in place.
    collector->unregisterProvider(&absent);
    EXPECT_EQ(entriesOf(*collector).size(), 6u);

    // p's entries are taken from between q's, and q's entries keep their relative order.
    collector->unregisterProvider(&p);
    EXPECT_EQ(entriesOf(*collector), (Entries{{&q, 1}, {&q, 2}, {&q, 3}}));
}

TEST(Statistics, AnAttachedProviderKeepsTheCollectorAlive)
{
    bool destroyed = false;
    auto* collector = new TrackedCollector(destroyed);
    base::ObjectRef<StatisticsCollector> job(collector);
    auto stage = std::make_unique<CountingStage>();
    stage->setProperty(statisticsKey, static_cast<StatisticsCollector*>(collector));
    // Dropping the test's own reference leaves only the stage's reference, so the collector stays
    // alive.
    job = nullptr;
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(collector->refCount(), 1);

    // Attaching to the same collector again drops the old entries and keeps it.
    stage->setCollector(collector);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(collector->begin(), collector->end());

    // Destroying the stage releases the last reference, and the collector is deleted.
    stage.reset();
    EXPECT_TRUE(destroyed);
}

TEST(Statistics, DetachingOrMovingAProviderTakesItsEntriesAlong)
{
    base::ObjectRef<DefaultStatisticsCollector> a(new DefaultStatisticsCollector);
    base::ObjectRef<DefaultStatisticsCollector> b(new DefaultStatisticsCollector);
    CountingStage stage;

    stage.setProperty(statisticsKey, static_cast<StatisticsCollector*>(a.get()));
    // Attaching to b empties a and moves the stage's reference. Each count is the test's ObjectRef
    // plus any reference held by the stage.
    stage.setProperty(statisticsKey, static_cast<StatisticsCollector*>(b.get()));
    EXPECT_EQ(a->begin(), a->end());
    EXPECT_EQ(entriesOf(*b).size(), 2u);
    EXPECT_EQ(a->refCount(), 1);
    EXPECT_EQ(b->refCount(), 2);

    // A null collector detaches the stage: its entries go and b's count falls back to the test's
    // single reference.
    stage.setCollector(nullptr);
    EXPECT_EQ(b->begin(), b->end());
    EXPECT_EQ(b->refCount(), 1);
}

} // namespace
