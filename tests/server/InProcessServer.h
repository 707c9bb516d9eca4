#pragma once

// The command server run in process over a whole input, for the tests that speak its
// protocol: what it writes on standard output and its exit status.

#include "server/CommandServer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

class InProcessServer {
protected:
    std::string run(const std::string& input)
    {
        std::istringstream in(input);
        std::ostringstream out;
        std::ostringstream err;
        CommandServer server(in, out, err);
        status = server.run();
        return out.str();
    }

    // What the server answers to the commands after the reply to the model, which must load.
    std::string answer(const std::string& model, const std::string& commands)
    {
        const std::string load = "newXMLSystem2\n" + model + "\n.\n";
        const std::string before = run(load);
        const std::string all = run(load + commands);
        EXPECT_EQ(all.compare(0, before.size(), before), 0) << all;
        EXPECT_NE(before.find("\n.\n1\n"), std::string::npos) << "model not loaded: " << before;
        return all.substr(before.size());
    }

    int status = -1;
};
