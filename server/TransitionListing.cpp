/*
 * Lists the transitions of a state by running one delayed clone of it through a chain of registry
 * stages, with the two stages of this file spliced in. The chain order is transition, copy,
 * source, successor, delay, printer, and any optional stage the registry does not make is skipped.
 * SourceFilter's recording state is shared with the successor stage through a property, and the
 * printer reads it back when writing each item "0". After the chain has run, the deadlocked part
 * of the state is written zone by zone. A CannotEvaluateExpression anywhere ends the list with
 * item "3".
 */
#include "server/TransitionListing.h"

#include "server/RegistryStages.h"

#include "base/Exceptions.h"
#include "engine/DeadlockExpr.h"
#include "engine/FilterConfiguration.h"
#include "engine/ModelChecker.h"
#include "model/TimedAutomataSystem.h"
#include "pipeline/ConnectableCollection.h"
#include "runtime/CannotEvaluateExpression.h"
#include "runtime/Edge.h"
#include "runtime/EdgeVector.h"
#include "runtime/Location.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "server/DiagnosticRecord.h"
#include "server/SymbolicStateReader.h"
#include "storage/ConfigurationKeys.h"

#include <ostream>
#include <string>
#include <utility>

namespace {

using SuccessorStage = pipeline::Filter<storage::Successor, storage::Successor>;
using TransitionStage = pipeline::Filter<SymbolicState, storage::Successor>;

// The invariant that the state breaks, as an evaluation error at its position.
[[noreturn]] void refuseInvariant(SymbolicState& state, uint64_t process)
{
    const Location* location = state.getLocation(static_cast<uint32_t>(process));
    // A location with no invariant expression gives an unpositioned range; -1 is passed as the
    // error's remaining number.
    const Mavo::source_range_t range =
        location->invariant ? location->invariant->range : Mavo::source_range_t::unpositioned();
    throw CannotEvaluateExpression("Invalid invariant for this state", range.start, range.end, -1,
                                   location->invariantText);
}

void writeEvaluationError(std::ostream& out, const Mavo::TimedAutomataSystem& document,
                          const CannotEvaluateExpression& error)
{
    const auto start = static_cast<uint32_t>(error.start);
    const auto end = static_cast<uint32_t>(error.end);
    // Both positions are mapped to their document entries before the record is built.
    const Mavo::diag_entry_t record = makeDiagnostic(document.positionEntryOf(start), document.positionEntryOf(end),
                                                     start, end, error.what(), std::string(error.text));
    // The listing's one closing line follows, as after every other item.
    out << "3\n";
    writeDiagnostic(out, record, nullptr);
}

// Items "0" and "2" of every transition of the state, then items "1".
void listItems(ModelChecker& checker, SymbolicState& state, std::ostream& out)
{
    System& system = *state.getSystem();
    FilterConfiguration& registry = checker.getFilterConfiguration();

    pipeline::ConnectableCollection stages;
    // The registry may return null for any stage; only a missing transition stage is refused, and
    // the loop below skips the rest.
    auto* transitions = stages.add(registry.createAs<TransitionStage>(filters::TRANSITION));
    auto* successors = stages.add(registry.createAs<SuccessorStage>(filters::SUCCESSOR));
    auto* copies = stages.add(registry.createAs<SuccessorStage>(filters::COPY));
    auto* source = stages.add(new SourceFilter(system, out));
    auto* printer = stages.add(new PrintTransitionSink(*source, out));
    auto* delays = stages.add(registry.createAs<SuccessorStage>(filters::DELAY));
    if (transitions == nullptr)
        throw Bug("The registry holds no transition stage");

    // Upstream to downstream, leaving out what the registry does not make.
    pipeline::Generator<storage::Successor>* tail = transitions;
    // For example, with no copy stage the chain is transitions, source, successors, delays,
    // printer.
    for (SuccessorStage* stage : {copies, static_cast<SuccessorStage*>(source), successors, delays}) {
        if (stage == nullptr)
            continue;
        tail->setSink(stage);
        tail = stage;
    }
    tail->setSink(printer);

    // The properties are set before connect.
    stages.setProperty(storage::VERIFIER_RECORD_SOURCE, source->recordingState());
    stages.setProperty(storage::VERIFIER_TURN_ACTION, system.findVariable("#action"));
    stages.setProperty(storage::VERIFIER_SYSTEM, &system);
    stages.connect();

    // Urgency is judged before time passes, the invariants on the delayed zone.
    if (!state.hasUrgentLocation() && !state.hasUrgentSync(nullptr))
        state.delay();
    uint64_t failing = 0;
    // A broken invariant throws before anything reaches the chain, so the reply then holds item
    // "3" alone.
    if (!system.checkInvariants(&state, nullptr, &failing))
        refuseInvariant(state, failing);

    // A clone goes through the chain, so the caller's state is not consumed. The chain is fed this
    // single state and then disconnected.
    transitions->put(state.clone());
    stages.disconnect();

    ExpressionRef deadlock(new DeadlockExpr(registry, &system));
    if (deadlock->evaluate(&state) != 0) {
        // The zone is copied first because state.zone is overwritten by each DBM in turn; the
        // state ends up holding the last DBM printed.
        const dbm::fed_t deadlocked = state.zone;
        for (const dbm::DbmListNode* node = deadlocked.head(); node != nullptr; node = node->next) {
            state.zone.setDbm(node->zone);
            out << "1\n";
            printSymbolicState(out, state);
        }
    }
}

} // namespace

