#include "server/CommandServer.h"

#include "base/Exceptions.h"
#include "base/ProcessFigures.h"
#include "base/Version.h"
#include "engine/ModelChecker.h"
#include "frontend/ModelLoader.h"
#include "model/TimedAutomataSystem.h"
#include "runtime/CannotEvaluateExpression.h"
#include "runtime/InitialStateUndefinedException.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "runtime/Variable.h"
#include "server/BasicOptionsHandler.h"
#include "server/DiagnosticRecord.h"
#include "server/InputError.h"
#include "server/OptionsException.h"
#include "server/OptionsInfo.h"
#include "server/ProtocolError.h"
#include "server/ReplyFraming.h"
#include "server/SymbolicStateText.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <limits>
#include <new>
#include <optional>
#include <ostream>
#include <sstream>
#include <utility>

namespace {

// Noted once at start: the environment of that moment decides for every model.
const bool oldSyntaxFlag = std::getenv("KORVAN_OLD_SYNTAX") != nullptr;

// The record of a start that cannot be computed, positioned in the installed document.
Mavo::diag_entry_t initialStateFailure(const Mavo::TimedAutomataSystem& document, int32_t start, int32_t end,
                                       std::string message, std::string context)
{
    const auto startPos = static_cast<uint32_t>(start);
    const auto endPos = static_cast<uint32_t>(end);
    return makeDiagnostic(document.positionEntryOf(startPos), document.positionEntryOf(endPos), startPos, endPos,
                          std::move(message), std::move(context));
}

} // namespace

CommandServer::CommandServer(std::istream& in, std::ostream& out, std::ostream& err) : in(in), out(out), err(err)
{
    verifierOptions.setStatisticalDefaults();
}

CommandServer::~CommandServer()
{
    releaseModelChecker();
    currentSystem.reset();
}

const CommandServer::Command* CommandServer::lookup(std::string_view line)
{
    static constexpr Command commands[] = {
        {"quit", nullptr},
        {"version", &CommandServer::handleVersion},
        {"setOptions", &CommandServer::handleSetOptions},
        {"getOptionsInfo", &CommandServer::handleGetOptionsInfo},
        {"getSystemInfo", &CommandServer::handleGetSystemInfo},
        {"newXMLSystem2", &CommandServer::handleNewXMLSystem2},
        {"newXMLSystem3", &CommandServer::handleNewXMLSystem3},
        {"getInitialState", &CommandServer::handleGetInitialState},
        {"getTransitions", &CommandServer::handleGetTransitions},
        {"concreteGetInitial", &CommandServer::handleConcreteGetInitial},
        {"concreteGetSuccessor", &CommandServer::handleConcreteGetSuccessor},
        {"concreteModelCheck", &CommandServer::handleConcreteModelCheck},
        {"modelCheck", &CommandServer::handleModelCheck},
        {"modelCheckFromState", &CommandServer::handleModelCheckFromState},
    };
    for (const Command& command : commands)
        if (command.name == line)
            return &command;
    return nullptr;
}

int CommandServer::run()
{
    writeCString(out, "ok\n.\n");
    out.flush();

    char line[lineBufferSize];
    // A stream that can no longer be read counts as the end of the input.
    while (!in.eof() && !in.bad()) {
        // A handler's failed formatted read must not cost the next command line.
        if (in.fail())
            in.clear();
        in.getline(line, sizeof line);
        if (in.fail() && !in.eof()) {
            // The line did not fit: its first 99 characters stand for it, the rest
            // of it is dropped.
            in.clear();
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        }
        if (line[0] == '\0')
            continue;

        try {
            if (!runCommand(line))
                return 0;
        } catch (const ProtocolError& e) {
            writeErrorReply(e.what());
        } catch (const InputError& e) {
            writeErrorReply(e.what());
        } catch (const OptionsException& e) {
            writeErrorReply(e.what());
        } catch (const std::bad_alloc&) {
            writeCString(out, "error\n$memory_exhausted\n.\n");
        } catch (const std::exception& e) {
            writeErrorReply(e.what());
            out.flush();
            return 1;
        } catch (...) {
            writeErrorReply("Internal error");
            out.flush();
            return 1;
        }
        out.flush();
    }
    releaseModelChecker();
    return 0;
}

