// Formula progression of MITL queries: the rewriting of one step, the size measures
// and the monitor that follows a run state by state.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/CannotEvaluateExpression.h"
#include "runtime/ConcreteState.h"
#include "runtime/MitlExpr.h"
#include "smc/Alterator.h"
#include "smc/ConcreteMitlQuery.h"
#include "smc/MitlCalculators.h"
#include "storage/ConfigurationKeys.h"
#include "SmcTestSystem.h"

namespace {

// A step delay of infinity stands for a run that blocks in its state; the table below expects a
// pending until or release to be decided there by its right operand.
constexpr double infinity = std::numeric_limits<double>::infinity();

// A tiny model: the variable n and the live instances of one dynamic template are
// all that the atoms read.
class MitlFixture {
public:
    // Only the quantifiers read the added variable bound. The null entry gives the system one
    // dynamic template, whose instance list state() fills at index 0. The destructor body clears
    // that entry before the members, and so the model, are destroyed.
    MitlFixture() : model(false) {
        model.process("P", {"A"});
        model.finish();
        bound = model.system.addStateVariable("EXISTS", -1, INT_MAX, -1, false);
        model.system.dynamicTemplates.push_back(nullptr);
    }
    ~MitlFixture() { model.system.dynamicTemplates.clear(); }

    // A state with n and the live instance numbers of the template.
    std::unique_ptr<ConcreteState> state(int32_t n, const std::vector<int32_t>& live = {}) {
        // Every call builds a fresh state from the initial one and hands over ownership, so each
        // test keeps its states alive while the monitor holds raw pointers to them.
        std::unique_ptr<ConcreteState> made(model.system.createInitialConcreteState());
        // slots and activeCount are set from the same list, so the count always equals the number
        // of live instance numbers. An empty list leaves the template with no live instance.
        model.n->setValue(made.get(), n);
        (*made->getInstances())[0].slots = live;
        (*made->getInstances())[0].activeCount = live.size();
        return made;
    }

    // p: n >= 1; q: n >= 2; r: n >= 3.
    MitlRef p() { return atom("p", [this](PublicState* s) { return model.n->getValue(s) >= 1; }); }
    MitlRef q() { return atom("q", [this](PublicState* s) { return model.n->getValue(s) >= 2; }); }
    MitlRef r() { return atom("r", [this](PublicState* s) { return model.n->getValue(s) >= 3; }); }
    // The instance bound to the quantifier's variable holds when its bit is set in n.
    MitlRef holds() {
        // Bit number bound of n decides each instance. For example, n = 5 (binary 101) makes
        // instances 0 and 2 hold and instance 1 fail, and n = 6 makes 1 and 2 hold.
        return atom("i", [this](PublicState* s) { return (model.n->getValue(s) >> bound->getValue(s)) & 1; });
    }
    MitlRef atom(const std::string& name, std::function<int32_t(PublicState*)> body) {
        MitlRef made(new MitlAtom(smctest::lambda(std::move(body)), Mavo::expression_t()));
        // Names are keyed by node address, so shape() prints an atom by name only while it is the
        // same object. An atom not made through this fixture prints as nothing.
        names.emplace_back(made.get(), name);
        return made;
    }
    MitlRef exists(const MitlRef& body) { return MitlRef(new MitlExists(base::ObjectRef<Variable>(bound), body, 0)); }
    MitlRef forall(const MitlRef& body) { return MitlRef(new MitlForall(base::ObjectRef<Variable>(bound), body, 0)); }

    // The formula's shape, with the atoms by name.
    std::string shape(const MitlRef& f) const {
        std::ostringstream out;
        write(out, f.get());
        return out.str();
    }