void writeTransitionText(std::ostream& out, Edge* const* transition)
{
    // The count is the vector's size less one; a null transition writes "0 " and no references.
    const uint64_t count = transition == nullptr ? 0 : EdgeVector::size(transition) - 1;
    out << count << ' ';
    for (uint64_t k = 0; k < count; ++k)
        transition[k]->writeReference(out);
    out << "\n.\n";
}

SourceFilter::SourceFilter(System& system, std::ostream& out) : recording(system.newSymbolicState()), out(out)
{
    // The recording zone starts empty at the System's clock dimension.
    recording->zone.setEmptyOfDimension(static_cast<uint32_t>(system.clockCount()));
}

SourceFilter::~SourceFilter()
{
    recording->recycle();
}

bool SourceFilter::put(storage::Successor* item)
{
    if (item == nullptr)
        return sink->put(nullptr);

    PooledState incoming(item->state);
    // single keeps the discrete part and is given one DBM at a time; a clone of it goes downstream
    // each time, so each successor owns its state.
    PooledState single(incoming.get()->cloneDiscrete());
    Edge* const* transition = item->transition;
    bool taken = false;
    for (const dbm::DbmListNode* node = incoming.get()->zone.head(); node != nullptr; node = node->next) {
        single.get()->zone.setDbm(node->zone);
        item->state = single.get()->clone();
        item->transition = transition;
        // The recording is emptied before each put. A non-empty recording after a refused put
        // means the successor stage recorded a source part, and only then is item "2" written.
        recording->zone.setEmpty();
        if (sink->put(item)) {
            taken = true;
        } else if (!recording->zone.isEmpty()) {
            out << "2\n";
            printSymbolicState(out, *recording);
            writeTransitionText(out, transition);
        }
    }
    // The state the item came with is given back above.
    item->state = nullptr;
    return taken;
}

bool PrintTransitionSink::put(storage::Successor* item)
{
    if (item == nullptr)
        return true;
    PooledState target(item->state);
    item->state = nullptr;
    // The successor zone is copied because target's zone is overwritten by each DBM in turn. Every
    // "0" item repeats the same recorded source.
    const dbm::fed_t successors = target.get()->zone;
    for (const dbm::DbmListNode* node = successors.head(); node != nullptr; node = node->next) {
        target.get()->zone.setDbm(node->zone);
        out << "0\n";
        printSymbolicState(out, *source.recordingState());
        writeTransitionText(out, item->transition);
        printSymbolicState(out, *target.get());
    }
    return true;
}

void writeTransitions(ModelChecker& checker, Mavo::TimedAutomataSystem& document, SymbolicState& state,
                      std::ostream& out)
{
    try {
        listItems(checker, state, out);
    } catch (const CannotEvaluateExpression& error) {
        writeEvaluationError(out, document, error);
    }
    out << "\n.\n";
}
