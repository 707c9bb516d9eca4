#pragma once
// The options line of setOptions: option descriptions, parsing and the checks of
// the values. The line is parsed with the syntax of a command line (long names
// after "--", short letters after "-"); names that no description knows are
// passed over.

#include "engine/VerifierOptions.h"

#include <boost/program_options.hpp>
#include <string>
#include <vector>

class BasicOptionsHandler {
public:
    explicit BasicOptionsHandler(VerifierOptions& options);

    // Fills the "General" and "SMC" descriptions and "Options", made of both; once.
    void describe();

    // Refuses values that would hang, overflow or allocate absurdly once a query
    // runs. Runs before apply; a refusal here must leave the record as it was.
    void validate(const boost::program_options::variables_map& values) const;

    // Clamps the record and stores the values that are not bound to a record field,
    // in a fixed order; throws OptionsException at the first refused value, leaving
    // what was stored before it.
    void apply(const boost::program_options::variables_map& values);

    const boost::program_options::options_description& allOptions() const { return all; }

private:
    boost::program_options::options_description general;
    boost::program_options::options_description smc;
    boost::program_options::options_description all;
    VerifierOptions* options;
    bool described = false;
};

// Splits an options line at white space; no quoting, no escapes.
std::vector<std::string> splitOptionsLine(const std::string& line);

// Parses one options line into the record. A value refused by validate leaves the
// record unchanged; a value refused by apply leaves the values stored before it.
// Errors of the option parser itself (an ambiguous prefix, a value of the wrong
// type, a missing value, a repeated option) pass on as the library's exceptions.
void parseOptions(VerifierOptions& options, const std::string& line);
