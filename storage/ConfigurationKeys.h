#pragma once
// The configuration keys that stages of a chain receive through setProperty.
//
// Stages compare a key with these constants by address, never by text: pass the
// constant itself. Each value is an untyped pointer whose meaning the key fixes;
// a pointer to a scalar may point into a temporary, so a receiver copies the scalar
// before setProperty returns.

namespace storage {

// The symbolic engine.
extern const char VERIFIER_SYSTEM[];
extern const char VERIFIER_EXPRESSION_INFO[];
extern const char VERIFIER_TRACESTORE[];
extern const char VERIFIER_STOP[];
extern const char VERIFIER_REACHEDSTATE[];
extern const char VERIFIER_CHECKTRACE[];
extern const char VERIFIER_SILENT[];
extern const char VERIFIER_REUSE[];
extern const char VERIFIER_EXPRESSION[];
extern const char VERIFIER_MINCOST[];
extern const char VERIFIER_JOB[];
extern const char VERIFIER_INFCOST[];
extern const char VERIFIER_SUPCOST[];
extern const char VERIFIER_PRUNING[];
extern const char VERIFIER_REDUCE[];
extern const char VERIFIER_PASSEDSIZE[];
extern const char VERIFIER_RANDOMISE[];
extern const char VERIFIER_PRIORITYFUNCTION[];
extern const char VERIFIER_STATISTICS[];
extern const char VERIFIER_EXTRAPOLATE_LU[];
extern const char VERIFIER_REUSE_KEYS[];
extern const char VERIFIER_SCALARSET_INFO[];
extern const char VERIFIER_SPACEOPT[];
extern const char VERIFIER_COLOR_STATE_SET[];
extern const char VERIFIER_STATE_ORDER[];
extern const char VERIFIER_ZINTO_DRIFT[];
extern const char VERIFIER_TARGET_ORDER[];
extern const char VERIFIER_SUP_FEEDBACK[];
extern const char VERIFIER_RECORD_SOURCE[];
extern const char VERIFIER_TURN_ACTION[];
extern const char VERIFIER_ACTIVEPROC[];

// Statistical checking.
extern const char VERIFIER_PROBABILITY[];
extern const char VERIFIER_DELTAMINUS[];
extern const char VERIFIER_DELTAPLUS[];
extern const char VERIFIER_ALPHA[];
extern const char VERIFIER_BETA[];
extern const char VERIFIER_EPSILON[];
extern const char VERIFIER_HISTOWIDTH[];
extern const char VERIFIER_HISTOBARS[];
extern const char VERIFIER_FEEDBACK[];
extern const char VERIFIER_NBRUNS[];
extern const char VERIFIER_RATIO_U0[];
extern const char VERIFIER_RATIO_U1[];
extern const char VERIFIER_CMPPARAM[];
extern const char VERIFIER_SMCCOVER[];
extern const char VERIFIER_SMCLOG[];
extern const char VERIFIER_SMCLOGFILENAME[];
extern const char VERIFIER_SMCSTOPCONDITION[];
extern const char VERIFIER_SMCSTRATEGY[];
extern const char VERIFIER_SMCDELAYVARIABLE[];
extern const char VERIFIER_MEASUREMITLDEPTH[];
extern const char VERIFIER_SMCRESOLUTION[];
extern const char VERIFIER_DELTATIME[];
extern const char VERIFIER_OPTIONTRACE[];
extern const char VERIFIER_SMCSAMPLINGTIME[];

// Defined, neither sent nor read.
extern const char VERIFIER_WEXOSTRATEGY[];
extern const char VERIFIER_FILTERSTRATEGY[];
extern const char VERIFIER_LEARNINGOUTPUT[];
extern const char VERIFIER_LEARNINGEVALUATIONS[];
extern const char VERIFIER_LEARNINGBUCKETSIZE[];
extern const char VERIFIER_LEARNINGGOODRUNS[];
extern const char VERIFIER_LEARNINGMAXRUNS[];
extern const char VERIFIER_RUNBOUND[];
extern const char VERIFIER_EXTRAPOLATOR_FILTER[];
extern const char VERIFIER_EDGESELECTOR[];
extern const char VERIFIER_PRUNE_SATISFYING_STATES[];
extern const char VERIFIER_REMAINING[];

} // namespace storage
