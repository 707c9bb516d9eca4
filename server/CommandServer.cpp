/*
 * Runs the text protocol between the front end and the verifier: run reads one command line at a
 * time, lookup maps the whole line to a handler, and every exception a handler throws becomes an
 * error reply. The installed model is held in currentSystem, and its model checker in
 * currentModelChecker, which is made lazily by ensureModelChecker from the options of that moment
 * and dropped whenever the model or the options change. Handlers read all of their argument blocks
 * first, then call ensureModelChecker, and only then refuse incomplete input, so that no argument
 * line is left behind to be read as a command. Model replies end in ".\n0\n" on failure and
 * ".\n1\n" on success.
 */
#include "server/CommandServer.h"

#include "base/Exceptions.h"
#include "base/ProcessFigures.h"
#include "base/Version.h"
#include "engine/ModelChecker.h"
#include "engine/ScenarioCheck.h"
#include "frontend/ModelLoader.h"
#include "frontend/PropertyBuilder.h"
#include "model/TimedAutomataSystem.h"
#include "runtime/CannotEvaluateExpression.h"
#include "runtime/InitialStateUndefinedException.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "runtime/Variable.h"
#include "server/BasicOptionsHandler.h"
#include "server/ConcreteCommands.h"
#include "server/ConcreteMode.h"
#include "server/DiagnosticRecord.h"
#include "server/InputError.h"
#include "server/Job.h"
#include "server/OptionsException.h"
#include "server/OptionsInfo.h"
#include "server/ProtocolError.h"
#include "server/QueryAnswer.h"
#include "server/ReplyFraming.h"
#include "server/SymbolicStateReader.h"
#include "server/SymbolicStateText.h"
#include "server/TransitionListing.h"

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
    // Positions arrive signed from the exceptions and are reinterpreted as the unsigned offsets
    // the document indexes; both ends are mapped to their position entries.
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

// The checker is released before the document is reset, the same order the member declarations
// give on their own.
CommandServer::~CommandServer()
{
    releaseModelChecker();
    currentSystem.reset();
}

