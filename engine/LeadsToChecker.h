#pragma once
// Checks p --> q: the model checker's reachability stage explores the state space and
// hands every reached state that satisfies the job's first expression (p) to a
// liveness search whose predicate is the job's second expression (not q). A witness
// of the inner search is a run that reaches p and avoids q for ever.

#include "engine/FilterConfiguration.h"
#include "engine/LivenessChecker.h"
#include "pipeline/CompoundFilter.h"
#include "storage/Successor.h"

class LeadsToChecker : public pipeline::CompoundFilter<storage::Successor, liveness::Witness> {
public:
    using SuccessorStage = pipeline::Filter<storage::Successor, storage::Successor>;

    // The reachability stage stays its owner's; the registry must outlive the checker.
    LeadsToChecker(SuccessorStage* reachability, FilterConfiguration& configuration);

    // "verifier:JOB" also sends each search its expression; every key then reaches
    // the reachability stage and the liveness checker.
    void setProperty(const char* key, void* value) override;
    void connect() override;
    void disconnect() override;
    bool put(storage::Successor* item) override;

private:
    SuccessorStage* reachability;
    LivenessChecker* liveness;
};
