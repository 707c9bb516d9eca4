/*
 * Builds and queries one process edge. The setters store each label's expression with its text,
 * and the guard checks evaluate those expressions on a state. The dependency sets feed
 * computeActiveClocks, which turns them into a bitmap of clocks the edge touches, so it must run
 * after the setters. The writers emit the references and the readable text.
 */
#include "runtime/Edge.h"

#include <ostream>
#include <utility>

#include "runtime/CannotEvaluateExpression.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/System.h"

namespace {

void addReads(std::set<uint32_t>& into, const ExpressionRef& expression)
{
    // An absent expression contributes nothing.
    if (expression)
        into.insert(expression->reads.begin(), expression->reads.end());
}

} // namespace

Edge::Edge() = default;

Edge::~Edge() = default;

void Edge::accept(ModelVisitor& visitor) { visitor.visitEdge(*this); }

void Edge::setSync(const ExpressionRef& expression, const std::set<int32_t>& channelSet, const std::string& text)
{
    sync = expression;
    channels = channelSet;
    syncText = text;
}

void Edge::setGuard(const ExpressionRef& integer, const ExpressionRef& clockPart, const std::string& text)
{
    integerGuard = integer;
    guard = clockPart;
    guardText = text;
}

void Edge::setUpdate(const ExpressionRef& expression, const std::string& text)
{
    update = expression;
    updateText = text;
}

void Edge::setProbability(const ExpressionRef& expression, const std::string& text)
{
    probability = expression;
    probabilityText = text;
}

void Edge::addReference(int32_t templateEdge, std::vector<int32_t> selects)
{
    references.push_front(Reference{templateEdge, std::move(selects)});
}

// An evaluation error raised anywhere inside the expression is rethrown carrying this expression's
// whole source range instead of the inner one.
bool Edge::check(const ExpressionRef& expression, PublicState* state)
{
    // An edge without the expression has no condition.
    if (!expression)
        return true;
    try {
        return expression->evaluate(state) != 0;
    } catch (CannotEvaluateExpression& error) {
        error.start = expression->range.start;
        error.end = expression->range.end;
        throw CannotEvaluateExpression(error);
    }
}

bool Edge::checkIntegerGuard(PublicState* state) { return check(integerGuard, state); }

bool Edge::checkGuard(PublicState* state) { return check(guard, state); }

std::set<uint32_t> Edge::getGuardDependencies() const
{
    std::set<uint32_t> reads;
    addReads(reads, guard);
    addReads(reads, integerGuard);
    addReads(reads, sync);
    addReads(reads, update);
    return reads;
}

std::set<uint32_t> Edge::getUpdateDependencies() const
{
    return update ? update->writes : std::set<uint32_t>();
}

void Edge::computeActiveClocks(const System& system)
{
    const auto clockCount = static_cast<uint32_t>(system.clockCount());
    // Rounds up to whole 32-bit words: 33 clocks need 2 words, and clock 33 lands in word 1, bit
    // 1.
    activeClockWords = (clockCount + 31) / 32;
    // The array starts zeroed, so every clock not marked below reads as inactive.
    activeClocks = std::make_unique<uint32_t[]>(activeClockWords);
    auto mark = [&](const std::set<uint32_t>& clocks) {
        for (uint32_t clock : clocks)
            if (clock / 32 < activeClockWords)
                activeClocks[clock / 32] |= uint32_t(1) << (clock % 32);
    };
    // Clocks read by any label and clocks written by the update both count as active.
    mark(system.clockIndicesOf(getGuardDependencies()));
    mark(system.clockIndicesOf(getUpdateDependencies()));
}

void Edge::writeReference(std::ostream& out) const
{
    // An edge without a process is written with index -1.
    const int32_t processIndex = process != nullptr ? process->index : -1;
    for (const Reference& reference : references) {
        // Process 3, template edge 7 with selects 1 and 0 gives "3 7 1 0 ; ".
        out << processIndex << ' ' << static_cast<uint32_t>(reference.templateEdge) << ' ';
        for (int32_t value : reference.selects)
            out << value << ' ';
        out << "; ";
    }
}

std::ostream& Edge::print(std::ostream& out) const
{
    const std::string processName = process != nullptr ? process->name : std::string();
    // A missing process or location prints as an empty name, and an edge without sync text shows
    // as tau.
    out << processName << '.' << (source != nullptr ? source->name : std::string()) << "->" << processName << '.'
        << (target != nullptr ? target->name : std::string()) << " { " << guardText << ", "
        << (syncText.empty() ? std::string("tau") : syncText) << ", " << updateText << " }";
    return out;
}