const CommandServer::Command* CommandServer::lookup(std::string_view line)
{
    // A static table, so the pointer returned by lookup stays valid; matching is by the exact
    // whole line, so a command with trailing blanks is unknown.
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
    // The greeting is sent before any input is read, so the front end knows the server is ready.
    writeCString(out, "ok\n.\n");
    out.flush();

    char line[lineBufferSize];
    // A stream that can no longer be read counts as the end of the input.
    while (!in.eof() && !in.bad()) {
        // A handler's failed formatted read must not cost the next command line.
        if (in.fail())
            in.clear();
        // getline stores at most 99 characters and a terminating null, setting failbit when the
        // line is longer.
        in.getline(line, sizeof line);
        if (in.fail() && !in.eof()) {
            // The line did not fit: its first 99 characters stand for it, the rest
            // of it is dropped.
            in.clear();
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        }
        // Empty lines, including the empty read at the end of input, are skipped without any
        // reply.
        if (line[0] == '\0')
            continue;

        try {
            // quit returns at once; the destructor then releases the model checker.
            if (!runCommand(line))
                return 0;
        } catch (const ProtocolError& e) {
            // ProtocolError, InputError and OptionsException are caught ahead of std::exception,
            // so the loop survives them with an error reply.
            writeErrorReply(e.what());
        } catch (const InputError& e) {
            writeErrorReply(e.what());
        } catch (const OptionsException& e) {
            writeErrorReply(e.what());
        } catch (const std::bad_alloc&) {
            // Running out of memory is answered with a fixed message key and the loop goes on to
            // the next command.
            writeCString(out, "error\n$memory_exhausted\n.\n");
        } catch (const std::exception& e) {
            // Any other standard exception is answered and then ends the server with status 1,
            // flushed first so the front end sees the reply.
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
    // Reached only at the end of input or when the stream goes bad; returns 0 like quit does.
    releaseModelChecker();
    return 0;
}

bool CommandServer::runCommand(const char* line)
{
    const Command* command = lookup(line);
    // The unknown text in the message is the truncated line of at most 99 characters.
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

// Builds "(edition) product version number (rev. revision), month year -- server." from the
// base::version strings.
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
    // Exactly two lines are read, the options line and its "." terminator, both before anything is
    // checked, so even a refused line leaves no argument line unread.
    std::getline(in, line);
    std::getline(in, end);
    if (end != ".")
        throw ProtocolError("$syntax_error");
    // Options errors arrive as OptionsException; errors of the option parser itself pass on as the
    // library's exceptions.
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
    // errno is reset so that only a failure of this call is reported; the note goes to err and the
    // reply is still sent.
    errno = 0;
    base::getSystemMemoryInfo(info);
    if (errno != 0)
        err << "Error while getting memory info: " << std::strerror(errno) << "\n";
    if (info.totalVirtual > 0)
        verifierOptions.verbose = true;
    // The reply is one line of three numbers: total virtual memory, total physical memory and
    // total page file.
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
    // The old model checker is dropped first, because the model it was made from may be replaced
    // below.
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

    // From here the previous model is gone: a failure below leaves no model installed, so the next
    // command that needs one gets "No system received".
    currentSystem = std::move(document);
    // Scenario queries read the model again into a copy of their own.
    setInstalledModelText(currentSystem.get(), text.str(), !oldSyntaxFlag);
    // Making the model checker compiles the model, which can add errors to the document that the
    // XML reader did not find.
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
        // This message key differs from the one handleGetInitialState uses for the same exception.
        failure = initialStateFailure(*currentSystem, e.start, e.end, "$The_initial_state_is_undefined", e.text);
    } catch (const CannotEvaluateExpression& e) {
        failure = initialStateFailure(*currentSystem, e.start, e.end, e.what(), e.text);
    }
    if (!failure) {
        writeModelDescription(variant);
        return;
    }
    // Same framing as writeModelErrors: a failure list closed by ".\n0\n".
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
    // Warnings of a model that loaded are still reported, ahead of the "1" that marks success.
    for (const Mavo::diag_entry_t& warning : currentSystem->warningList()) {
        writeCString(out, "warning\n");
        writeDiagnostic(out, warning, nullptr);
    }
    writeCString(out, ".\n1\n");

    const System& system = *currentModelChecker->getSystem();
    // In the order in which a state lists its values.
    for (const uint64_t g : system.intVariables)
        out << system.variableAt(g)->getName() << ' ';
    // Meta variables whose name starts with '#' are left out; an empty name is still written.
    for (const uint64_t g : system.metaVariables) {
        const std::string name = system.variableAt(g)->getName();
        if (name.empty() || name[0] != '#')
            out << name << ' ';
    }
    out << "\n.\n";

    // The clock at index tauClock is not listed, so the line holds one name fewer than
    // system.clocks.
    for (uint32_t clock = 0; clock < system.clocks.size(); ++clock)
        if (static_cast<int32_t>(clock) != SymbolicState::tauClock)
            out << system.variableAt(system.clocks[clock])->getName() << ' ';
    out << "\n.\n";

    for (const Process* process : system.processes) {
        out << process->name << '\n' << process->templateName << '\n';
        // Each parameter is written as a line and its value as a reply text block after it.
        for (const auto& [value, parameter] : process->parameterTexts) {
            out << parameter << '\n';
            writeReplyText(out, value);
        }
        writeCString(out, variant == 3 ? ".\n.\n" : ".\n");
    }
    writeCString(out, ".\n");

    // The count comes first, so the front end knows how many names follow on the line.
    out << system.ganttCharts.size();
    for (const System::GanttChart& chart : system.ganttCharts)
        out << ' ' << chart.name;
    out << "\n.\n";
}

void CommandServer::handleGetInitialState()
{
    // Only the two initial-state exceptions are turned into an in-band error; anything else, such
    // as "No system received", reaches run.
    std::optional<Mavo::diag_entry_t> failure;
    try {
        ensureModelChecker();
        System& system = *currentModelChecker->getSystem();
        setConcreteMode(system, false);
        SymbolicState* state = system.createInitialState();
        // The state is printed into a buffer first, so that a failure while printing writes no
        // partial reply; the state is recycled on both paths.
        std::ostringstream text;
        try {
            printSymbolicState(text, *state);
        } catch (...) {
            state->recycle();
            throw;
        }
        state->recycle();
        writeCString(out, "ok\nok\n");
        out << text.str();
        return;
    } catch (const InitialStateUndefinedException& e) {
        // The two message keys are those the front end knows for these cases.
        failure = initialStateFailure(*currentSystem, e.start, e.end, "$The_initial_state_is_not_defined", e.text);
    } catch (const CannotEvaluateExpression& e) {
        failure = initialStateFailure(*currentSystem, e.start, e.end, "$The_initial_state_with_invalid_invariant",
                                      e.text);
    }
    // This failure reply ends with "\n.\n", not with the ".\n0\n" of receiveSystem.
    writeCString(out, "ok\nerror\n");
    writeDiagnostic(out, *failure, nullptr);
    writeCString(out, "\n.\n");
}

void CommandServer::handleGetTransitions()
{
    SymbolicStateText text;
    // The state block is read to its end before the model checker is made, so an incomplete block
    // is refused only after all its lines are consumed.
    const bool complete = text.read(in);
    ensureModelChecker();
    if (!complete)
        throw ProtocolError("Protocol violation when receiving state");
    System& system = *currentModelChecker->getSystem();
    // The state read here is owned by this handler until it is recycled, on the error path as
    // well.
    SymbolicState* state = readSymbolicState(text, system);
    try {
        writeCString(out, "ok\n");
        setConcreteMode(system, false);
        writeTransitions(*currentModelChecker, *currentSystem, *state, out);
    } catch (...) {
        state->recycle();
        throw;
    }
    state->recycle();
}

void CommandServer::handleConcreteGetInitial()
{
    ensureModelChecker();
    concreteGetInitial(out, *currentModelChecker, *currentSystem);
}

void CommandServer::handleConcreteGetSuccessor()
{
    // The state and the transition are numbers separated by white space, closed by
    // the block's end marker.
    std::string arguments;
    // The arguments are collected up to the block's end marker, then parsed from their own stream
    // so no stray number is left in the input.
    const bool complete = skipToBlockEnd(in, &arguments);
    ensureModelChecker();
    if (!complete)
        throw ProtocolError("Protocol violation when receiving state");
    std::istringstream block(arguments);
    concreteGetSuccessor(block, out, *currentModelChecker, *currentSystem);
}

void CommandServer::handleConcreteModelCheck()
{
    ensureModelChecker();
    concreteModelCheck(out, *currentModelChecker);
}

void CommandServer::handleModelCheck()
{
    std::ostringstream query;
    const bool complete = readTextBlock(in, query);
    // With no model installed, "No system received" is reported ahead of an incomplete property.
    ensureModelChecker();
    if (!complete)
        throw ProtocolError("Protocol violation when receiving property");
    checkQuery(query.str(), nullptr);
}

void CommandServer::handleModelCheckFromState()
{
    SymbolicStateText text;
    std::ostringstream query;
    const bool stateComplete = text.read(in);
    // The query block is read only after a complete state, so an incomplete state consumes no
    // further block.
    const bool queryComplete = stateComplete && readTextBlock(in, query);
    ensureModelChecker();
    if (!stateComplete)
        throw ProtocolError("Protocol violation when receiving state");
    // A state that cannot be interpreted fails the command before its query is looked at.
    SymbolicState* state = readSymbolicState(text, *currentModelChecker->getSystem());
    if (!queryComplete) {
        // The state has been made, so it is recycled before the command is refused.
        state->recycle();
        throw ProtocolError("Protocol violation when receiving property");
    }
    checkQuery(query.str(), state);
}

void CommandServer::checkQuery(const std::string& queryText, SymbolicState* startState)
{
    Mavo::TimedAutomataSystem& document = *currentSystem;
    base::ObjectRef<Job> job;
    try {
        base::ObjectRef<PropertyBuilder> builder(new PropertyBuilder(document));
        builder->parse(queryText.c_str());
        // Parse errors are recorded in the installed document; only the first is reported, and
        // both lists are cleared so that later queries start from an empty error list.
        if (document.anyErrors()) {
            const InputError error(document.errorList().front().message);
            document.dropErrors();
            document.dropWarnings();
            throw error;
        }
        // A query text holding zero or several properties is refused.
        if (builder->getProperties().size() != 1)
            throw ProtocolError("$Can_only_handle_one_property_at_a_time");
        job = new Job(builder->getProperties().front(), out);
    } catch (...) {
        // Until the job exists this function owns the start state, so every failure on the way
        // gives it back here.
        if (startState != nullptr)
            startState->recycle();
        document.dropErrors();
        document.dropWarnings();
        throw;
    }
    // From here on the job gives the state back.
    if (startState != nullptr)
        job->setStartState(startState);
    const QueryContext context{*currentModelChecker, document, verifierOptions, out};
    if (job->getKind() != QUERY_SCENARIO) {
        runQueryAndReport(context, *job, queryText);
        return;
    }
    // A scenario query is answered over a composed copy of the model, which holds the
    // process-wide tables afterwards: once answered or refused, the job (which may hold
    // a state of the installed model), the copy and the model checker go, and the next
    // command makes a new model checker of the installed model.
    try {
        runQueryAndReport(context, *job, queryText);
    } catch (...) {
        // The job is dropped before the scenario copy and the model checker, since it may hold a
        // state of the installed model.
        job = nullptr;
        releaseScenarioModel();
        releaseModelChecker();
        throw;
    }
    job = nullptr;
    releaseScenarioModel();
    releaseModelChecker();
}

void CommandServer::ensureModelChecker()
{
    // An existing checker is reused, so option changes take effect only after releaseModelChecker.
    if (currentModelChecker)
        return;
    if (!currentSystem)
        throw ProtocolError("No system received");
    currentModelChecker = new ModelChecker(currentSystem.get(), verifierOptions);
    try {
        // Only bad_alloc drops the checker here; any other exception from initialise passes on
        // with the checker kept.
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
    // Assigning null drops this server's reference to the model checker; ensureModelChecker will
    // make a new one on demand.
    currentModelChecker = nullptr;
}
