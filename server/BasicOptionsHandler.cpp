/*
 * Reads a line of verifier options into a VerifierOptions record with boost::program_options.
 * parseOptions splits the line at blanks and has a handler describe the general and SMC groups. It
 * stores and notifies the parsed values, which writes the options bound to fields straight into a
 * copy of the record. validate then refuses bad values without changing anything, and apply clamps
 * fields and decodes the options that live only in the map. The caller's record gets the copy
 * after apply, and also when apply throws an OptionsException.
 */
#include "server/BasicOptionsHandler.h"

#include "server/OptionsException.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace po = boost::program_options;

namespace {

// The printed help is never shown; the widths only keep the descriptions as made.
constexpr unsigned lineLength = 80;
constexpr unsigned minDescriptionLength = 40;

// More buckets than this make the histogram's counters and its plot text absurdly
// large; the front end itself offers at most 2000.
constexpr double maxHistogramBarCount = 100000;

// NaN passes through unchanged, because both comparisons are false. -0.2 becomes 0 and 1.5 becomes
// 1.
double clampToUnit(double value)
{
    if (value < 0)
        return 0;
    if (value > 1)
        return 1;
    return value;
}

// Rounds halves away from zero; the caller has made sure the result fits.
std::int32_t roundToInt(double value)
{
    return static_cast<std::int32_t>(std::round(value));
}

// The rounded value is tested, so 2147483647.4 fits while 2147483647.5 rounds to 2147483648 and
// does not. NaN never fits.
bool fitsInt32(double value)
{
    const double rounded = std::round(value);
    return rounded >= std::numeric_limits<std::int32_t>::min() && rounded <= std::numeric_limits<std::int32_t>::max();
}

void refuseNotANumber(double value, const char* key)
{
    if (std::isnan(value))
        throw OptionsException(key, value);
}

} // namespace

// The groups start empty. describe must run before allOptions is handed to a parser.
BasicOptionsHandler::BasicOptionsHandler(VerifierOptions& options)
    : general("General", lineLength, minDescriptionLength),
      smc("SMC", lineLength, minDescriptionLength),
      all("Options", lineLength, minDescriptionLength),
      options(&options)
{
}

// The described flag keeps a second call from adding the same options again. Options built with
// po::value(&field) are written into the record by notify. Those without a target, such as
// extrapolation and diagnostic, stay in the map for apply.
void BasicOptionsHandler::describe()
{
    if (described)
        return;
    // The help text shows the value the record holds when describe runs.
    const std::string hashHelp = "Set hash table size for bit state hashing to 2**n bits\n(default = " +
                                 std::to_string(options->hashTableBits) + ")";
    // A bool_switch stores false when its option is absent. Each parse therefore clears
    // reuseStateSpace and modest unless -T or -M appears on the line.
    general.add_options()
        ("hashtable-size,H", po::value<std::uint32_t>(&options->hashTableBits), hashHelp.c_str())
        ("extrapolation,n", po::value<std::int32_t>(),
         "<0|1|2|3|4>\nSelect extrapolation operator.\n  0: Automatic\n  1: No extrapolation (use with care)\n"
         "  2: Difference extrapolation\n  3: Location based extrapolation\n  4: Lower/upper extrapolation\n")
        ("diagnostic,t", po::value<std::int32_t>(),
         "<0|1|2>\n  Generate diagnostic information on stderr.\n    0: \tSome trace\n"
         "    1: \tShortest trace (disables reuse)\n    2: \tFastest trace (disables reuse)")
        ("search-order,o", po::value<std::int32_t>(),
         "<0|1|2|3|4>\nSelect search order.  Only 0 and 1 for WEXO properties.\n"
         "  0: Breadth first (short-hand -b)\n  1: Depth first (short-hand -d)\n  2: Random depth first\n"
         "  3: Optimal first (requires -t1 or -t2)\n  4: Random optimal depth first (requires -t1 or -t2)\n")
        ("state-representation", po::value<std::int32_t>(),
         "<0|1|2|3>\nChoose how discrete states should be represented. (default 1)\n"
         " 0: \tDifference Bound Matrix. Has short-hand -C\n"
         " 1: \tCompact DBM. Uses less space but more time compared to pure DBM.\n"
         " 2: \tBit-state hashing. Under-approximates states. Has short-hand -Z.\n"
         " 3: \tConvex-hull approximation. Over-approximates states. Has short-hand -A.")
        ("statespace-consumption,S", po::value<std::int32_t>(),
         "<0|1|2|3>\n   Optimize space consumption (0 = none, 1 = default, 2 = aggressive, 3 = extreme)")
        ("reuse-statespace,T", po::bool_switch(&options->reuseStateSpace),
         "Reuse state space when several properties are examined.")
        ("modest,M", po::bool_switch(&options->modest), "activate Modest semantics for updates.");

    // The options bound to fields are written as given. Range limits on them come later, from
    // validate and apply.
    smc.add_options()
        ("lower-delta,p", po::value<double>(&options->deltaMinus), "lower (delta) probabilistic uncertainty.")
        ("upper-delta,P", po::value<double>(&options->deltaPlus), "upper (delta) probabilistic uncertainty.")
        ("alpha,a", po::value<double>(&options->alpha), "probability of false negatives (alpha).")
        ("beta,B", po::value<double>(&options->beta), "probability of false positives (beta).")
        ("epsilon,E", po::value<double>(&options->epsilon), "probability uncertainty (epsilon).")
        ("u0,i", po::value<double>(&options->u0), "threshold u0 for comparing probabilities.")
        ("u1,j", po::value<double>(&options->u1), "threshold u1 for comparing probabilities.")
        ("histogram-bar-width,w", po::value<double>(&options->histogramBarWidth),
         "width of buckets in histogram. Should not be set in conjunction with --histogram-bar-count")
        ("histogram-bar-count", po::value<double>(),
         "number of buckets in histogram. Should not be set in conjunction with --histogram-bar-width")
        ("parametric-comp,c", po::value<bool>(&options->parametricComparison),
         "<0|1>\nactivate (1) or not (0) the SMC parametric comparison.")
        ("smc-coverage,V", "activate SMC coverage.")
        ("resolution,R", po::value<double>(), "simulation resolution (pixels).")
        ("discretization,D", po::value<double>(&options->discretization),
         "discretization step size (time) for hybrid systems.")
        ("probability-log,L", po::value<std::string>(), "SMC-Log file.")
        ("sampling-time,F", po::value<double>(&options->samplingTime),
         "outputs to a file a sampling of simulations (when simulate is used).");

    // Parsing uses the combined description, so both groups are recognised on one line.
    all.add(general).add(smc);
    described = true;
}