    smctest::TestSystem model;
    StateVariable* bound = nullptr;

private:
    // Dispatch is by class, in order. Until nodes are matched before conjunctions and
    // disjunctions, and any interval node that is not an until prints as R.
    void write(std::ostream& out, const MitlExpr* f) const {
        // Constants are recognised by class. An expanded quantifier whose instances are gone
        // therefore still prints by its shape, as E{} does in the test below.
        if (f->isTrue() && dynamic_cast<const MitlTrue*>(f) != nullptr) {
            out << "true";
        } else if (dynamic_cast<const MitlFalse*>(f) != nullptr) {
            out << "false";
        } else if (const auto* a = dynamic_cast<const MitlAtom*>(f)) {
            for (const auto& [node, name] : names)
                if (node == a)
                    out << name;
        } else if (const auto* x = dynamic_cast<const MitlNext*>(f)) {
            out << "X ";
            write(out, x->operand.get());
        } else if (const auto* i = dynamic_cast<const MitlInterval*>(f)) {
            out << "(";
            write(out, i->left.get());
            // Bounds go through default stream formatting, so 4.0 prints as 4. The expected
            // strings rely on this, as in [1,4].
            out << (dynamic_cast<const MitlUntil*>(f) ? " U[" : " R[") << i->lower << "," << i->upper << "] ";
            write(out, i->right.get());
            out << ")";
        } else if (const auto* b = dynamic_cast<const MitlBinary*>(f)) {
            out << "(";
            write(out, b->left.get());
            out << (dynamic_cast<const MitlConj*>(f) ? " & " : " | ");
            write(out, b->right.get());
            out << ")";
        } else if (const auto* qn = dynamic_cast<const MitlQuantifier*>(f)) {
            // An unexpanded quantifier prints its body as E(...) or A(...). An expanded one prints
            // each kept instance as value:formula, pairing values[k] with instances[k], so dropped
            // instances vanish from the list.
            out << (dynamic_cast<const MitlExists*>(f) ? "E" : "A");
            if (!qn->expanded) {
                out << "(";
                write(out, qn->body.get());
                out << ")";
                return;
            }
            out << "{";
            for (std::size_t k = 0; k < qn->instances.size(); ++k) {
                out << (k ? " " : "") << qn->values[k] << ":";
                write(out, qn->instances[k].get());
            }
            out << "}";
        }
    }

    // Atom nodes paired with the names used by shape(); filled only by atom().
    std::vector<std::pair<const MitlExpr*, std::string>> names;
};

// A monitor wired to its verdict flags and delay source, as the driver wires it.
struct WiredMonitor {
    // The monitor reports through these pointers and reads the delay through delaySource, so all
    // of them point into this same object.
    explicit WiredMonitor(double firstDelay) : delay(firstDelay) {
        monitor.decided = &decided;
        monitor.verdict = &verdict;
        monitor.delaySource = &delay;
    }
    // A copy would keep pointers into the object it was copied from, so copying and assignment are
    // deleted.
    WiredMonitor(const WiredMonitor&) = delete;
    WiredMonitor& operator=(const WiredMonitor&) = delete;

