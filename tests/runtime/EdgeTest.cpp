/*
 * Checks how an Edge stores its labels, which dependencies it reports and how guard errors are
 * reported. It also checks the text it writes and which clocks it marks active. The rest covers
 * EdgeVector, where a null-terminated array of Edge pointers is interned into the global
 * EdgeVectorSet, so equal arrays share one stored copy. That set is shared state, so the
 * EdgeVectors fixture clears it before and after every test. TestExpression gives lambda-driven
 * expressions whose reads and writes the tests set by hand.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/MurmurHash.h"
#include "runtime/CannotEvaluateExpression.h"
#include "runtime/Edge.h"
#include "runtime/EdgeVector.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/System.h"
#include "runtime/Variable.h"
#include "TestExpression.h"
#include "TestState.h"

namespace {

ExpressionRef constant(int32_t value) { return ExpressionRef(new Constant(value)); }

// Each expression evaluates to 1 and carries the given read and write sets, so dependency tests
// control exactly what each label reports.
ExpressionRef withSets(std::set<uint32_t> reads, std::set<uint32_t> writes)
{
    ExpressionRef expression(new TestExpression([](PublicState*) { return 1; }));
    expression->reads = std::move(reads);
    expression->writes = std::move(writes);
    return expression;
}

// A new edge has no visits and no sync. The two guard parts are stored separately as integerGuard
// and guard.
TEST(Edge, SettersStoreExpressionsTextsAndChannels)
{
    EdgeRef edge(new Edge());
    EXPECT_EQ(edge->visitCount, 0u);
    EXPECT_FALSE(edge->sync);
    const ExpressionRef sync = constant(-3);
    edge->setSync(sync, {-3}, "c?");
    const ExpressionRef integer = constant(1), clockPart = constant(0);
    edge->setGuard(integer, clockPart, "x < 2");
    edge->setUpdate(constant(0), "i = 1");
    edge->setProbability(constant(4), "4");
    EXPECT_EQ(edge->sync, sync);
    EXPECT_EQ(edge->channels, (std::set<int32_t>{-3}));
    EXPECT_EQ(edge->integerGuard, integer);
    EXPECT_EQ(edge->guard, clockPart);
    EXPECT_EQ(edge->guardText, "x < 2");
    EXPECT_EQ(edge->syncText, "c?");
    EXPECT_EQ(edge->updateText, "i = 1");
    EXPECT_EQ(edge->probabilityText, "4");

    System system;
    TestState state(&system);
    // The integer part is the constant 1, so it holds; the clock part is the constant 0, so it
    // fails.
    EXPECT_TRUE(edge->checkIntegerGuard(&state));
    EXPECT_FALSE(edge->checkGuard(&state));
}

// The guard dependencies are the union of the reads of the sync, both guard parts and the update:
// {1, 2, 3, 4}. The update dependencies are the update's writes alone: {5, 6}.
TEST(Edge, DependenciesJoinTheReadsOfEveryLabelAndTheWritesOfTheUpdate)
{
    EdgeRef edge(new Edge());
    edge->setSync(withSets({1}, {}), {2}, "c!");
    edge->setGuard(withSets({2}, {}), withSets({3}, {}), "g");
    edge->setUpdate(withSets({4}, {5, 6}), "u");
    EXPECT_EQ(edge->getGuardDependencies(), (std::set<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(edge->getUpdateDependencies(), (std::set<uint32_t>{5, 6}));
}

TEST(Edge, AGuardThatCannotBeEvaluatedIsReportedAtTheWholeGuard)
{
    // The failing sub-expression has its own range; the guard is wider.
    auto failing = [](PublicState*) -> int32_t { throw CannotEvaluateExpression("division by zero", 7, 9, 12); };
    ExpressionRef integer(new TestExpression(failing));
    integer->range = {2, 20};
    ExpressionRef clockPart(new TestExpression(failing));
    clockPart->range = {30, 44};
    EdgeRef edge(new Edge());
    edge->setGuard(integer, clockPart, "x / 0 > 1");

    System system;
    TestState state(&system);
    struct Case {
        bool integerGuard;
        int32_t start, end;
    };
    // Each check must rethrow with the range of its own guard part, 2 to 20 or 30 to 44, while
    // keeping the message and the state number.
    for (const Case& c : {Case{true, 2, 20}, Case{false, 30, 44}}) {
        try {
            c.integerGuard ? edge->checkIntegerGuard(&state) : edge->checkGuard(&state);
            FAIL() << "no CannotEvaluateExpression";
        } catch (const CannotEvaluateExpression& error) {
            EXPECT_STREQ(error.what(), "division by zero");
            EXPECT_EQ(error.start, c.start);
            EXPECT_EQ(error.end, c.end);
            EXPECT_EQ(error.stateNumber, 12);
        }
    }
}

class EdgeText : public ::testing::Test {
protected:
    // Two filler processes come first, so P gets process index 2, the number that starts each
    // reference below.
    void SetUp() override
    {
        system.addProcess(new Process(0, "Filler"), false);
        system.addProcess(new Process(0, "Filler2"), false);
        process = new Process(2, "P");
        system.addProcess(process, false);
        system.reserveLocations(2);
        a = system.locations.create(2, 0, "a", false, false, false);
        b = system.locations.create(2, 1, "b", false, false, false);
        edge = EdgeRef(new Edge());
        edge->source = a;
        edge->target = b;
        edge->setProcess(process);
    }

    std::string reference()
    {
        std::ostringstream out;
        edge->writeReference(out);
        return out.str();
    }

    std::string text()
    {
        std::ostringstream out;
        edge->print(out);
        return out.str();
    }

    System system;
    Process* process = nullptr;
    Location* a = nullptr;
    Location* b = nullptr;
    EdgeRef edge;
};

// No references write nothing. Each addReference puts a new entry in front: the process index, the
// number given, its select values, then " ; ".
TEST_F(EdgeText, ReferencesNameProcessTemplateEdgeAndSelectsNewestFirst)
{
    EXPECT_EQ(reference(), "");
    edge->addReference(4, {1, 3});
    EXPECT_EQ(reference(), "2 4 1 3 ; ");
    edge->addReference(6, {});
    EXPECT_EQ(reference(), "2 6 ; 2 4 1 3 ; ");
    edge->addReference(0, {-2});
    EXPECT_EQ(reference(), "2 0 -2 ; 2 6 ; 2 4 1 3 ; ");
}

// The text is process.source->process.target followed by { guard, sync, update }, with "tau" when
// the edge has no sync.
TEST_F(EdgeText, TextShowsTauForAnEdgeWithoutSynchronisation)
{
    edge->setGuard(constant(1), constant(1), "x > 1");
    edge->setUpdate(constant(0), "i = 2");
    EXPECT_EQ(text(), "P.a->P.b { x > 1, tau, i = 2 }");
    edge->setSync(constant(1), {1}, "c!");
    EXPECT_EQ(text(), "P.a->P.b { x > 1, c!, i = 2 }");
}

// The clocks get indices 0 to 3 in the order added. The guard reads x and the integer i, and the
// update writes y, so only clocks 1 and 2 are active; the integer read marks no clock.
TEST_F(EdgeText, ActiveClocksAreTheClocksReadOrWritten)
{
    system.addClock("t(0)", 0, false);
    ClockVariable* x = system.addClock("x", 0, false);
    ClockVariable* y = system.addClock("y", 0, false);
    system.addClock("z", 0, false);
    StateVariable* i = system.addStateVariable("i", 0, 5, 0, false);
    edge->setGuard(withSets({uint32_t(x->globalIndex), uint32_t(i->globalIndex)}, {}), constant(1), "g");
    edge->setUpdate(withSets({}, {uint32_t(y->globalIndex)}), "y = 0");
    edge->computeActiveClocks(system);
    EXPECT_FALSE(edge->isClockActive(0));
    EXPECT_TRUE(edge->isClockActive(1));
    EXPECT_TRUE(edge->isClockActive(2));
    EXPECT_FALSE(edge->isClockActive(3));
}

class EdgeVectors : public ::testing::Test {
protected:
    void SetUp() override
    {
        EdgeVectorSet::clear();
        for (auto& edge : edges)
            edge = EdgeRef(new Edge());
    }
    void TearDown() override { EdgeVectorSet::clear(); }

    // A raw pointer to an edge owned by edges, valid for the whole test.
    Edge* e(int i) { return edges[i].get(); }

    EdgeRef edges[4];
};

// intern stores a copy and returns it for every array with equal contents. Order counts, so the
// swapped array gets a second stored copy.
TEST_F(EdgeVectors, EqualArraysInternToOneStoredCopy)
{
    Edge* first[] = {e(0), e(1), nullptr};
    Edge* same[] = {e(0), e(1), nullptr};
    Edge* swapped[] = {e(1), e(0), nullptr};
    const EdgeVector a = EdgeVector::intern(first);
    EXPECT_NE(a.get(), first);  // a stored copy
    EXPECT_EQ(EdgeVector::intern(same).get(), a.get());
    EXPECT_NE(EdgeVector::intern(swapped).get(), a.get());
    // An interned array is its own representative.
    EXPECT_EQ(EdgeVector::intern(a).get(), a.get());
    EXPECT_EQ(EdgeVectorSet::size(), 2u);
}

// The hash is the low 32 bits of murmurHash64A over the whole array, terminator included, with
// seed 0. The test expects it 8 bytes before the stored array.
TEST_F(EdgeVectors, TheStoredArrayFollowsItsLinkAndHash)
{
    Edge* array[] = {e(2), e(3), e(0), nullptr};
    const EdgeVector stored = EdgeVector::intern(array);
    const auto hash = static_cast<uint32_t>(base::murmurHash64A(array, sizeof array, 0));
    uint32_t storedHash;
    // memcpy reads the hash without needing the bytes at that address to be aligned for uint32_t.
    std::memcpy(&storedHash, reinterpret_cast<const char*>(stored.get()) - 8, sizeof storedHash);
    EXPECT_EQ(storedHash, hash);
}

// size counts the null terminator, so an empty array has size 1. isControllable holds only when
// every edge is controllable, so the empty array holds. equals compares element by element,
// including the length.
TEST_F(EdgeVectors, SizeEqualsAndControllability)
{
    Edge* empty[] = {nullptr};
    Edge* two[] = {e(0), e(1), nullptr};
    Edge* three[] = {e(0), e(1), e(2), nullptr};
    EXPECT_EQ(EdgeVector::size(empty), 1u);
    EXPECT_EQ(EdgeVector::size(three), 4u);
    EXPECT_TRUE(EdgeVector::isControllable(empty));
    e(0)->controllable = true;
    EXPECT_FALSE(EdgeVector::isControllable(two));
    e(1)->controllable = true;
    EXPECT_TRUE(EdgeVector::isControllable(two));

    EXPECT_TRUE(EdgeVector::equals(two, two));
    Edge* twoAgain[] = {e(0), e(1), nullptr};
    EXPECT_TRUE(EdgeVector::equals(two, twoAgain));
    EXPECT_FALSE(EdgeVector::equals(two, three));
    EXPECT_FALSE(EdgeVector::equals(three, two));
}

TEST_F(EdgeVectors, ClearingDropsEveryStoredArray)
{
    Edge* array[] = {e(0), nullptr};
    EdgeVector::intern(array);
    EXPECT_EQ(EdgeVectorSet::size(), 1u);
    EdgeVectorSet::clear();
    EXPECT_EQ(EdgeVectorSet::size(), 0u);
    // After clear, interning the same contents makes a new stored copy, which still compares equal
    // to the caller's array.
    const EdgeVector fresh = EdgeVector::intern(array);
    EXPECT_EQ(EdgeVectorSet::size(), 1u);
    EXPECT_NE(fresh.get(), array);
    EXPECT_TRUE(EdgeVector::equals(fresh, array));
}

TEST_F(EdgeVectors, TheSetGrowsPastItsLimitAndFindsEveryArrayAgain)
{
    // Distinct arrays from distinct pointer values; they are hashed, never followed.
    const std::size_t count = 8193;
    std::vector<std::vector<Edge*>> arrays(count);
    std::vector<EdgeVector> stored(count);
    // A static char array gives 8193 distinct addresses; alignas gives them Edge alignment.
    alignas(Edge) static char fakes[count];
    for (std::size_t i = 0; i < count; ++i) {
        arrays[i] = {reinterpret_cast<Edge*>(&fakes[i]), nullptr};
        stored[i] = EdgeVector::intern(arrays[i].data());
    }
    EXPECT_EQ(EdgeVectorSet::size(), count);
    // After 8193 arrays the test expects 8192 buckets, with every array still found at its first
    // stored copy.
    EXPECT_EQ(EdgeVectorSet::bucketCount(), 8192u);
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ(EdgeVector::intern(arrays[i].data()).get(), stored[i].get()) << i;
}

TEST_F(EdgeVectors, TextHasOneLinePerEdge)
{
    System system;
    auto* process = new Process(1, "P");
    system.addProcess(process, false);
    system.reserveLocations(1);
    Location* l = system.locations.create(0, 0, "l", false, false, false);
    for (int i = 0; i < 2; ++i) {
        e(i)->source = e(i)->target = l;
        e(i)->setProcess(process);
        e(i)->setUpdate(constant(0), "u" + std::to_string(i));
    }
    Edge* array[] = {e(0), e(1), nullptr};
    std::ostringstream out;
    EdgeVector::print(out, array);
    // Each edge is written as its text plus a newline. With no guard set, the text starts with an
    // empty guard before the comma.
    EXPECT_EQ(out.str(), "P.l->P.l { , tau, u0 }\nP.l->P.l { , tau, u1 }\n");
}

} // namespace