void BasicOptionsHandler::validate(const po::variables_map& values) const
{
    const VerifierOptions& o = *options;
    // A not-a-number passes every clamp and every later comparison.
    refuseNotANumber(o.deltaMinus, "$lower_delta");
    refuseNotANumber(o.deltaPlus, "$upper_delta");
    refuseNotANumber(o.alpha, "$alpha");
    refuseNotANumber(o.beta, "$beta");
    refuseNotANumber(o.epsilon, "$epsilon");
    refuseNotANumber(o.u0, "$u0");
    refuseNotANumber(o.u1, "$u1");
    refuseNotANumber(o.histogramBarWidth, "$histogram_bar_width");
    refuseNotANumber(o.discretization, "$discretization");
    refuseNotANumber(o.samplingTime, "$sampling_time");

    // The exponent must lie in 5..32: -H 4 and -H 33 are refused.
    if (o.hashTableBits < 5 || o.hashTableBits > 32)
        throw OptionsException("$hash_table_size", o.hashTableBits);
    // With no uncertainty, or no room for false verdicts, the sequential tests and
    // estimates would never reach their stopping rule.
    if (o.epsilon <= 0)
        throw OptionsException("$epsilon", o.epsilon);
    if (o.alpha <= 0)
        throw OptionsException("$alpha", o.alpha);
    if (o.beta <= 0)
        throw OptionsException("$beta", o.beta);
    // A negative sampling interval never advances the sampling clock.
    if (o.samplingTime < 0)
        throw OptionsException("$sampling_time", o.samplingTime);

    if (values.count("histogram-bar-count")) {
        const double count = values["histogram-bar-count"].as<double>();
        // The count is judged after rounding, as apply stores it. 100000.4 passes as 100000, while
        // 100000.5 rounds to 100001 and is refused.
        if (std::isnan(count) || std::round(count) < 0 || std::round(count) > maxHistogramBarCount)
            throw OptionsException("$histogram_bar_count", count);
    }
    if (values.count("resolution")) {
        const double resolution = values["resolution"].as<double>();
        // This makes sure that apply's roundToInt of the resolution yields a defined int32.
        if (std::isnan(resolution) || !fitsInt32(resolution))
            throw OptionsException("$resolution", resolution);
    }
}