bool CommandServer::runCommand(const char* line)
{
    const Command* command = lookup(line);
    if (command == nullptr)
        throw ProtocolError("%s: Unknown command", line);
    if (command->handler == nullptr)
        return false;
    (this->*command->handler)();
    return true;
}

void CommandServer::writeErrorReply(const char* message)
{
    writeCString(out, "error\n");
    writeReplyText(out, message);
}

std::string CommandServer::versionText()
{
    namespace version = base::version;
    std::string text;
    text += "(";
    text += version::edition;
    text += ") ";
    text += version::product;
    text += " version ";
    text += version::number;
    text += " (rev. ";
    text += version::revision;
    text += "), ";
    text += version::releaseMonth;
    text += " ";
    text += version::releaseYear;
    text += " -- server.";
    return text;
}

void CommandServer::handleVersion()
{
    writeCString(out, "ok\n");
    writeReplyText(out, versionText());
}

void CommandServer::handleSetOptions()
{
    // Even a refused line leaves no model checker: the next command that needs one
    // makes it from the options of that moment.
    releaseModelChecker();
    std::string line;
    std::string end;
    std::getline(in, line);
    std::getline(in, end);
    if (end != ".")
        throw ProtocolError("$syntax_error");
    parseOptions(verifierOptions, line);
    writeCString(out, "ok\n.\n");
}

void CommandServer::handleGetOptionsInfo()
{
    writeCString(out, "ok\n");
    writeReplyText(out, optionsInfoDocument());
}

void CommandServer::handleGetSystemInfo()
{
    base::SystemMemoryInfo info;
    errno = 0;
    base::getSystemMemoryInfo(info);
    if (errno != 0)
        err << "Error while getting memory info: " << std::strerror(errno) << "\n";
    if (info.totalVirtual > 0)
        verifierOptions.verbose = true;
    out << "ok\n" << info.totalVirtual << ' ' << info.totalPhysical << ' ' << info.totalPageFile << "\n.\n";
}

void CommandServer::handleNewXMLSystem2()
{
    receiveSystem(2);
}

void CommandServer::handleNewXMLSystem3()
{
    receiveSystem(3);
}

void CommandServer::receiveSystem(int variant)
{
    releaseModelChecker();
    std::ostringstream text;
    if (!readTextBlock(in, text))
        throw ProtocolError("Protocol violation when receiving system");

    auto document = std::make_unique<Mavo::TimedAutomataSystem>();
    // The reader refuses to start only on a text it cannot hold.
    if (Mavo::loadXmlModel(text.str().c_str(), *document, !oldSyntaxFlag) != 0)
        throw std::bad_alloc();
    if (document->anyErrors()) {
        // The previous model stays installed.
        writeModelErrors(*document);
        return;
    }

    currentSystem = std::move(document);
    ensureModelChecker();
    if (currentSystem->anyErrors()) {
        writeModelErrors(*currentSystem);
        releaseModelChecker();
        currentSystem.reset();
        return;
    }

    System* const system = currentModelChecker->getSystem().get();
    if (system == nullptr)
        throw Bug("The model checker holds no compiled system");
    std::optional<Mavo::diag_entry_t> failure;
    try {
        // Computed once, so that a start that breaks an invariant is refused now.
        system->createInitialState()->recycle();
    } catch (const InitialStateUndefinedException& e) {
        failure = initialStateFailure(*currentSystem, e.start, e.end, "$The_initial_state_is_undefined", e.text);
    } catch (const CannotEvaluateExpression& e) {
        failure = initialStateFailure(*currentSystem, e.start, e.end, e.what(), e.text);
    }
    if (!failure) {
        writeModelDescription(variant);
        return;
    }
    writeCString(out, "ok\nerror\n");
    writeDiagnostic(out, *failure, nullptr);
    writeCString(out, ".\n0\n");
    releaseModelChecker();
    currentSystem.reset();
}

void CommandServer::writeModelErrors(Mavo::TimedAutomataSystem& document)
{
    writeCString(out, "ok\n");
    for (const Mavo::diag_entry_t& error : document.errorList()) {
        writeCString(out, "error\n");
        writeDiagnostic(out, error, nullptr);
    }
    for (const Mavo::diag_entry_t& warning : document.warningList()) {
        writeCString(out, "warning\n");
        writeDiagnostic(out, warning, nullptr);
    }
    writeCString(out, ".\n0\n");
}

