// korvan-server: the command server on standard input and standard output.

#include "base/RandomGenerator.h"
#include "server/CommandServer.h"
#include "smc/SmcDriverRegistration.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iostream>

int main()
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    base::RandomGenerator::setSeed(static_cast<std::uint32_t>(std::time(nullptr)));
    registerSmcDrivers();
    CommandServer server(std::cin, std::cout, std::cerr);
    return server.run();
}
