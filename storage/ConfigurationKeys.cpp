/*
 * Defines the configuration key arrays declared in the header, each holding the text verifier:
 * followed by its name. The included declarations matter: a const array at namespace scope has
 * internal linkage unless an extern declaration is in scope, so without them no other file could
 * link to these keys. Each key is a distinct array object with its own address, which differs from
 * every other key and from any literal of the same text.
 */
#include "storage/ConfigurationKeys.h"

namespace storage {

// The symbolic engine.
const char VERIFIER_SYSTEM[] = "verifier:SYSTEM";
// Other files see these arrays only through unsized extern declarations, so only this file knows
// their length and code elsewhere cannot take sizeof of a key.
const char VERIFIER_EXPRESSION_INFO[] = "verifier:EXPRESSION_INFO";
const char VERIFIER_TRACESTORE[] = "verifier:TRACESTORE";
const char VERIFIER_STOP[] = "verifier:STOP";
const char VERIFIER_REACHEDSTATE[] = "verifier:REACHEDSTATE";
const char VERIFIER_CHECKTRACE[] = "verifier:CHECKTRACE";
const char VERIFIER_SILENT[] = "verifier:SILENT";
const char VERIFIER_REUSE[] = "verifier:REUSE";
const char VERIFIER_EXPRESSION[] = "verifier:EXPRESSION";
const char VERIFIER_MINCOST[] = "verifier:MINCOST";
const char VERIFIER_JOB[] = "verifier:JOB";
const char VERIFIER_INFCOST[] = "verifier:INFCOST";
const char VERIFIER_SUPCOST[] = "verifier:SUPCOST";
const char VERIFIER_PRUNING[] = "verifier:PRUNING";
const char VERIFIER_REDUCE[] = "verifier:REDUCE";
const char VERIFIER_PASSEDSIZE[] = "verifier:PASSEDSIZE";
const char VERIFIER_RANDOMISE[] = "verifier:RANDOMISE";
const char VERIFIER_PRIORITYFUNCTION[] = "verifier:PRIORITYFUNCTION";
const char VERIFIER_STATISTICS[] = "verifier:STATISTICS";
const char VERIFIER_EXTRAPOLATE_LU[] = "verifier:EXTRAPOLATE_LU";
const char VERIFIER_REUSE_KEYS[] = "verifier:REUSE_KEYS";
const char VERIFIER_SCALARSET_INFO[] = "verifier:SCALARSET_INFO";
const char VERIFIER_SPACEOPT[] = "verifier:SPACEOPT";
const char VERIFIER_COLOR_STATE_SET[] = "verifier:COLOR_STATE_SET";
const char VERIFIER_STATE_ORDER[] = "verifier:STATE_ORDER";
const char VERIFIER_ZINTO_DRIFT[] = "verifier:ZINTO_DRIFT";
const char VERIFIER_TARGET_ORDER[] = "verifier:TARGET_ORDER";
const char VERIFIER_SUP_FEEDBACK[] = "verifier:SUP_FEEDBACK";
const char VERIFIER_RECORD_SOURCE[] = "verifier:RECORD_SOURCE";
const char VERIFIER_TURN_ACTION[] = "verifier:TURN_ACTION";
const char VERIFIER_ACTIVEPROC[] = "verifier:ACTIVEPROC";

// Statistical checking.
const char VERIFIER_PROBABILITY[] = "verifier:PROBABILITY";
// The statistical keys follow the same scheme: a stage matches the address, not the text.
const char VERIFIER_DELTAMINUS[] = "verifier:DELTAMINUS";
const char VERIFIER_DELTAPLUS[] = "verifier:DELTAPLUS";
const char VERIFIER_ALPHA[] = "verifier:ALPHA";
const char VERIFIER_BETA[] = "verifier:BETA";
const char VERIFIER_EPSILON[] = "verifier:EPSILON";
const char VERIFIER_HISTOWIDTH[] = "verifier:HISTOWIDTH";
const char VERIFIER_HISTOBARS[] = "verifier:HISTOBARS";
const char VERIFIER_FEEDBACK[] = "verifier:FEEDBACK";
const char VERIFIER_NBRUNS[] = "verifier:NBRUNS";
const char VERIFIER_RATIO_U0[] = "verifier:RATIO_U0";
const char VERIFIER_RATIO_U1[] = "verifier:RATIO_U1";
const char VERIFIER_CMPPARAM[] = "verifier:CMPPARAM";
const char VERIFIER_SMCCOVER[] = "verifier:SMCCOVER";
const char VERIFIER_SMCLOG[] = "verifier:SMCLOG";
const char VERIFIER_SMCLOGFILENAME[] = "verifier:SMCLOGFILENAME";
const char VERIFIER_SMCSTOPCONDITION[] = "verifier:SMCSTOPCONDITION";
const char VERIFIER_SMCSTRATEGY[] = "verifier:SMCSTRATEGY";
const char VERIFIER_SMCDELAYVARIABLE[] = "verifier:SMCDELAYVARIABLE";
const char VERIFIER_MEASUREMITLDEPTH[] = "verifier:MEASUREMITLDEPTH";
const char VERIFIER_SMCRESOLUTION[] = "verifier:SMCRESOLUTION";
const char VERIFIER_DELTATIME[] = "verifier:DELTATIME";
const char VERIFIER_OPTIONTRACE[] = "verifier:OPTIONTRACE";
const char VERIFIER_SMCSAMPLINGTIME[] = "verifier:SMCSAMPLINGTIME";

// Defined, neither sent nor read.
const char VERIFIER_WEXOSTRATEGY[] = "verifier:WEXOSTRATEGY";
const char VERIFIER_FILTERSTRATEGY[] = "verifier:FILTERSTRATEGY";
const char VERIFIER_LEARNINGOUTPUT[] = "verifier:LEARNINGOUTPUT";
const char VERIFIER_LEARNINGEVALUATIONS[] = "verifier:LEARNINGEVALUATIONS";
const char VERIFIER_LEARNINGBUCKETSIZE[] = "verifier:LEARNINGBUCKETSIZE";
const char VERIFIER_LEARNINGGOODRUNS[] = "verifier:LEARNINGGOODRUNS";
const char VERIFIER_LEARNINGMAXRUNS[] = "verifier:LEARNINGMAXRUNS";
const char VERIFIER_RUNBOUND[] = "verifier:RUNBOUND";
const char VERIFIER_EXTRAPOLATOR_FILTER[] = "verifier:EXTRAPOLATOR_FILTER";
const char VERIFIER_EDGESELECTOR[] = "verifier:EDGESELECTOR";
const char VERIFIER_PRUNE_SATISFYING_STATES[] = "verifier:PRUNE_SATISFYING_STATES";
// A key added here needs a matching extern declaration in the header, or it gets internal linkage
// and no stage can refer to it.
const char VERIFIER_REMAINING[] = "verifier:REMAINING";

} // namespace storage
