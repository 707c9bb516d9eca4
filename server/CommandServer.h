#pragma once
// The command loop of the server: it greets the front end, reads one command line
// at a time, runs the command's handler and answers every error that reaches it
// with an error reply. Each handler reads its own argument lines and writes its
// whole reply; a handler reads all of its argument lines before it checks them or
// the installed model, so that a refused command never leaves lines behind to be
// read as commands.

#include "base/Object.h"
#include "engine/VerifierOptions.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace Mavo {
class TimedAutomataSystem;
}
class ModelChecker;
class SymbolicState;

class CommandServer {
public:
    // Command lines are read into a buffer of this size: at most 99 characters of a
    // line count, the rest of a longer line is discarded.
    static constexpr std::size_t lineBufferSize = 100;

    // Sets the statistical defaults of the options record. Replies go to out;
    // err receives the notes that are no part of the protocol.
    CommandServer(std::istream& in, std::ostream& out, std::ostream& err);
    // Drops the model checker before the document it was made from.
    ~CommandServer();
    CommandServer(const CommandServer&) = delete;
    CommandServer& operator=(const CommandServer&) = delete;

    // Writes the greeting and answers commands until quit or the end of input.
    // Returns the exit status: 0 after quit and at the end of input, 1 after the
    // error reply to an error that the loop does not survive.
    int run();

    const VerifierOptions& options() const { return verifierOptions; }

    // The reply text of the version command, before its dots are doubled.
    static std::string versionText();

private:
    using Handler = void (CommandServer::*)();
    struct Command {
        std::string_view name;
        Handler handler; // none for quit, which ends the loop
    };

    // The command named by the whole line, or null for an unknown line.
    static const Command* lookup(std::string_view line);

    void handleVersion();
    void handleSetOptions();
    void handleGetOptionsInfo();
    void handleGetSystemInfo();
    void handleNewXMLSystem2();
    void handleNewXMLSystem3();
    void handleGetInitialState();
    void handleGetTransitions();
    void handleConcreteGetInitial();
    void handleConcreteGetSuccessor();
    void handleConcreteModelCheck();
    void handleModelCheck();
    void handleModelCheckFromState();

    // Reads, checks, installs and compiles a model; variant 3 closes each process of
    // the description with one more line.
    void receiveSystem(int variant);
    void writeModelErrors(Mavo::TimedAutomataSystem& document);
    void writeModelDescription(int variant);
    // Throws "No system received" unless a model checker of the installed model
    // exists or can be made. One whose preparation ran out of memory is dropped, so
    // that the next command makes it again.
    void ensureModelChecker();
    void releaseModelChecker();

    // Parses the query, makes its job (starting from the given state, which it takes
    // over, when there is one) and writes the answer.
    void checkQuery(const std::string& queryText, SymbolicState* startState);

    // Runs one command line; false for quit.
    bool runCommand(const char* line);
    void writeErrorReply(const char* message);

    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    VerifierOptions verifierOptions;
    // Declared in this order so that the model checker goes before its document.
    std::unique_ptr<Mavo::TimedAutomataSystem> currentSystem;
    base::ObjectRef<ModelChecker> currentModelChecker;
};