void CommandServer::writeModelDescription(int variant)
{
    writeCString(out, "ok\n");
    for (const Mavo::diag_entry_t& warning : currentSystem->warningList()) {
        writeCString(out, "warning\n");
        writeDiagnostic(out, warning, nullptr);
    }
    writeCString(out, ".\n1\n");

    const System& system = *currentModelChecker->getSystem();
    // In the order in which a state lists its values.
    for (const uint64_t g : system.intVariables)
        out << system.variableAt(g)->getName() << ' ';
    for (const uint64_t g : system.metaVariables) {
        const std::string name = system.variableAt(g)->getName();
        if (name.empty() || name[0] != '#')
            out << name << ' ';
    }
    out << "\n.\n";

    for (uint32_t clock = 0; clock < system.clocks.size(); ++clock)
        if (static_cast<int32_t>(clock) != SymbolicState::tauClock)
            out << system.variableAt(system.clocks[clock])->getName() << ' ';
    out << "\n.\n";

    for (const Process* process : system.processes) {
        out << process->name << '\n' << process->templateName << '\n';
        for (const auto& [value, parameter] : process->parameterTexts) {
            out << parameter << '\n';
            writeReplyText(out, value);
        }
        writeCString(out, variant == 3 ? ".\n.\n" : ".\n");
    }
    writeCString(out, ".\n");

    out << system.ganttCharts.size();
    for (const System::GanttChart& chart : system.ganttCharts)
        out << ' ' << chart.name;
    out << "\n.\n";
}

void CommandServer::refuseUnavailable(const char* command)
{
    throw ProtocolError("%s is not available yet", command);
}

void CommandServer::handleGetInitialState()
{
    ensureModelChecker();
    refuseUnavailable("getInitialState");
}

void CommandServer::handleGetTransitions()
{
    SymbolicStateText state;
    const bool complete = state.read(in);
    ensureModelChecker();
    if (!complete)
        throw ProtocolError("Protocol violation when receiving state");
    refuseUnavailable("getTransitions");
}

void CommandServer::handleConcreteGetInitial()
{
    ensureModelChecker();
    refuseUnavailable("concreteGetInitial");
}

void CommandServer::handleConcreteGetSuccessor()
{
    // The state and the transition are numbers separated by white space, closed by
    // the block's end marker.
    std::string arguments;
    const bool complete = skipToBlockEnd(in, &arguments);
    ensureModelChecker();
    if (!complete)
        throw ProtocolError("Protocol violation when receiving state");
    refuseUnavailable("concreteGetSuccessor");
}

void CommandServer::handleConcreteModelCheck()
{
    ensureModelChecker();
    refuseUnavailable("concreteModelCheck");
}

void CommandServer::handleModelCheck()
{
    std::ostringstream query;
    const bool complete = readTextBlock(in, query);
    ensureModelChecker();
    if (!complete)
        throw ProtocolError("Protocol violation when receiving property");
    refuseUnavailable("modelCheck");
}

void CommandServer::handleModelCheckFromState()
{
    SymbolicStateText state;
    std::ostringstream query;
    const bool stateComplete = state.read(in);
    const bool queryComplete = stateComplete && readTextBlock(in, query);
    ensureModelChecker();
    if (!stateComplete)
        throw ProtocolError("Protocol violation when receiving state");
    if (!queryComplete)
        throw ProtocolError("Protocol violation when receiving property");
    refuseUnavailable("modelCheckFromState");
}

void CommandServer::ensureModelChecker()
{
    if (currentModelChecker)
        return;
    if (!currentSystem)
        throw ProtocolError("No system received");
    currentModelChecker = new ModelChecker(currentSystem.get(), verifierOptions);
    try {
        currentModelChecker->initialise();
    } catch (const std::bad_alloc&) {
        // A half-prepared model checker must not be used: the next command makes a
        // new one.
        releaseModelChecker();
        throw;
    }
}

void CommandServer::releaseModelChecker()
{
    currentModelChecker = nullptr;
}