    bool decided = false;
    bool verdict = false;
    // Time since the state delivered before. The tests set it before each put() because the
    // monitor reads it during that call.
    double delay;
    ConcreteMitlQuery monitor;
};

// One state delivered to the monitor: the time since the state before, the state's
// n and live instances, and the formula the monitor holds afterwards ("T" and "F"
// for a decided run).
struct Step {
    double delay;
    int32_t n;
    std::vector<int32_t> live;
    std::string after;
};

// The formula is built from the case's own fixture so that its atoms are named there. initialN and
// initialLive describe the state handed to startRun.
struct ProgressionCase {
    const char* name;
    std::function<MitlRef(MitlFixture&)> formula;
    int32_t initialN;
    std::vector<int32_t> initialLive;
    std::vector<Step> steps;
};

TEST(MitlProgression, TheMonitorFollowsTheRewritingTable) {
    // Each put() rewrites the held formula against the state delivered before it (the start state
    // first) and shifts interval bounds down by the delay, clamping the lower bound at 0. For
    // example, true U[2,5] p with delays 1 and 1 reads [1,4], then [0,3]. The third put then sees
    // p true in the state before it and decides true. With a delay of 6, the whole interval [2,5]
    // has passed within the delay, so the start state alone decides.
    const std::vector<ProgressionCase> cases = {
        {"true", [](MitlFixture&) { return MitlRef(new MitlTrue()); }, 0, {}, {{1, 0, {}, "T"}}},
        {"false", [](MitlFixture&) { return MitlRef(new MitlFalse()); }, 5, {}, {{1, 5, {}, "F"}}},
        {"an atom holding initially", [](MitlFixture& f) { return f.p(); }, 1, {}, {{1, 0, {}, "T"}}},
        {"an atom failing initially", [](MitlFixture& f) { return f.p(); }, 0, {}, {{1, 1, {}, "F"}}},
        {"next waits for the second state",
         [](MitlFixture& f) { return MitlRef(new MitlNext(f.p())); }, 0, {},
         {{1, 1, {}, "p"}, {1, 0, {}, "T"}}},
        {"next fails by the second state",
         [](MitlFixture& f) { return MitlRef(new MitlNext(f.p())); }, 1, {},
         {{1, 0, {}, "p"}, {1, 1, {}, "F"}}},
        {"eventually within [2, 5] after a delay of 1",
         [](MitlFixture& f) { return MitlRef(new MitlUntil(MitlRef(new MitlTrue()), f.p(), 2, 5)); }, 1, {},
         {{1, 1, {}, "(true U[1,4] p)"}, {1, 1, {}, "(true U[0,3] p)"}, {0.5, 0, {}, "T"}}},
        {"eventually within [2, 5] after a delay of 6",
         [](MitlFixture& f) { return MitlRef(new MitlUntil(MitlRef(new MitlTrue()), f.p(), 2, 5)); }, 1, {},
         {{6, 1, {}, "F"}}},
        {"always within [2, 5] after a delay of 6, holding initially",
         [](MitlFixture& f) { return MitlRef(new MitlRelease(MitlRef(new MitlFalse()), f.p(), 2, 5)); }, 1, {},
         {{6, 0, {}, "T"}}},
        {"always within [2, 5] after a delay of 6, failing initially",
         [](MitlFixture& f) { return MitlRef(new MitlRelease(MitlRef(new MitlFalse()), f.p(), 2, 5)); }, 0, {},
         {{6, 1, {}, "F"}}},
        {"always within [2, 5] waits before its interval whatever holds",
         [](MitlFixture& f) { return MitlRef(new MitlRelease(MitlRef(new MitlFalse()), f.p(), 2, 5)); }, 0, {},
         {{1, 0, {}, "(false R[1,4] p)"}, {2, 1, {}, "(false R[0,2] p)"}, {1, 1, {}, "(false R[0,1] p)"}}},
        {"a begun until whose right operand holds is true whatever the left",
         [](MitlFixture& f) { return MitlRef(new MitlUntil(MitlRef(new MitlFalse()), f.q(), 0, 5)); }, 2, {},
         {{1, 0, {}, "T"}}},
        {"a begun until stays while its left operand holds",
         [](MitlFixture& f) { return MitlRef(new MitlUntil(f.p(), f.q(), 0, 5)); }, 1, {},
         {{2, 1, {}, "(p U[0,3] q)"}, {1, 0, {}, "(p U[0,2] q)"}, {1, 0, {}, "F"}}},
        {"a begun until whose interval ends within the delay is its right operand now",
         [](MitlFixture& f) { return MitlRef(new MitlUntil(f.p(), f.q(), 0, 5)); }, 1, {},
         {{6, 2, {}, "F"}}},
        {"an unbegun until needs its left operand",
         [](MitlFixture& f) { return MitlRef(new MitlUntil(f.p(), f.q(), 2, 5)); }, 0, {},
         {{1, 2, {}, "F"}}},
        {"a begun release needs its right operand and is discharged by its left",
         [](MitlFixture& f) { return MitlRef(new MitlRelease(f.r(), f.q(), 0, 5)); }, 2, {},
         {{1, 3, {}, "(r R[0,4] q)"}, {1, 1, {}, "T"}}},
        {"a begun release fails when its right operand fails",
         [](MitlFixture& f) { return MitlRef(new MitlRelease(f.r(), f.q(), 0, 5)); }, 1, {},
         {{1, 3, {}, "F"}}},
        {"a blocked run decides a pending until by its right operand",
         [](MitlFixture& f) { return MitlRef(new MitlUntil(f.p(), f.q(), 0, 5)); }, 2, {},
         {{infinity, 0, {}, "T"}}},
        {"a blocked run decides a pending release by its right operand",
         [](MitlFixture& f) { return MitlRef(new MitlRelease(f.p(), f.q(), 3, 5)); }, 1, {},
         {{infinity, 0, {}, "F"}}},
        {"a conjunction with a false operand is false",
         [](MitlFixture& f) { return MitlRef(new MitlConj(f.q(), MitlRef(new MitlNext(f.p())))); }, 1, {},
         {{1, 1, {}, "F"}}},
        {"a conjunction with a true operand is the other operand",
         [](MitlFixture& f) {
             // p holds at n = 1, so the conjunction reduces to its until shifted by the delay of
             // 1: [2,5] becomes [1,4].
             return MitlRef(new MitlConj(f.p(), MitlRef(new MitlUntil(MitlRef(new MitlTrue()), f.q(), 2, 5))));
         },
         1, {}, {{1, 1, {}, "(true U[1,4] q)"}}},
        {"a disjunction with a true operand is true",
         [](MitlFixture& f) { return MitlRef(new MitlDisj(MitlRef(new MitlNext(f.q())), f.p())); }, 1, {},
         {{1, 0, {}, "T"}}},
        {"a disjunction of false and an undecided operand is that operand",
         [](MitlFixture& f) { return MitlRef(new MitlDisj(f.q(), MitlRef(new MitlNext(f.p())))); }, 1, {},
         {{1, 0, {}, "p"}, {1, 0, {}, "F"}}},
        {"exists over a template without live instances",
         [](MitlFixture& f) { return f.exists(f.holds()); }, 7, {}, {{1, 7, {0}, "F"}}},
        {"forall over a template without live instances",
         [](MitlFixture& f) { return f.forall(f.holds()); }, 0, {}, {{1, 0, {0}, "T"}}},
        {"exists whose instances all become false",
         [](MitlFixture& f) { return f.exists(MitlRef(new MitlNext(f.holds()))); }, 0, {0, 1},
         {{1, 0, {0, 1}, "E{0:i 1:i}"}, {1, 2, {0, 1}, "F"}}},
        {"exists decided by one instance",
         [](MitlFixture& f) { return f.exists(MitlRef(new MitlNext(f.holds()))); }, 0, {0, 1},
         {{1, 2, {0, 1}, "E{0:i 1:i}"}, {1, 0, {0, 1}, "T"}}},
        {"exists drops the instances that fail and keeps the others",
         [](MitlFixture& f) {
             // The start state has n = 0, so the outer X just exposes i & X p for each of the
             // three instances. The next state has n = 5 (binary 101): i fails for instance 1 and
             // leaves p for 0 and 2. The following state again has n = 5, so p holds and the run
             // is true.
             return f.exists(MitlRef(new MitlNext(MitlRef(new MitlConj(f.holds(), MitlRef(new MitlNext(f.p())))))));
         },
         0, {0, 1, 2},
         {{1, 5, {0, 1, 2}, "E{0:(i & X p) 1:(i & X p) 2:(i & X p)}"}, {1, 5, {0, 1, 2}, "E{0:p 2:p}"},
          {1, 0, {}, "T"}}},
        {"exists leaves out at its first visit the instances that fail",
         [](MitlFixture& f) { return f.exists(MitlRef(new MitlConj(f.holds(), MitlRef(new MitlNext(f.p()))))); },
         5, {0, 1, 2}, {{1, 0, {}, "E{0:p 2:p}"}, {1, 0, {}, "F"}}},
        {"exists ignores an instance spawned after its first visit",
         [](MitlFixture& f) { return f.exists(MitlRef(new MitlNext(f.holds()))); }, 0, {0},
         {{1, 2, {0, 1}, "E{0:i}"}, {1, 2, {0, 1}, "F"}}},
        {"forall whose instances all hold",
         [](MitlFixture& f) { return f.forall(MitlRef(new MitlNext(f.holds()))); }, 0, {1, 2},
         {{1, 6, {1, 2}, "A{1:i 2:i}"}, {1, 0, {}, "T"}}},
        {"forall broken by one instance",
         [](MitlFixture& f) { return f.forall(f.holds()); }, 1, {0, 1}, {{1, 0, {}, "F"}}},
    };

    // Each case gets a fresh fixture and monitor, so names, instances and verdict flags never
    // carry over between cases.
    for (const ProgressionCase& c : cases) {
        SCOPED_TRACE(c.name);
        MitlFixture fixture;
        // The first delay is overwritten before every put(), so 0.0 only fills the field until the
        // first step.
        WiredMonitor wired(0.0);
        ConcreteMitlQuery& monitor = wired.monitor;
        bool& decided = wired.decided;
        bool& verdict = wired.verdict;
        double& delay = wired.delay;
        const std::unique_ptr<ConcreteState> initial = fixture.state(c.initialN, c.initialLive);
        monitor.startRun(c.formula(fixture), *initial);
        for (const Step& step : c.steps) {
            delay = step.delay;
            const std::unique_ptr<ConcreteState> delivered = fixture.state(step.n, step.live);
            const bool answer = monitor.put(delivered.get());
            // put() returns the verdict flag after every step, which stays false while the run is
            // undecided.
            EXPECT_EQ(answer, verdict);
            // A decided step ends the case, so a T or F must be the last step of its list.
            if (step.after == "T" || step.after == "F") {
                EXPECT_TRUE(decided);
                EXPECT_EQ(verdict, step.after == "T");
                break;
            }
            EXPECT_FALSE(decided);
            EXPECT_EQ(fixture.shape(monitor.getFormula()), step.after);
        }
    }
}

TEST(MitlProgression, RewritingSharesTheUnchangedOperandsAndChangesOnlyExpandedQuantifiersInPlace) {
    MitlFixture fixture;
    Alterator alterator;
    const std::unique_ptr<ConcreteState> s = fixture.state(1, {0, 1});
    const MitlRef left = fixture.p();
    const MitlRef right = fixture.q();
    const MitlRef until(new MitlUntil(left, right, 2, 5));
    // Rewriting an until builds a new node with shifted bounds while reusing the same operand
    // objects.
    const MitlRef next = alterator.alter(until, *s, 1.0);
    ASSERT_NE(next.get(), until.get());
    const auto* shifted = dynamic_cast<const MitlUntil*>(next.get());
    ASSERT_NE(shifted, nullptr);
    EXPECT_EQ(shifted->left.get(), left.get());
    EXPECT_EQ(shifted->right.get(), right.get());
    // The original is untouched.
    EXPECT_EQ(static_cast<const MitlUntil&>(*until).lower, 2.0);

    const MitlRef quantifier = fixture.exists(MitlRef(new MitlNext(fixture.holds())));
    // The first visit of a quantifier yields a new expanded node over the live instances 0 and 1,
    // and the source node stays unexpanded.
    const MitlRef expanded = alterator.alter(quantifier, *s, 1.0);
    ASSERT_NE(expanded.get(), quantifier.get());
    EXPECT_FALSE(static_cast<const MitlQuantifier&>(*quantifier).expanded);
    ASSERT_EQ(fixture.shape(expanded), "E{0:i 1:i}");
    // With n = 0 both instances fail: they leave the expanded node itself.
    const std::unique_ptr<ConcreteState> t = fixture.state(0, {0, 1});
    // At n = 0 neither instance's bit is set, so both instances fail. The conjunction is then
    // false, whatever its pending next.
    MitlRef again(new MitlConj(expanded, MitlRef(new MitlNext(fixture.p()))));
    const MitlRef after = alterator.alter(again, *t, 1.0);
    EXPECT_EQ(fixture.shape(after), "false");
    // Unlike the until above, the expanded node is changed in place: its failed instances are
    // removed from the very object held by expanded.
    EXPECT_EQ(fixture.shape(expanded), "E{}");
    EXPECT_TRUE(expanded->isFalse());
}

TEST(MitlProgression, BothOperandsOfAConjunctionAreVisitedWhenTheFirstDecides) {
    MitlFixture fixture;
    Alterator alterator;
    // Counts how often the atom is evaluated, to show that rewriting does not stop at an operand
    // that already decides the result.
    int visits = 0;
    const MitlRef counted = fixture.atom("c", [&visits](PublicState*) {
        ++visits;
        return 1;
    });
    const std::unique_ptr<ConcreteState> s = fixture.state(0);
    EXPECT_TRUE(alterator.alter(MitlRef(new MitlConj(fixture.p(), counted)), *s, 1)->isFalse());
    EXPECT_TRUE(alterator.alter(MitlRef(new MitlDisj(MitlRef(new MitlTrue()), counted)), *s, 1)->isTrue());
    // Evaluated once under the false conjunction and once under the true disjunction.
    EXPECT_EQ(visits, 2);
}

TEST(MitlProgression, DepthAndTermCountFollowTheNesting) {
    MitlFixture fixture;
    DepthCalculator depth;
    TermCalculator terms;
    const MitlRef p = fixture.p();
    const MitlRef q = fixture.q();
    const MitlRef until(new MitlUntil(p, q, 0, 1));
    const MitlRef nested(new MitlConj(until, MitlRef(new MitlDisj(p, until))));

    const auto expanded = [&](std::vector<MitlRef> instances) {
        // Bypasses the first visit: the node is marked expanded and given instances directly, so
        // its body p takes no part in the measures.
        base::ObjectRef<MitlExists> node(new MitlExists(base::ObjectRef<Variable>(fixture.bound), p, 0));
        node->expanded = true;
        for (std::size_t k = 0; k < instances.size(); ++k)
            node->addInstance(static_cast<int32_t>(k), instances[k]);
        return MitlRef(node);
    };
    struct Size {
        const char* name;
        MitlRef formula;
        int depth;
        int terms;
    };
    // Terms count leaves, so until gives 2 and nested gives 2 + 1 + 2 = 5. Depth adds 1 per binary
    // node, so nested is 1 + max(2, 1 + max(1, 2)) = 4. A next counts as 1 however deep its
    // operand. The expanded rows fit 1 + the largest of index plus instance depth; {p, p, until}
    // gives 1 + max(0+1, 1+1, 2+2) = 5.
    const std::vector<Size> table = {
        {"atom", p, 1, 1},
        {"true", MitlRef(new MitlTrue()), 1, 1},
        {"next of an until", MitlRef(new MitlNext(until)), 1, 2},
        {"until", until, 2, 2},
        {"nested", nested, 4, 5},
        {"quantifier not expanded", fixture.forall(until), 2, 2},
        {"expanded without instances", expanded({}), 1, 0},
        {"instances chained by their index", expanded({until, p}), 3, 3},
        {"a deep later instance", expanded({p, p, until}), 5, 4},
    };
    for (const Size& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(depth.depth(row.formula), row.depth);
        EXPECT_EQ(terms.terms(row.formula), row.terms);
    }
}

TEST(MitlProgression, MeasuringKeepsTheDeepestAndWidestFormulasOfTheRun) {
    MitlFixture fixture;
    WiredMonitor wired(1.0);
    ConcreteMitlQuery& monitor = wired.monitor;
    bool& decided = wired.decided;
    monitor.measure = true;
    // p U[0,9] X X r grows by one pending next per step until r is observed.
    const MitlRef formula(new MitlUntil(fixture.p(), MitlRef(new MitlNext(MitlRef(new MitlNext(fixture.r())))), 0, 9));
    // Each state has n = 1, so p holds and the until stays pending. Each step unwraps one more X
    // and adds one leaf.
    const std::unique_ptr<ConcreteState> start = fixture.state(1);
    monitor.startRun(formula, *start);
    const std::unique_ptr<ConcreteState> s1 = fixture.state(1);
    // After one step the formula has depth 1 + max(1, 2) = 3 and three leaves: r, p and the X X r.
    monitor.put(s1.get());
    EXPECT_EQ(fixture.shape(monitor.getFormula()), "(X r | (p U[0,8] X X r))");
    EXPECT_EQ(monitor.maximalDepth(), 3);
    EXPECT_EQ(monitor.termCount(), 3);
    // The first measured formula becomes both deepest and widest.
    EXPECT_EQ(monitor.deepestFormula().get(), monitor.getFormula().get());
    const std::unique_ptr<ConcreteState> s2 = fixture.state(1);
    monitor.put(s2.get());
    EXPECT_EQ(fixture.shape(monitor.getFormula()), "(r | (X r | (p U[0,7] X X r)))");
    EXPECT_EQ(monitor.maximalDepth(), 4);
    EXPECT_EQ(monitor.termCount(), 4);
    const MitlRef second = monitor.getFormula();
    const std::unique_ptr<ConcreteState> s3 = fixture.state(3);
    monitor.put(s3.get());
    // r failed in s2: the formula keeps its size, and the later one wins the tie.
    EXPECT_EQ(fixture.shape(monitor.getFormula()), "(r | (X r | (p U[0,6] X X r)))");
    EXPECT_EQ(monitor.deepestFormula().get(), monitor.getFormula().get());
    EXPECT_EQ(monitor.widestFormula().get(), monitor.getFormula().get());
    EXPECT_NE(monitor.widestFormula().get(), second.get());
    EXPECT_FALSE(decided);
    const std::unique_ptr<ConcreteState> s4 = fixture.state(0);
    // The state before has n = 3, so r holds and the run is decided true.
    EXPECT_TRUE(monitor.put(s4.get()));
    EXPECT_TRUE(decided);
    // A smaller formula leaves the measures as they were.
    EXPECT_EQ(monitor.maximalDepth(), 4);
    // Both measures point at the formula from the third step, which replaced the equal-sized one
    // before it.
    EXPECT_EQ(monitor.deepestFormula().get(), monitor.widestFormula().get());
}

TEST(MitlProgression, AnAtomThatCannotBeEvaluatedLeavesTheMonitorAsItWas) {
    MitlFixture fixture;
    WiredMonitor wired(1.0);
    ConcreteMitlQuery& monitor = wired.monitor;
    bool& decided = wired.decided;
    const MitlRef failing =
        fixture.atom("bad", [](PublicState*) -> int32_t { throw CannotEvaluateExpression("Division by zero", 3, 7); });
    const MitlRef formula(new MitlNext(failing));
    const std::unique_ptr<ConcreteState> start = fixture.state(0);
    monitor.startRun(formula, *start);
    const std::unique_ptr<ConcreteState> s1 = fixture.state(1);
    // The first put() only unwraps the next, so the failing atom is not evaluated until the second
    // put().
    monitor.put(s1.get());
    const MitlRef held = monitor.getFormula();
    const ConcreteState* previous = monitor.previousState();
    const std::unique_ptr<ConcreteState> s2 = fixture.state(2);
    // The exception leaves put(), and the held formula, the previous state and the verdict flags
    // all stay as they were before the call.
    EXPECT_THROW(monitor.put(s2.get()), CannotEvaluateExpression);
    EXPECT_EQ(monitor.getFormula().get(), held.get());
    EXPECT_EQ(monitor.previousState(), previous);
    EXPECT_FALSE(decided);
}

TEST(MitlProgression, TheMonitorTakesItsFormulaFromTheExpressionKey) {
    MitlFixture fixture;
    ConcreteMitlQuery monitor;
    const MitlRef formula = fixture.p();
    // The formula is passed as a raw pointer under the expression key. This monitor is not wired,
    // since only property handling is exercised.
    monitor.setProperty(storage::VERIFIER_EXPRESSION, formula.get());
    EXPECT_EQ(monitor.getFormula().get(), formula.get());
    // A different key leaves the formula as it was.
    monitor.setProperty(storage::VERIFIER_DELTATIME, formula.get());
    EXPECT_EQ(monitor.getFormula().get(), formula.get());
    // A null value under the expression key clears the formula.
    monitor.setProperty(storage::VERIFIER_EXPRESSION, nullptr);
    EXPECT_FALSE(monitor.getFormula());
}

} // namespace
