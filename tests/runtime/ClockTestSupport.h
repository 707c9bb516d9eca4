#pragma once
// Building blocks for the tests of clock expressions: constants, expressions that count
// their evaluations or read a state, clock constraints with constant parts, zones, and a
// visitor that logs what it sees.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "runtime/ClockBoundExpr.h"
#include "runtime/ClockExpr.h"
#include "runtime/Constraint.h"
#include "runtime/Expression.h"
#include "runtime/ExpressionVisitor.h"
#include "zones/ClockAccessor.h"
#include "zones/Federation.h"

namespace clocktest {

inline ExpressionRef constant(int32_t value) { return ExpressionRef(new Constant(value)); }

// A trivial expression whose value the test gives; counts its evaluations.
class CountingExpression : public TrivialExpression {
public:
    explicit CountingExpression(std::function<int32_t(PublicState*)> body) : body(std::move(body)) {}
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(PublicState* state) override {
        ++evaluations;
        return body(state);
    }
    int evaluations = 0;

private:
    std::function<int32_t(PublicState*)> body;
};

// A Constant by value but of a derived class.
class DerivedConstant : public Constant {
public:
    using Constant::Constant;
    int32_t evaluate(PublicState* state) override {
        ++evaluations;
        return Constant::evaluate(state);
    }
    int evaluations = 0;
};

// x_i - x_j < c or <= c with Constant parts; the clock sets follow the indices (the
// reference clock denotes no clock) and the interval is the bound itself.
inline Constraint constantConstraint(int32_t i, int32_t j, int32_t bound, bool strict) {
    std::set<uint32_t> iClocks;
    std::set<uint32_t> jClocks;
    if (i != 0)
        iClocks.insert(static_cast<uint32_t>(i));
    if (j != 0)
        jClocks.insert(static_cast<uint32_t>(j));
    return Constraint(constant(i), constant(j), constant(bound), strict, iClocks, jClocks, {bound, bound}, {});
}

inline ExpressionRef clockExpr(const std::vector<Constraint>& constraints) {
    ExpressionRef result;
    for (const Constraint& c : constraints)
        result = makeClockConjunction(result, ExpressionRef(new ClockExpr(c)));
    return result;
}

// The zone of the given dimension with every clock >= 0 and the given constraints.
inline dbm::fed_t zone(uint32_t dim, const std::vector<dbm::DbmConstraint>& constraints) {
    dbm::fed_t f(dim);
    f.setAllClocksNonNegative();
    f.constrainAll(constraints.data(), constraints.size());
    return f;
}

// Clock k is named by the k-th letter from "x".
class TestClockNames : public dbm::ClockAccessor {
public:
    std::string getClockName(uint32_t clock) const override { return std::string(1, static_cast<char>('x' + clock - 1)); }
};

// Logs the visit operations it receives.
class LoggingVisitor : public ExpressionVisitor {
public:
    void visitConstant(Constant& c) override { log.push_back("constant " + std::to_string(c.value)); }
    void visitClockExpr(ClockExpr& e) override {
        log.push_back("clockExpr " + std::to_string(e.getConstraints().size()));
    }
    void visitAnd(AndExpr&) override { log.push_back("and"); }
    void visitOr(OrExpr&) override { log.push_back("or"); }
    void visitSum(SumExpr&) override { log.push_back("sum"); }
    void visitSimpleConstraint(SimpleConstraintExpr& e) override {
        log.push_back("simple " + std::to_string(e.constraint.i) + " " + std::to_string(e.constraint.j) + " " +
                      std::to_string(e.constraint.bound));
    }
    void visitClockSup(ClockSupExpr&) override { log.push_back("clockSup"); }
    void visitDoubleClockExpr(DoubleClockExpr&) override { log.push_back("doubleClock"); }
    std::vector<std::string> log;
};

} // namespace clocktest
