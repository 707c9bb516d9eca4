#pragma once
// The query stages of sup{..} and inf{..} queries: they narrow the interval in
// which each observed expression's extreme value lies, and let a state through to
// the result sink (which ends the search) only once every interval has closed.

#include "pipeline/Filter.h"
#include "storage/Successor.h"

#include <cstdint>

class AbstractJob;
class Expression;

// One per observed expression of a sup or inf query, in the model checker's array.
// For a clock the values are raw bounds (bound << 1 | non-strict) starting at upper
// 0x7ffffffe (strict infinity) and lower 1 (<= 0); for an integer expression the
// ends of its value range.
struct SupInfBound {
    bool found;
    int32_t upper;
    int32_t lower;
};

class ReachabilitySup : public pipeline::AbstractFilter<storage::Successor, storage::Successor> {
public:
    // "verifier:SUP_FEEDBACK" sets the records (not owned), "verifier:JOB" the job;
    // nothing is passed on.
    void setProperty(const char* key, void* value) override;
    // Takes over the state. States that do not meet the query's condition, or leave
    // some interval open, go back to the pool (false); the rest go to the sink.
    bool put(storage::Successor* item) override;

protected:
    // Takes the value of observed expression i into its record.
    virtual void update(SupInfBound& bound, int32_t value, Expression& expression) const;

private:
    bool observe(storage::Successor* item);

    SupInfBound* bounds = nullptr;
    AbstractJob* job = nullptr;
};

class ReachabilityInf : public ReachabilitySup {
protected:
    void update(SupInfBound& bound, int32_t value, Expression& expression) const override;
};
