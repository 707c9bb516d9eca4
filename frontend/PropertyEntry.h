#pragma once

// One parsed query as the model checker receives it, and the kind code on which the
// checker dispatches.

#include "model/Expression.h"
#include "model/NodeKind.h"

#include <cstdint>

// The codes are shared with the model checker and the query answers; they are not
// consecutive.
enum PropertyKind : int32_t {
    QUERY_AG = 0,                   // A[] p
    QUERY_EF = 1,                   // E<> p
    QUERY_EG = 2,                   // E[] p
    QUERY_AF = 3,                   // A<> p
    QUERY_LEADS_TO = 4,             // p --> q
    QUERY_AG_STAR = 5,              // A[]* p
    QUERY_EF_STAR = 6,              // E<>* p
    QUERY_PROBA_BOX_TEST = 7,       // Pr[..]([] p) compared with a bound
    QUERY_PROBA_DIAMOND_TEST = 8,   // Pr[..](<> p) compared with a bound
    QUERY_PROBA_BOX_ESTIMATE = 9,   // Pr[..]([] p)
    QUERY_PROBA_DIAMOND_ESTIMATE = 10, // Pr[..](<> p), also the until form
    QUERY_PROBA_COMPARE = 11,       // Pr[..](..) >= Pr[..](..)
    QUERY_EXPECTATION = 12,         // E[..](max: e) or (min: e)
    QUERY_SIMULATE = 13,            // simulate[..]{e, ..}
    QUERY_SIMULATE_FILTERED = 14,   // simulate[..]{e, ..} : p
    QUERY_MITL = 15,                // Pr MITL formula
    QUERY_SUP = 43,                 // sup{p}: e, ..
    QUERY_INF = 44,                 // inf{p}: e, ..
    QUERY_SCENARIO = 46             // scenario: name, also after the observer rewrite
};

// The property kind of a formula by the kind of its root node; false for a formula that
// the model checker cannot take.
inline bool propertyKindOf(int32_t formulaKind, PropertyKind& kind)
{
    switch (formulaKind) {
    case Mavo::AG: kind = QUERY_AG; return true;
    case Mavo::EF: kind = QUERY_EF; return true;
    case Mavo::EG: kind = QUERY_EG; return true;
    case Mavo::AF: kind = QUERY_AF; return true;
    case Mavo::LEADS_TO: kind = QUERY_LEADS_TO; return true;
    case Mavo::AG_STAR: kind = QUERY_AG_STAR; return true;
    case Mavo::EF_STAR: kind = QUERY_EF_STAR; return true;
    case Mavo::PROB_TEST_BOX: kind = QUERY_PROBA_BOX_TEST; return true;
    case Mavo::PROB_TEST_DIAMOND: kind = QUERY_PROBA_DIAMOND_TEST; return true;
    case Mavo::PROB_ESTIMATE_BOX: kind = QUERY_PROBA_BOX_ESTIMATE; return true;
    case Mavo::PROB_ESTIMATE_DIAMOND: kind = QUERY_PROBA_DIAMOND_ESTIMATE; return true;
    case Mavo::PROB_COMPARE: kind = QUERY_PROBA_COMPARE; return true;
    case Mavo::EXPECTATION: kind = QUERY_EXPECTATION; return true;
    case Mavo::SIMULATE: kind = QUERY_SIMULATE; return true;
    case Mavo::SIMULATE_FILTERED: kind = QUERY_SIMULATE_FILTERED; return true;
    case Mavo::MITL_FORMULA: kind = QUERY_MITL; return true;
    case Mavo::SUPREMUM: kind = QUERY_SUP; return true;
    case Mavo::INFIMUM: kind = QUERY_INF; return true;
    case Mavo::SCENARIO: kind = QUERY_SCENARIO; return true;
    case Mavo::SCENARIO_LEADS_TO: kind = QUERY_SCENARIO; return true;
    default: return false;
    }
}

// The statistical kinds answered by random runs; MITL is answered by runs too but is not
// among them.
inline bool isStatisticalKind(PropertyKind kind)
{
    return kind >= QUERY_PROBA_BOX_TEST && kind <= QUERY_SIMULATE_FILTERED;
}

struct PropertyEntry {
    int32_t line = 0;   // line of the query text at which the formula begins, from 1
    int32_t number = 0; // place in the list of its parse, from 0
    PropertyKind kind = QUERY_AG; // stays 0 while the formula is unclassified
    Mavo::expression_t formula;
    // What an expectation annotation gave; unset fields stay zero.
    bool hasExpectation = false;
    double expectedValue = 0.0; // 1 satisfied, 0 not satisfied, NaN an error, or the number
    uint64_t timeLimit = 0;     // milliseconds; 0 for none
    uint64_t memoryLimit = 0;   // KiB; 0 for none
};
