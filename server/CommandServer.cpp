#include "server/CommandServer.h"

#include "base/ProcessFigures.h"
#include "base/Version.h"
#include "server/BasicOptionsHandler.h"
#include "server/InputError.h"
#include "server/OptionsException.h"
#include "server/OptionsInfo.h"
#include "server/ProtocolError.h"
#include "server/ReplyFraming.h"
#include "server/SymbolicStateText.h"

#include <cerrno>
#include <cstring>
#include <istream>
#include <limits>
#include <new>
#include <ostream>
#include <sstream>

CommandServer::CommandServer(std::istream& in, std::ostream& out, std::ostream& err) : in(in), out(out), err(err)
{
    verifierOptions.setStatisticalDefaults();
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
    receiveSystem();
}

void CommandServer::handleNewXMLSystem3()
{
    receiveSystem();
}

void CommandServer::receiveSystem()
{
    releaseModelChecker();
    std::ostringstream model;
    if (!readTextBlock(in, model))
        throw ProtocolError("Protocol violation when receiving system");
    // The model text has been read whole, so the front end stays in step.
    throw ProtocolError("Model loading is not available yet");
}

void CommandServer::handleGetInitialState()
{
    ensureModelChecker();
}

void CommandServer::handleGetTransitions()
{
    SymbolicStateText state;
    const bool complete = state.read(in);
    ensureModelChecker();
    if (!complete)
        throw ProtocolError("Protocol violation when receiving state");
}

void CommandServer::handleConcreteGetInitial()
{
    ensureModelChecker();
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
}

void CommandServer::handleConcreteModelCheck()
{
    ensureModelChecker();
}

void CommandServer::handleModelCheck()
{
    std::ostringstream query;
    const bool complete = readTextBlock(in, query);
    ensureModelChecker();
    if (!complete)
        throw ProtocolError("Protocol violation when receiving property");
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
}

void CommandServer::ensureModelChecker()
{
    // No model can be installed yet: model loading comes with its own change.
    throw ProtocolError("No system received");
}

void CommandServer::releaseModelChecker()
{
    // Nothing to drop while no model checker can be made.
}
