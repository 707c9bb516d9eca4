/*
 * Writes a concrete trace in the front end's form. The section starts with a header and the
 * transition count. The trace then replays itself through the serializer's three callbacks, which
 * tag each state, delay and transition with its record code. A closing marker ends the section,
 * and a scope object keeps "#time" in the system for the whole write.
 */
#include "server/GuiConcreteTraceSerializer.h"

#include "runtime/System.h"
#include "server/ConcreteStateLine.h"
#include "server/TransitionListing.h"

#include <exception>
#include <ios>
#include <ostream>

namespace {

// Adds "#time" for the scope and removes it on every way out.
class TimeClockScope {
public:
    // The number of exceptions in flight at construction lets the destructor tell whether it runs
    // while an exception raised inside the scope is unwinding.
    explicit TimeClockScope(System& system) : system(system), exceptions(std::uncaught_exceptions())
    {
        system.addTime();
    }
    // A failure to remove the clock is reported unless another exception is already
    // on its way out.
    ~TimeClockScope() noexcept(false)
    {
        // Nothing new is in flight, so a failure of removeTime may propagate to the caller.
        if (std::uncaught_exceptions() == exceptions) {
            system.removeTime();
            return;
        }
        // During unwinding, a second exception leaving the destructor would terminate the program,
        // so it is swallowed.
        try {
            system.removeTime();
        } catch (...) {
        }
    }
    TimeClockScope(const TimeClockScope&) = delete;
    TimeClockScope& operator=(const TimeClockScope&) = delete;

private:
    System& system;
    const int exceptions;
};

} // namespace

void GuiConcreteTraceSerializer::writeState(std::ostream& out, ConcreteState& state)
{
    out << "2 ";
    writeConcreteState(out, state);
    out << '\n';
}

void GuiConcreteTraceSerializer::writeDelay(std::ostream& out, double delay)
{
    // The precision is set outside the save and restore, so it stays; only the fixed flag is
    // undone.
    out.precision(32);
    const std::ios_base::fmtflags flags = out.flags();
    out << "0 " << std::fixed << delay << '\n';
    out.flags(flags);
}

void GuiConcreteTraceSerializer::writeTransition(std::ostream& out, Edge* const* edges)
{
    out << "1 ";
    writeTransitionText(out, edges);
}

void writeConcreteTrace(std::ostream& out, System& system, const CompactConcreteTrace& trace)
{
    // Declared first, so the clock is removed only after the closing lines below are written.
    TimeClockScope time(system);
    out << "1\n" << trace.transitionCount() << '\n';
    GuiConcreteTraceSerializer serializer;
    trace.write(out, serializer);
    out << "3\n\n.\n";
}