// It runs after validate, so the NaN and range checks above hold. Some options can still be
// refused here by an OptionsException.
void BasicOptionsHandler::apply(const po::variables_map& values)
{
    VerifierOptions& o = *options;

    // Only positive infinity exceeds DBL_MAX, so it becomes DBL_MAX. A negative step becomes 0.
    if (o.discretization < 0)
        o.discretization = 0;
    else if (o.discretization > DBL_MAX)
        o.discretization = DBL_MAX;
    // A stored resolution of 100 becomes 256. A resolution given on this line is set further down,
    // without this limit.
    o.deltaMinus = clampToUnit(o.deltaMinus);
    // The lower limit applies to the resolution stored before this line, read as
    // an unsigned number.
    if (static_cast<std::uint32_t>(o.resolution) <= 255)
        o.resolution = 256;
    o.deltaPlus = clampToUnit(o.deltaPlus);
    o.alpha = clampToUnit(o.alpha);
    o.beta = clampToUnit(o.beta);
    o.epsilon = clampToUnit(o.epsilon);
    // The hash-table exponent has been checked by validate.

    if (values.count("statespace-consumption")) {
        const std::int32_t consumption = values["statespace-consumption"].as<std::int32_t>();
        // Values outside 0..3 are refused, after the clamps above have already changed the copy.
        if (consumption < 0 || consumption > 3)
            throw OptionsException("$state-space_optimization", consumption);
        o.spaceConsumption = consumption;
    }

    if (values.count("diagnostic")) {
        // -t0 gives kind 1, -t1 gives kind 2 with criterion 3, and -t2 gives kind 2 with criterion
        // 1. -1 gives kind 0. Any other value leaves both fields unchanged.
        switch (values["diagnostic"].as<std::int32_t>()) {
        case -1:
            o.traceKind = 0;
            break;
        case 0:
            o.traceKind = 1;
            break;
        case 1:
            o.traceKind = 2;
            o.traceCriterion = 3;
            break;
        case 2:
            o.traceKind = 2;
            o.traceCriterion = 1;
            break;
        default:
            break;
        }
    }

    if (values.count("resolution"))
        o.resolution = roundToInt(values["resolution"].as<double>());

    if (values.count("histogram-bar-count"))
        o.histogramBarCount = roundToInt(values["histogram-bar-count"].as<double>());

    const char* const cannotReuse = "$Cannot_reuse_state_space_when_bit-state_hashing_is_used";
    if (values.count("state-representation")) {
        const std::int32_t representation = values["state-representation"].as<std::int32_t>();
        // Values outside 0..3 are ignored silently, so the previous representation stays.
        if (representation >= 0 && representation <= 3)
            o.stateRepresentation = representation;
    }
    // The test uses the record's representation whether or not it was given on this line, so -T
    // alone is refused after an earlier --state-representation 2.
    if (o.reuseStateSpace && o.stateRepresentation == 2)
        throw OptionsException(cannotReuse);

    if (values.count("extrapolation")) {
        const std::int32_t extrapolation = values["extrapolation"].as<std::int32_t>();
        // Unlike the representation, an extrapolation outside 0..4 is refused.
        if (extrapolation < 0 || extrapolation > 4)
            throw OptionsException("$extrapolation", extrapolation);
        o.extrapolation = extrapolation;
    }

    if (values.count("search-order")) {
        const std::int32_t order = values["search-order"].as<std::int32_t>();
        if (order < 0 || order > 4)
            throw OptionsException("$search_order", order);
        o.searchOrder = order;
    }

    if (values.count("probability-log"))
        o.probabilityLog = values["probability-log"].as<std::string>();
}

// The line is split at runs of blanks, with no quoting. "  -H 20\t-M " gives -H, 20 and -M, and an
// empty or blank line gives no tokens.
std::vector<std::string> splitOptionsLine(const std::string& line)
{
    static const char* const blanks = " \t\r\n\v\f";
    std::vector<std::string> tokens;
    std::size_t start = line.find_first_not_of(blanks);
    while (start != std::string::npos) {
        const std::size_t end = line.find_first_of(blanks, start);
        tokens.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end == std::string::npos ? end : line.find_first_not_of(blanks, end);
    }
    return tokens;
}

void parseOptions(VerifierOptions& options, const std::string& line)
{
    // Work on a copy so that a refusal by validate leaves the record untouched.
    VerifierOptions candidate = options;
    BasicOptionsHandler handler(candidate);
    handler.describe();

    po::variables_map values;
    // With allow_unregistered, unknown options are accepted by the parser but store skips them, so
    // they change nothing.
    po::store(po::command_line_parser(splitOptionsLine(line)).options(handler.allOptions()).allow_unregistered().run(),
              values);
    // notify writes every bound value, the bool_switch defaults included, into candidate only.
    po::notify(values);

    // A refusal here leaves options as the caller passed it.
    handler.validate(values);
    // An OptionsException from apply still writes the partly applied copy back before it
    // propagates.
    try {
        handler.apply(values);
    } catch (const OptionsException&) {
        options = candidate;
        throw;
    }
    options = candidate;
}
