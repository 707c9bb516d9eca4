#pragma once

#include "engine/AbstractJob.h"
#include "pipeline/Filter.h"
#include "storage/ConfigurationKeys.h"

// Ticks the running job once per item, before the item goes on unchanged, so that
// the job can report progress. Throttling the output is the job's business: this
// stage sits on the hot path and does nothing else.
template <typename T>
class JobProgressFilter : public pipeline::AbstractFilter<T, T> {
public:
    // "verifier:JOB" sets the job (not owned); every other key is ignored.
    void setProperty(const char* key, void* value) override
    {
        if (key == storage::VERIFIER_JOB)
            job = static_cast<AbstractJob*>(value);
    }

    // Items refused downstream are counted too.
    bool put(T* item) override
    {
        if (job != nullptr)
            job->progress();
        return this->sink->put(item);
    }

private:
    AbstractJob* job = nullptr;
};
