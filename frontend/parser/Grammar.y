%{
// Grammar of the model language (new and old syntax), the query language and the
// fragments that the XML reader hands over. The parser makes nothing itself: every
// rule reports to the builder in use, operands before the construct (post-order).

#include "frontend/parser/ParseState.h"
#include "frontend/parser/Parser.h"
#include "frontend/parser/Scanner.h"

#include "frontend/ExpressionTooDeep.h"

#include <string>
#include <string_view>

// Syntax-error texts become message keys before the token names are filled in.
#define YY_(Msgid) syntaxMessageKey(Msgid)
// The parse stack holds at most 200 entries; deeper nesting is "memory exhausted".
#define YYINITDEPTH 200
#define YYMAXDEPTH 200

namespace {

const char* syntaxMessageKey(const char* text)
{
    static constexpr std::pair<std::string_view, const char*> keys[] = {
        {"syntax error", "$syntax_error"},
        {"memory exhausted", "$memory_exhausted"},
        {"syntax error, unexpected %s", "$syntax_error: $unexpected %s"},
        {"syntax error: cannot back up", "$syntax_error: $cannot_back_up"},
        {"syntax error, unexpected %s, expecting %s", "$syntax_error: $unexpected %s, $expecting %s"},
        {"syntax error, unexpected %s, expecting %s or %s",
         "$syntax_error: $unexpected %s, $expecting %s $or %s"},
        {"syntax error, unexpected %s, expecting %s or %s or %s",
         "$syntax_error: $unexpected %s, $expecting %s $or %s $or %s"},
        {"syntax error, unexpected %s, expecting %s or %s or %s or %s",
         "$syntax_error: $unexpected %s, $expecting %s $or %s $or %s $or %s"},
    };
    for (const auto& [from, to] : keys) {
        if (from == text) return to;
    }
    return text;
}

Mavo::ParserBuilder& builder() { return *Mavo::parseState().builder; }

// Every builder call runs at its range; a refused construct becomes an error at that
// range and the parse goes on as if the call had returned. An expression nested too
// deeply is reported the same way but stops the parse: the answer is false then.
template <class Call>
bool guarded(int32_t start, int32_t end, Call call)
{
    Mavo::ParserBuilder& b = builder();
    b.markRange(start, end);
    try {
        call();
    } catch (const Mavo::ExpressionTooDeep& e) {
        b.markRange(start, end);
        b.handleError("%s", e.what());
        return false;
    } catch (const Mavo::TypeException& e) {
        b.markRange(start, end);
        b.handleError("%s", e.what());
    }
    return true;
}

// The index-type count of the innermost declarator whose dimensions are being read.
uint32_t& indexTypeCount()
{
    auto& counts = Mavo::parseState().indexTypeCounts;
    if (counts.empty()) counts.push_back(0);
    return counts.back();
}

// Starts the count of a declarator; the answer is where to cut back to at its end, so
// that a declarator abandoned by error recovery does not disturb the enclosing one.
int32_t openDeclarator()
{
    auto& counts = Mavo::parseState().indexTypeCounts;
    counts.push_back(0);
    return static_cast<int32_t>(counts.size() - 1);
}

void closeDeclarator(int32_t level)
{
    auto& counts = Mavo::parseState().indexTypeCounts;
    if (level >= 0 && static_cast<size_t>(level) < counts.size()) counts.resize(static_cast<size_t>(level));
}

const char* lastSource() { return Mavo::parseState().lastSource.c_str(); }
void setLastSource(const char* name) { Mavo::parseState().lastSource = name; }

} // namespace

#define CALL(from, to, call)                                                       \
    do {                                                                           \
        if (!guarded((from).start, (to).end, [&] { builder().call; })) YYABORT;    \
    } while (0)

#define YYLLOC_DEFAULT(Current, Rhs, N)                                   \
    do {                                                                  \
        if (N) {                                                          \
            (Current).start = YYRHSLOC(Rhs, 1).start;                     \
            (Current).end = YYRHSLOC(Rhs, N).end;                         \
        } else {                                                          \
            (Current).start = (Current).end = YYRHSLOC(Rhs, 0).end;       \
        }                                                                 \
    } while (0)

static int yylex();
static void yyerror(const char* message);
%}

%code requires {
#include "frontend/parser/ParseState.h"
struct korvan_range_t {
    int32_t start;
    int32_t end;
};
}

%define api.value.type {Mavo::parser_value_t}
%define api.location.type {korvan_range_t}
%define parse.error custom
%locations

/* Tokens in the order in which the scanner's rules give them. */
%token '\n'
%token '.' ',' ';' ':' '{' '}' '[' ']' '(' ')' '?' '\'' '&' '\\'
%token 'A' 'E' 'R' 'U' 'W'
%token T_ASSIGNMENT T_ASSPLUS T_ASSMINUS T_ASSMULT T_ASSDIV T_ASSMOD T_ASSOR T_ASSAND T_ASSXOR
%token T_ASSLSHIFT T_ASSRSHIFT
%token T_PLUS T_MINUS T_MULT T_DIV T_MOD T_OR T_XOR T_LSHIFT T_RSHIFT T_INCREMENT T_DECREMENT
%token T_MIN T_MAX
%token T_EXCLAM T_BOOL_AND T_BOOL_OR T_MITL_AND T_MITL_OR
%token T_LT T_LEQ T_EQ T_NEQ T_GEQ T_GT
%token T_ARROW T_UNCONTROL_ARROW
%token T_AG T_EF T_AF T_EG T_LEADSTO T_AG_PLUS T_EF_PLUS T_AG_MULT T_EF_MULT T_BOX T_DIAMOND T_HASH
%token <text> T_ID T_TYPENAME
%token <number> T_NAT
%token T_POS_NEG_MAX T_ERROR
%token <floating> T_FLOATING
%token T_KW_AND T_KW_OR T_KW_IMPLY T_KW_NOT T_TRUE T_FALSE T_SYSTEM T_INT T_SCALAR
%token T_PRIORITY T_CONST T_OLDCONST T_URGENT T_BROADCAST T_PROCESS T_STATE T_BRANCHPOINT T_COMMIT
%token T_INIT T_TRANS T_GUARD T_SYNC T_ASSIGN T_PROBABILITY T_BOOL T_CHAN T_CLOCK T_VOID T_DOUBLE
%token T_KW_XOR T_FOR T_WHILE T_DO T_IF T_ELSE T_DEFAULT T_RETURN T_ASSERT T_TYPEDEF T_STRUCT
%token T_META T_SELECT T_BEFORE T_AFTER T_PROGRESS T_IO T_QUERY T_GANTT T_DYNAMIC T_HYBRID
%token T_SPAWN T_EXIT
%token T_ABS T_FABS T_FMOD T_FMA T_FMAX T_FMIN T_FDIM T_EXP T_EXP2 T_EXPM1 T_LN T_LOG T_LOG10
%token T_LOG2 T_LOG1P T_POW T_SQRT T_CBRT T_HYPOT T_SIN T_COS T_TAN T_ASIN T_ACOS T_ATAN T_ATAN2
%token T_SINH T_COSH T_TANH T_ASINH T_ACOSH T_ATANH T_ERF T_ERFC T_TGAMMA T_LGAMMA T_CEIL T_FLOOR
%token T_TRUNC T_ROUND T_FINT T_LDEXP T_ILOGB T_LOGB T_NEXTAFTER T_NEXTTOWARD T_COPYSIGN
%token T_FPCLASSIFY T_ISFINITE T_ISINF T_ISNAN T_ISNORMAL T_SIGNBIT T_ISUNORDERED
%token T_RANDOM T_RANDOM_ARCSINE T_RANDOM_BETA T_RANDOM_GAMMA T_RANDOM_NORMAL T_RANDOM_POISSON
%token T_RANDOM_TRI T_RANDOM_WEIBULL
%token T_FORALL T_EXISTS T_SUM
%token T_SUP T_INF T_FOREACH T_DEADLOCK T_SCENARIO T_SIMULATE T_PROBA T_PMAX T_MITL_NEXT T_NUMOF
%token T_CONTROL T_CONTROL_T T_SIMULATION T_CONSISTENCY T_SPECIFICATION T_IMPLEMENTATION
%token T_REFINEMENT
%token T_BREAK T_CONTINUE T_SWITCH T_CASE
/* Start tokens: what kind of text follows. */
%token T_NEW T_NEW_DECLARATION T_NEW_LOCAL_DECL T_NEW_INST T_NEW_SYSTEM T_NEW_PARAMETERS
%token T_NEW_INVARIANT T_NEW_SELECT T_NEW_GUARD T_NEW_SYNC T_NEW_ASSIGN
%token T_OLD T_OLD_DECLARATION T_OLD_LOCAL_DECL T_OLD_INST T_OLD_PARAMETERS T_OLD_INVARIANT
%token T_OLD_GUARD T_OLD_ASSIGN
%token T_PROPERTY T_EXPRESSION T_EXPRESSION_LIST T_XTA_PROCESS T_EXPONENTIALRATE
%token T_MESSAGE T_UPDATE T_CONDITION T_INSTANCELINE

/* Operator precedence, loosest first. */
%precedence REACH_RIGHT
%right T_ASSIGNMENT T_ASSPLUS T_ASSMINUS T_ASSMULT T_ASSDIV T_ASSMOD T_ASSOR T_ASSAND T_ASSXOR T_ASSLSHIFT T_ASSRSHIFT '?' ':'
%left T_BOOL_OR T_KW_OR T_KW_XOR T_KW_IMPLY
%left T_BOOL_AND T_KW_AND
%left T_OR
%left T_XOR
%left '&'
%left T_EQ T_NEQ
%left T_LT T_LEQ T_GT T_GEQ
%left T_MIN T_MAX
%left T_LSHIFT T_RSHIFT
%left T_PLUS T_MINUS
%left T_MULT T_DIV T_MOD
%precedence PREFIX
%precedence T_INCREMENT T_DECREMENT '(' '[' '.' '\''
%precedence ONE_OPERAND

%type <text> NonTypeId Id
%type <number> ArgList NonEmptyExpressionList AssignOp UnaryOp
%type <number> BuiltinFunction1 BuiltinFunction2 BuiltinFunction3 CmpGLE PathType
%type <number> ParameterList FieldInitList FieldDeclList FieldDecl FieldDeclIdList VarInit TypePrefix
%type <number> OptionalInstanceParameterList SyncExprList
%type <number> ArrayDeclOpen

/* Three shift/reduce conflicts, all settled by shifting: in a query, 'A' or 'E' followed
   by '[' opens "A[ p U q ]", "A[ p W q ]" or an expectation query rather than indexing
   an array named A or E. */
%expect 3

%start Korvan

%%

Korvan:
      T_NEW XTA                         { CALL(@2, @2, done()); }
    | T_NEW_DECLARATION Declarations
    | T_NEW_LOCAL_DECL ProcLocalDeclList
    | T_NEW_INST Declarations
    | T_NEW_SYSTEM XTA
    | T_NEW_PARAMETERS ParameterList
    | T_NEW_INVARIANT Expression
    | T_NEW_SELECT SelectList
    | T_NEW_GUARD Expression            { CALL(@2, @2, procGuard()); }
    | T_NEW_SYNC SyncExpr
    | T_NEW_ASSIGN ExprList             { CALL(@2, @2, procUpdate()); }
    | T_PROBABILITY Expression          { CALL(@2, @2, procProb()); }
    | T_OLD OldXTA                      { CALL(@2, @2, done()); }
    | T_OLD_DECLARATION OldDeclaration
    | T_OLD_LOCAL_DECL OldVarDeclList
    | T_OLD_INST Instantiations
    | T_OLD_PARAMETERS OldProcParamList
    | T_OLD_INVARIANT OldInvariant
    | T_OLD_GUARD OldGuardList          { CALL(@2, @2, procGuard()); }
    | T_OLD_ASSIGN ExprList             { CALL(@2, @2, procUpdate()); }
    | T_PROPERTY PropertyList
    | T_EXPRESSION Expression
    | T_EXPRESSION_LIST ExprList
    | T_XTA_PROCESS ProcDecl
    | T_EXPONENTIALRATE ExpRate
    | T_MESSAGE MessExpr
    | T_UPDATE ExprList                 { CALL(@2, @2, procLscUpdate()); }
    | T_CONDITION Expression            { CALL(@2, @2, procCondition()); }
    | T_INSTANCELINE InstanceLineExpression
    ;

/* ---- Model text and system definition ---- */

XTA: Declarations System QueryList ;

System: SysDecl IODecl Progress GanttDecl ;

SysDecl:
      T_SYSTEM ProcessList ';'          { CALL(@1, @1, processListEnd()); }
    | T_SYSTEM error ';'                { CALL(@1, @1, processListEnd()); }
    ;

ProcessList:
      NonTypeId                         { CALL(@$, @$, process($1)); }
    | ProcessList ',' NonTypeId         { CALL(@3, @3, process($3)); }
    | ProcessList ProcLessThan NonTypeId { CALL(@3, @3, process($3)); }
    ;

ProcLessThan: T_LT                      { CALL(@$, @$, incProcPriority()); } ;

/* ---- Declaration lists ---- */

Declarations:
      %empty
    | Declarations FunctionDecl
    | Declarations VariableDecl
    | Declarations TypeDecl
    | Declarations ProcDecl
    | Declarations BeforeUpdateDecl
    | Declarations AfterUpdateDecl
    | Declarations Instantiation
    | Declarations PriorityDecl
    | Declarations DynamicDeclaration
    | error ';'
    ;

ProcLocalDeclList:
      %empty
    | ProcLocalDeclList FunctionDecl
    | ProcLocalDeclList VariableDecl
    | ProcLocalDeclList TypeDecl
    ;

BlockLocalDeclList:
      %empty
    | BlockLocalDeclList VariableDecl
    | BlockLocalDeclList TypeDecl
    ;

DynamicDeclaration:
      T_DYNAMIC NonTypeId OptionalParameterList { CALL(@1, @3, declDynamicTemplate($2)); } ';'
    ;

BeforeUpdateDecl: T_BEFORE '{' ExprList '}'  { CALL(@3, @3, beforeUpdate()); } ;
AfterUpdateDecl: T_AFTER '{' ExprList '}'    { CALL(@3, @3, afterUpdate()); } ;

/* ---- Instantiations ---- */

Instantiation:
      NonTypeId OptionalInstanceParameterList T_ASSIGNMENT NonTypeId '('
          { CALL(@1, @4, instantiationBegin($1, static_cast<uint32_t>($2), $4)); }
      ArgList ')' ';'
          { CALL(@$, @$, instantiationEnd($1, static_cast<uint32_t>($2), $4, static_cast<uint32_t>($7))); }
    ;

OptionalInstanceParameterList:
      %empty                            { $$ = 0; }
    | '(' ')'                           { $$ = 0; }
    | '(' ParameterList ')'             { $$ = $2; }
    ;

Instantiations:
      %empty
    | Instantiations Instantiation
    | error ';'
    ;

/* ---- Channel priorities ---- */

PriorityDecl:
      T_CHAN T_PRIORITY ChannelList ';'
    | T_CHAN T_PRIORITY error ';'
    ;

ChannelList:
      ChanElement                       { CALL(@$, @$, beginChanPriority()); }
    | ChannelList ',' ChanElement       { CALL(@$, @$, addChanPriority(',')); }
    | ChannelList T_LT ChanElement      { CALL(@$, @$, addChanPriority('<')); }
    ;

ChanElement:
      ChanExpression
    | T_DEFAULT                         { CALL(@$, @$, defaultChanPriority()); }
    ;

ChanExpression:
      NonTypeId                         { CALL(@$, @$, exprId($1)); }
    | ChanExpression '[' Expression ']' { CALL(@$, @$, exprArray()); }
    ;

/* ---- IO declarations, progress measures, gantt charts ---- */

IODecl:
      %empty
    | IODecl T_IO NonTypeId OptionalInstanceParameterList '{' SyncExprList '}'
          { CALL(@$, @$, declIO($3, static_cast<uint32_t>($4), static_cast<uint32_t>($6))); }
    ;

SyncExprList:
      IOSyncExpr                        { $$ = 1; }
    | SyncExprList ',' IOSyncExpr       { $$ = $1 + 1; }
    ;

IOSyncExpr:
      ChanExpression                    { CALL(@$, @$, exprSync(2)); }
    | ChanExpression T_EXCLAM           { CALL(@$, @$, exprSync(1)); }
    | ChanExpression error T_EXCLAM     { CALL(@1, @2, exprSync(1)); }
    | ChanExpression '?'                { CALL(@$, @$, exprSync(0)); }
    | ChanExpression error '?'          { CALL(@1, @2, exprSync(0)); }
    ;

Progress:
      %empty
    | T_PROGRESS '{' ProgressMeasureList '}'
    ;

ProgressMeasureList:
      %empty
    | ProgressMeasureList Expression ':' Expression ';'   { CALL(@2, @4, declProgress(true)); }
    | ProgressMeasureList Expression ';'                  { CALL(@2, @2, declProgress(false)); }
    ;

GanttDecl:
      %empty
    | T_GANTT '{' GanttDef '}'
    ;

GanttDef:
      %empty
    | GanttDef NonTypeId { CALL(@2, @2, ganttDeclStart($2)); } GanttArgs ':' GanttExprList ';'
          { CALL(@2, @6, ganttDeclEnd()); }
    ;

GanttArgs:
      %empty
    | '(' GanttDeclSelect ')'
    ;

GanttDeclSelect:
      Id ':' Type                       { CALL(@$, @$, ganttDeclSelect($1)); }
    | GanttDeclSelect ',' Id ':' Type   { CALL(@3, @5, ganttDeclSelect($3)); }
    ;

GanttExprList:
      GanttExpr
    | GanttExprList ',' GanttExpr
    ;

GanttExpr:
      Expression T_ARROW Expression     { CALL(@$, @$, ganttStart()); CALL(@$, @$, ganttEntryEnd()); }
    | T_FOR { CALL(@1, @1, ganttStart()); } '(' GanttEntrySelect ')' Expression T_ARROW Expression
          { CALL(@1, @7, ganttEntryEnd()); }
    ;

GanttEntrySelect:
      Id ':' Type                       { CALL(@$, @$, ganttEntrySelect($1)); }
    | GanttEntrySelect ',' Id ':' Type  { CALL(@3, @5, ganttEntrySelect($3)); }
    ;

/* ---- Variables, constants, typedefs and initialisers ---- */

VariableDecl: Type DeclIdList ';'       { CALL(@$, @$, typePop()); } ;

DeclIdList:
      DeclId
    | DeclIdList ',' DeclId
    ;

DeclId:
      Id { CALL(@1, @1, typeDuplicate()); } ArrayDecl VarInit
          { CALL(@$, @$, declVar($1, $4 != 0)); }
    ;

VarInit:
      %empty                            { $$ = 0; }
    | T_ASSIGNMENT Initializer          { $$ = 1; }
    ;

Initializer:
      Expression
    | '{' FieldInitList '}'             { CALL(@$, @$, declInitialieserList(static_cast<uint32_t>($2))); }
    ;

FieldInitList:
      FieldInit                         { $$ = 1; }
    | FieldInitList ',' FieldInit       { $$ = $1 + 1; }
    ;

FieldInit:
      Id ':' Initializer                { CALL(@$, @$, declFieldInit($1)); }
    | Initializer                       { CALL(@$, @$, declFieldInit("")); }
    ;

TypeDecl:
      T_TYPEDEF Type TypeIdList ';'     { CALL(@$, @$, typePop()); }
    | T_TYPEDEF error ';'
    ;

TypeIdList:
      TypeId
    | TypeIdList ',' TypeId
    ;

TypeId:
      Id { CALL(@1, @1, typeDuplicate()); } ArrayDecl  { CALL(@$, @$, declTypeDef($1)); }
    ;

/* ---- Array dimensions ---- */

ArrayDecl: ArrayDeclOpen ArrayDecl2     { closeDeclarator($1); } ;

ArrayDeclOpen: %empty                   { $$ = openDeclarator(); } ;

ArrayDecl2:
      %empty
    | '[' Expression ']' ArrayDecl2     { CALL(@1, @3, typeArrayOfSize(indexTypeCount())); }
    | '[' Type ']' { ++indexTypeCount(); } ArrayDecl2
          { CALL(@1, @3, typeArrayOfType(indexTypeCount())); --indexTypeCount(); }
    | '[' error ']' ArrayDecl2
    ;

/* ---- Types ---- */

Type:
      T_TYPENAME                        { CALL(@$, @$, typeName(0, $1)); }
    | TypePrefix T_TYPENAME             { CALL(@$, @$, typeName($1, $2)); }
    | T_STRUCT '{' FieldDeclList '}'    { CALL(@$, @$, typeStruct(0, static_cast<uint32_t>($3))); }
    | TypePrefix T_STRUCT '{' FieldDeclList '}'  { CALL(@$, @$, typeStruct($1, static_cast<uint32_t>($4))); }
    | T_STRUCT '{' error '}'            { CALL(@$, @$, typeStruct(0, 0)); }
    | TypePrefix T_STRUCT '{' error '}' { CALL(@$, @$, typeStruct(0, 0)); }
    | T_BOOL                            { CALL(@$, @$, typeBool(0)); }
    | TypePrefix T_BOOL                 { CALL(@$, @$, typeBool($1)); }
    | T_DOUBLE                          { CALL(@$, @$, typeDouble(0)); }
    | TypePrefix T_DOUBLE               { CALL(@$, @$, typeDouble($1)); }
    | T_INT                             { CALL(@$, @$, typeInt(0)); }
    | TypePrefix T_INT                  { CALL(@$, @$, typeInt($1)); }
    | T_INT '[' Expression ',' Expression ']'             { CALL(@$, @$, typeBoundedInt(0)); }
    | TypePrefix T_INT '[' Expression ',' Expression ']'  { CALL(@$, @$, typeBoundedInt($1)); }
    | T_CHAN                            { CALL(@$, @$, typeChannel(0)); }
    | TypePrefix T_CHAN                 { CALL(@$, @$, typeChannel($1)); }
    | T_CLOCK                           { CALL(@$, @$, typeClock(0)); }
    | T_HYBRID T_CLOCK                  { CALL(@1, @1, typeClock(16)); }
    | T_VOID                            { CALL(@$, @$, typeVoid()); }
    | T_SCALAR '[' Expression ']'       { CALL(@$, @$, typeScalar(0)); }
    | TypePrefix T_SCALAR '[' Expression ']'  { CALL(@$, @$, typeScalar($1)); }
    ;

TypePrefix:
      T_URGENT                          { $$ = 2; }
    | T_BROADCAST                       { $$ = 4; }
    | T_URGENT T_BROADCAST              { $$ = 6; }
    | T_CONST                           { $$ = 1; }
    | T_META                            { $$ = 8; }
    ;

FieldDeclList:
      FieldDecl                         { $$ = $1; }
    | FieldDeclList FieldDecl           { $$ = $1 + $2; }
    ;

FieldDecl: Type FieldDeclIdList ';'     { $$ = $2; CALL(@$, @$, typePop()); } ;

FieldDeclIdList:
      FieldDeclId                       { $$ = 1; }
    | FieldDeclIdList ',' FieldDeclId   { $$ = $1 + 1; }
    ;

FieldDeclId:
      Id { CALL(@1, @1, typeDuplicate()); } ArrayDecl  { CALL(@$, @$, structField($1)); }
    ;

/* ---- Functions and parameters ---- */

FunctionDecl:
      Type Id OptionalParameterList '{' { CALL(@1, @2, declFuncBegin($2)); }
      BlockLocalDeclList StatementList EndBlock
          { CALL(@8, @8, declFuncEnd()); }
    ;

EndBlock: '}' | error ;

OptionalParameterList:
      '(' ')'
    | '(' ParameterList ')'
    | '(' error ')'
    ;

ParameterList:
      Parameter                         { $$ = 1; }
    | ParameterList ',' Parameter       { $$ = $1 + 1; }
    ;

Parameter:
      Type '&' NonTypeId ArrayDecl      { CALL(@$, @$, declParameter($3, true)); }
    | Type NonTypeId ArrayDecl          { CALL(@$, @$, declParameter($2, false)); }
    ;

/* ---- Statements ---- */

Block:
      '{' { CALL(@1, @1, blockBegin()); } BlockLocalDeclList StatementList '}'
          { CALL(@2, @4, blockEnd()); }
    ;

StatementList:
      %empty
    | StatementList Statement
    | StatementList error ';'
    ;

Statement:
      MatchedStatement
    | UnmatchedStatement
    ;

IfCondition:
      T_IF '(' { CALL(@1, @2, ifBegin()); } ExprList ')'  { CALL(@3, @3, ifCondition()); }
    ;

IfConditionThenMatched:
      IfCondition MatchedStatement T_ELSE  { CALL(@$, @$, ifThen()); }
    ;

MatchedStatement:
      IfConditionThenMatched MatchedStatement  { CALL(@$, @$, ifThenElse(true)); }
    | OtherStatement
    ;

UnmatchedStatement:
      IfCondition Statement             { CALL(@2, @2, ifThen()); CALL(@$, @$, ifThenElse(false)); }
    | IfConditionThenMatched UnmatchedStatement  { CALL(@$, @$, ifThenElse(true)); }
    ;

OtherStatement:
      Block
    | ';'                               { CALL(@$, @$, emptyStatement()); }
    | Expression ';'                    { CALL(@$, @$, exprStatement()); }
    | ForStatement
    | WhileStatement
    | T_RETURN Expression ';'           { CALL(@$, @$, returnStatement(true)); }
    | T_RETURN ';'                      { CALL(@$, @$, returnStatement(false)); }
    | T_ASSERT Expression ';'           { CALL(@1, @2, assertStatement()); }
    ;

ForStatement:
      T_FOR '(' ExprList ';' ExprList ';' ExprList ')' { CALL(@1, @8, forBegin()); } Statement
          { CALL(@9, @9, forEnd()); }
    | T_FOR '(' Id ':' Type ')' { CALL(@1, @6, iterationBegin($3)); } Statement
          { CALL(@7, @7, iterationEnd($3)); }
    | T_FOR '(' error ')' Statement
    ;

WhileStatement:
      T_WHILE '(' { CALL(@1, @2, whileBegin()); } ExprList ')' Statement
          { CALL(@3, @4, whileEnd()); }
    | T_WHILE '(' error ')' Statement
    | T_DO { CALL(@1, @1, doWhileBegin()); } Statement T_WHILE '(' ExprList ')' ';'
          { CALL(@2, @7, doWhileEnd()); }
    ;

/* ---- Names ---- */

NonTypeId:
      T_ID                              { $$ = $1; }
    | 'A'                               { $$ = "A"; }
    | 'U'                               { $$ = "U"; }
    | 'W'                               { $$ = "W"; }
    | 'R'                               { $$ = "R"; }
    | 'E'                               { $$ = "E"; }
    | T_SUP                             { $$ = "sup"; }
    | T_INF                             { $$ = "inf"; }
    ;

Id:
      NonTypeId                         { $$ = $1; }
    | T_TYPENAME                        { $$ = $1; }
    ;

/* ---- Query formulas ---- */

PropertyList: PropertyList2 Property ;

PropertyList2:
      %empty
    | PropertyList2 Property '\n'
    ;

Property:
      %empty
    | PropertyExpr
    | SupPrefix NonEmptyExpressionList
          { CALL(@$, @$, exprNary(151, static_cast<uint32_t>($2))); CALL(@$, @$, exprBinary(139)); CALL(@$, @$, property()); }
    | InfPrefix NonEmptyExpressionList
          { CALL(@$, @$, exprNary(151, static_cast<uint32_t>($2))); CALL(@$, @$, exprBinary(140)); CALL(@$, @$, property()); }
    ;

SupPrefix:
      T_SUP ':'                         { CALL(@$, @$, exprTrue()); }
    | T_SUP '{' Expression '}' ':'
    ;

InfPrefix:
      T_INF ':'                         { CALL(@$, @$, exprTrue()); }
    | T_INF '{' Expression '}' ':'
    ;

PropertyExpr:
      SubProperty                       { CALL(@$, @$, property()); }
    | T_AG_MULT Expression %prec REACH_RIGHT  { CALL(@$, @$, exprUnary(113)); CALL(@$, @$, property()); }
    | T_EF_MULT Expression %prec REACH_RIGHT  { CALL(@$, @$, exprUnary(114)); CALL(@$, @$, property()); }
    | T_PMAX Expression %prec REACH_RIGHT     { CALL(@$, @$, exprUnary(116)); CALL(@$, @$, property()); }
    | T_SCENARIO ':' NonTypeId
          { CALL(@$, @$, scenario($3)); CALL(@$, @$, exprScenario($3)); CALL(@$, @$, property()); }
    | T_PROBA SMCBounds '(' PathType Expression ')' CmpGLE T_FLOATING
          { CALL(@$, @$, exprProbaQualitative($4, $7, $8)); CALL(@$, @$, property()); }
    | T_PROBA SMCBounds '(' PathType Expression ')'
          { CALL(@6, @6, exprTrue()); CALL(@$, @$, exprProbaQuantitative($4)); CALL(@$, @$, property()); }
      /* 111, the code of until: the builder puts the goal, the right operand, first. */
    | T_PROBA SMCBounds '(' Expression 'U' Expression ')'
          { CALL(@$, @$, exprProbaQuantitative(111)); CALL(@$, @$, property()); }
    | T_PROBA SMCBounds '(' PathType Expression ')' T_GEQ T_PROBA SMCBounds '(' PathType Expression ')'
          { CALL(@$, @$, exprProbaCompare($4, $11)); CALL(@$, @$, property()); }
    | T_SIMULATE SMCBounds '{' NonEmptyExpressionList '}'
          { CALL(@$, @$, exprSimulate($4, false, 0)); CALL(@$, @$, property()); }
    | T_SIMULATE SMCBounds '{' NonEmptyExpressionList '}' ':' Expression
          { CALL(@$, @$, exprSimulate($4, true, 0)); CALL(@$, @$, property()); }
    | T_SIMULATE SMCBounds '{' NonEmptyExpressionList '}' ':' T_NAT ':' Expression
          { CALL(@$, @$, exprSimulate($4, true, $7)); CALL(@$, @$, property()); }
    | 'E' SMCBounds '(' Id ':' Expression ')'
          { CALL(@$, @$, exprProbaExpected($4)); CALL(@$, @$, property()); }
    | T_PROBA Expression %prec REACH_RIGHT
          { CALL(@$, @$, exprMitlFormula()); CALL(@$, @$, property()); }
    ;

SubProperty:
      T_AF Expression %prec REACH_RIGHT { CALL(@$, @$, exprUnary(108)); }
    | T_AG '(' Expression BoolOrKWAnd T_AF Expression ')'
          { CALL(@5, @6, exprUnary(108)); CALL(@3, @6, exprBinary(10)); CALL(@$, @$, exprUnary(109)); }
    | T_AG Expression %prec REACH_RIGHT { CALL(@$, @$, exprUnary(109)); }
    | T_EF Expression %prec REACH_RIGHT { CALL(@$, @$, exprUnary(106)); }
    | T_EG Expression %prec REACH_RIGHT { CALL(@$, @$, exprUnary(107)); }
    | Expression T_LEADSTO Expression %prec REACH_RIGHT  { CALL(@$, @$, exprBinary(110)); }
    | 'A' '[' Expression 'U' Expression ']'  { CALL(@$, @$, exprBinary(111)); }
    | 'A' '[' Expression 'W' Expression ']'  { CALL(@$, @$, exprBinary(112)); }
    ;

BoolOrKWAnd: T_KW_AND | T_BOOL_AND ;

SMCBounds:
      '[' BoundType ']'                 { CALL(@1, @1, exprNar(-1)); }
    | '[' BoundType ';' T_NAT ']'       { CALL(@1, @3, exprNar($4)); }
    ;

BoundType:
      T_HASH T_LEQ { CALL(@1, @2, exprNar(0)); } Expression
    | T_LEQ { CALL(@1, @1, exprNar(1)); } Expression
    | Expression T_LEQ Expression
    ;

CmpGLE:
      T_GEQ                             { $$ = 21; }
    | T_LEQ                             { $$ = 18; }
    ;

PathType:
      T_BOX                             { $$ = 125; }
    | T_DIAMOND                         { $$ = 126; }
    ;

NonEmptyExpressionList:
      Expression                        { $$ = 1; }
    | NonEmptyExpressionList ',' Expression  { $$ = $1 + 1; }
    ;

/* ---- Expressions ---- */

Expression:
      T_FALSE                           { CALL(@$, @$, exprFalse()); }
    | T_TRUE                            { CALL(@$, @$, exprTrue()); }
    | T_NAT                             { CALL(@$, @$, exprNar($1)); }
    | T_MINUS T_POS_NEG_MAX             { CALL(@$, @$, exprNar(INT32_MIN)); }
    | T_FLOATING                        { CALL(@$, @$, exprDouble($1)); }
    | NonTypeId                         { CALL(@$, @$, exprId($1)); }
    | BuiltinFunction1 '(' Expression ')'  { CALL(@$, @$, exprBuiltinFunction1($1)); }
    | BuiltinFunction2 '(' Expression ',' Expression ')'  { CALL(@$, @$, exprBuiltinFunction2($1)); }
    | BuiltinFunction3 '(' Expression ',' Expression ',' Expression ')'
          { CALL(@$, @$, exprBuiltinFunction3($1)); }
    | Expression '(' CallBegin ArgList ')'   { CALL(@$, @$, exprCallEnd(static_cast<uint32_t>($4))); }
    | Expression '(' CallBegin error ')'     { CALL(@$, @$, exprCallEnd(0)); }
    | Expression '[' Expression ']'     { CALL(@$, @$, exprArray()); }
    | Expression '[' error ']'          { CALL(@$, @$, exprFalse()); }
    | '(' Expression ')'
    | '(' error ')'                     { CALL(@$, @$, exprFalse()); }
    | Expression T_INCREMENT            { CALL(@$, @$, exprPostIncrement()); }
    | T_INCREMENT Expression %prec PREFIX  { CALL(@$, @$, exprPreIncrement()); }
    | Expression T_DECREMENT            { CALL(@$, @$, exprPostDecrement()); }
    | T_DECREMENT Expression %prec PREFIX  { CALL(@$, @$, exprPreDecrement()); }
    | UnaryOp Expression %prec PREFIX   { CALL(@$, @$, exprUnary($1)); }
    | Expression T_LT Expression        { CALL(@$, @$, exprBinary(17)); }
    | Expression T_LEQ Expression       { CALL(@$, @$, exprBinary(18)); }
    | Expression T_EQ Expression        { CALL(@$, @$, exprBinary(19)); }
    | Expression T_NEQ Expression       { CALL(@$, @$, exprBinary(20)); }
    | Expression T_GT Expression        { CALL(@$, @$, exprBinary(22)); }
    | Expression T_GEQ Expression       { CALL(@$, @$, exprBinary(21)); }
    | Expression T_PLUS Expression      { CALL(@$, @$, exprBinary(0)); }
    | Expression T_MINUS Expression     { CALL(@$, @$, exprBinary(1)); }
    | Expression T_MULT Expression      { CALL(@$, @$, exprBinary(2)); }
    | Expression T_DIV Expression       { CALL(@$, @$, exprBinary(3)); }
    | Expression T_MOD Expression       { CALL(@$, @$, exprBinary(4)); }
    | Expression '&' Expression         { CALL(@$, @$, exprBinary(5)); }
    | Expression T_OR Expression        { CALL(@$, @$, exprBinary(6)); }
    | Expression T_XOR Expression       { CALL(@$, @$, exprBinary(7)); }
    | Expression T_LSHIFT Expression    { CALL(@$, @$, exprBinary(8)); }
    | Expression T_RSHIFT Expression    { CALL(@$, @$, exprBinary(9)); }
    | Expression T_BOOL_AND Expression  { CALL(@$, @$, exprBinary(10)); }
    | Expression T_BOOL_OR Expression   { CALL(@$, @$, exprBinary(11)); }
    | Expression T_KW_AND Expression    { CALL(@$, @$, exprBinary(10)); }
    | Expression T_KW_OR Expression     { CALL(@$, @$, exprBinary(11)); }
    | Expression T_KW_XOR Expression    { CALL(@$, @$, exprBinary(12)); }
    | Expression T_KW_IMPLY { CALL(@1, @1, exprUnary(30)); } Expression
          { CALL(@3, @3, exprBinary(11)); }
    | Expression T_MIN Expression       { CALL(@$, @$, exprBinary(13)); }
    | Expression T_MAX Expression       { CALL(@$, @$, exprBinary(14)); }
    | Expression '?' Expression ':' Expression  { CALL(@$, @$, exprInlineIf()); }
    | Expression '.' NonTypeId          { CALL(@$, @$, exprDot($3)); }
    | Expression '\''                   { CALL(@$, @$, exprUnary(15)); }
    | T_DEADLOCK                        { CALL(@$, @$, exprDeadlock()); }
    | T_SUM '(' Id ':' Type ')' { CALL(@1, @6, exprSumBegin($3)); } Expression %prec REACH_RIGHT
          { CALL(@$, @$, exprSumEnd($3)); }
    | T_FORALL '(' Id ':' Type ')' { CALL(@1, @6, exprForAllBegin($3)); } Expression %prec REACH_RIGHT
          { CALL(@$, @$, exprForAllEnd($3)); }
    | T_EXISTS '(' Id ':' Type ')' { CALL(@1, @6, exprExistsBegin($3)); } Expression %prec REACH_RIGHT
          { CALL(@$, @$, exprExistsEnd($3)); }
    | DynamicExpression
    | MITLExpression
    | Assignment
    ;

CallBegin: %empty                       { CALL(@-1, @0, exprCallBegin()); } ;

ExprList:
      Expression
    | ExprList ',' Expression           { CALL(@$, @$, exprComma()); }
    ;

ArgList:
      %empty                            { $$ = 0; }
    | Expression                        { $$ = 1; }
    | ArgList ',' Expression            { $$ = $1 + 1; }
    ;

DynamicExpression:
      T_SPAWN NonTypeId { CALL(@1, @2, exprId($2)); } '(' ArgList ')'
          { CALL(@$, @$, exprSpawn($5)); }
    | T_EXIT '(' ')'                    { CALL(@$, @$, exprExit()); }
    | T_NUMOF '(' NonTypeId ')'         { CALL(@3, @3, exprId($3)); CALL(@$, @$, exprNumOf()); }
    | T_FORALL '(' Id ':' NonTypeId
          { CALL(@1, @5, exprId($5)); CALL(@1, @5, exprForAllDynamicBegin($3, $5)); }
      ')' '(' Expression ')'
          { CALL(@1, @8, exprForAllDynamicEnd($3)); }
    | T_EXISTS '(' Id ':' NonTypeId
          { CALL(@1, @5, exprId($5)); CALL(@1, @5, exprExistsAllDynamicBegin($3, $5)); }
      ')' '(' Expression ')'
          { CALL(@1, @8, exprExistsAllDynamicEnd($3)); }
    | T_SUM '(' Id ':' NonTypeId
          { CALL(@1, @5, exprId($5)); CALL(@1, @5, exprSumDynamicBegin($3, $5)); }
      ')' Expression %prec ONE_OPERAND
          { CALL(@$, @$, exprSumDynamicEnd($3)); }
    | T_FOREACH '(' Id ':' NonTypeId
          { CALL(@1, @5, exprId($5)); CALL(@1, @5, exprForeachDynamicBegin($3, $5)); }
      ')' Expression %prec ONE_OPERAND
          { CALL(@$, @$, exprForeachDynamicEnd($3)); }
    ;

Assignment:
      Expression AssignOp Expression %prec T_ASSIGNMENT  { CALL(@$, @$, exprAssignment($2)); }
    ;

AssignOp:
      T_ASSIGNMENT                      { $$ = 95; }
    | T_ASSPLUS                         { $$ = 96; }
    | T_ASSMINUS                        { $$ = 97; }
    | T_ASSDIV                          { $$ = 98; }
    | T_ASSMOD                          { $$ = 99; }
    | T_ASSMULT                         { $$ = 100; }
    | T_ASSAND                          { $$ = 101; }
    | T_ASSOR                           { $$ = 102; }
    | T_ASSXOR                          { $$ = 103; }
    | T_ASSLSHIFT                       { $$ = 104; }
    | T_ASSRSHIFT                       { $$ = 105; }
    ;

UnaryOp:
      T_MINUS                           { $$ = 1; }
    | T_PLUS                            { $$ = 0; }
    | T_EXCLAM                          { $$ = 30; }
    | T_KW_NOT                          { $$ = 30; }
    ;

BuiltinFunction1:
      T_ABS { $$ = 34; } | T_FABS { $$ = 35; } | T_EXP { $$ = 41; } | T_EXP2 { $$ = 42; }
    | T_EXPM1 { $$ = 43; } | T_LN { $$ = 44; } | T_LOG { $$ = 45; } | T_LOG10 { $$ = 46; }
    | T_LOG2 { $$ = 47; } | T_LOG1P { $$ = 48; } | T_SQRT { $$ = 50; } | T_CBRT { $$ = 51; }
    | T_SIN { $$ = 53; } | T_COS { $$ = 54; } | T_TAN { $$ = 55; } | T_ASIN { $$ = 56; }
    | T_ACOS { $$ = 57; } | T_ATAN { $$ = 58; } | T_SINH { $$ = 60; } | T_COSH { $$ = 61; }
    | T_TANH { $$ = 62; } | T_ASINH { $$ = 63; } | T_ACOSH { $$ = 64; } | T_ATANH { $$ = 65; }
    | T_ERF { $$ = 66; } | T_ERFC { $$ = 67; } | T_TGAMMA { $$ = 68; } | T_LGAMMA { $$ = 69; }
    | T_CEIL { $$ = 70; } | T_FLOOR { $$ = 71; } | T_TRUNC { $$ = 72; } | T_ROUND { $$ = 73; }
    | T_FINT { $$ = 74; } | T_ILOGB { $$ = 76; } | T_LOGB { $$ = 77; } | T_FPCLASSIFY { $$ = 80; }
    | T_ISFINITE { $$ = 81; } | T_ISINF { $$ = 82; } | T_ISNAN { $$ = 83; } | T_ISNORMAL { $$ = 84; }
    | T_SIGNBIT { $$ = 85; } | T_ISUNORDERED { $$ = 86; } | T_RANDOM { $$ = 87; }
    | T_RANDOM_POISSON { $$ = 92; }
    ;

BuiltinFunction2:
      T_FMOD { $$ = 36; } | T_FMAX { $$ = 38; } | T_FMIN { $$ = 39; } | T_FDIM { $$ = 40; }
    | T_POW { $$ = 49; } | T_HYPOT { $$ = 52; } | T_ATAN2 { $$ = 59; } | T_LDEXP { $$ = 75; }
    | T_NEXTAFTER { $$ = 78; } | T_COPYSIGN { $$ = 79; } | T_RANDOM_ARCSINE { $$ = 88; }
    | T_RANDOM_BETA { $$ = 89; } | T_RANDOM_GAMMA { $$ = 90; } | T_RANDOM_NORMAL { $$ = 91; }
    | T_RANDOM_WEIBULL { $$ = 93; }
    ;

BuiltinFunction3:
      T_FMA { $$ = 37; } | T_RANDOM_TRI { $$ = 94; }
    ;

MITLExpression:
      '(' Expression 'U' '[' T_NAT ',' T_NAT ']' Expression ')'  { CALL(@$, @$, exprMitlUntil($5, $7)); }
    | '(' Expression 'R' '[' T_NAT ',' T_NAT ']' Expression ')'  { CALL(@$, @$, exprMitlRelease($5, $7)); }
    | '(' T_MITL_NEXT Expression ')'    { CALL(@$, @$, exprMitlNext()); }
    | '(' T_DIAMOND '[' T_NAT ',' T_NAT ']' Expression ')'  { CALL(@1, @4, exprMitlEventually($4, $6)); }
    | '(' T_BOX '[' T_NAT ',' T_NAT ']' Expression ')'      { CALL(@1, @4, exprMitlAlways($4, $6)); }
    ;

/* ---- Templates written as text ---- */

ProcDecl:
      T_PROCESS Id OptionalParameterList '{' { CALL(@1, @4, procBegin($2, true, "", "")); } ProcBody '}'
          { CALL(@6, @7, procEnd()); }
    ;

ProcBody:
      ProcLocalDeclList States LocFlags Init Transitions
    | ProcLocalDeclList States Branchpoints LocFlags Init Transitions
    | %empty
    ;

States:
      T_STATE StateDeclList ';'
    | T_STATE error ';'
    ;

StateDeclList:
      StateDecl
    | StateDeclList ',' StateDecl
    ;

StateDecl:
      NonTypeId                         { CALL(@$, @$, procState($1, false, false)); }
    | NonTypeId '{' ';' ExpRate '}'     { CALL(@$, @$, procState($1, false, true)); }
    | NonTypeId '{' Expression '}'      { CALL(@$, @$, procState($1, true, false)); }
    | NonTypeId '{' Expression ';' ExpRate '}'  { CALL(@$, @$, procState($1, true, true)); }
    | NonTypeId '{' error '}'           { CALL(@$, @$, procState($1, false, false)); }
    ;

ExpRate:
      Expression
    | Expression ':' Expression         { CALL(@$, @$, exprBinary(16)); }
    ;

Branchpoints:
      T_BRANCHPOINT BranchpointDeclList ';'
    | T_BRANCHPOINT error ';'
    ;

BranchpointDeclList:
      BranchpointDecl
    | BranchpointDeclList ',' BranchpointDecl
    ;

BranchpointDecl: NonTypeId              { CALL(@$, @$, procBranchpoint($1)); } ;

LocFlags:
      %empty
    | LocFlags Commit
    | LocFlags Urgent
    ;

Commit:
      T_COMMIT CStateList ';'
    | T_COMMIT error ';'
    ;

Urgent:
      T_URGENT UStateList ';'
    | T_URGENT error ';'
    ;

CStateList:
      NonTypeId                         { CALL(@$, @$, procStateCommit($1)); }
    | CStateList ',' NonTypeId          { CALL(@$, @$, procStateCommit($3)); }
    ;

UStateList:
      NonTypeId                         { CALL(@$, @$, procStateUrgent($1)); }
    | UStateList ',' NonTypeId          { CALL(@$, @$, procStateUrgent($3)); }
    ;

Init:
      T_INIT NonTypeId ';'              { CALL(@$, @$, procStateInit($2)); }
    | error ';'
    ;

Transitions:
      %empty
    | T_TRANS TransitionList ';'
    | T_TRANS error ';'
    ;

TransitionList:
      Transition
    | TransitionList ',' TransitionOpt
    ;

Transition:
      NonTypeId T_ARROW NonTypeId '{' { CALL(@1, @3, procEdgeBegin($1, $3, true, "")); }
      Select Guard Sync Assign Probability '}'
          { setLastSource($1); CALL(@1, @9, procEdgeEnd($1, $3)); }
    | NonTypeId T_UNCONTROL_ARROW NonTypeId '{' { CALL(@1, @3, procEdgeBegin($1, $3, false, "")); }
      Select Guard Sync Assign Probability '}'
          { setLastSource($1); CALL(@1, @9, procEdgeEnd($1, $3)); }
    ;

TransitionOpt:
      T_ARROW NonTypeId '{' { CALL(@1, @2, procEdgeBegin(lastSource(), $2, true, "")); }
      Select Guard Sync Assign '}'
          { CALL(@1, @7, procEdgeEnd(lastSource(), $2)); }
    | T_UNCONTROL_ARROW NonTypeId '{' { CALL(@1, @2, procEdgeBegin(lastSource(), $2, false, "")); }
      Select Guard Sync Assign '}'
          { CALL(@1, @7, procEdgeEnd(lastSource(), $2)); }
    | Transition
    ;

Select:
      %empty
    | T_SELECT SelectList ';'
    ;

SelectList:
      Id ':' Type                       { CALL(@$, @$, procSelect($1)); }
    | SelectList ',' Id ':' Type        { CALL(@3, @5, procSelect($3)); }
    ;

Guard:
      %empty
    | T_GUARD Expression ';'            { CALL(@2, @2, procGuard()); }
    | T_GUARD Expression error ';'      { CALL(@2, @3, procGuard()); }
    | T_GUARD error ';'
    ;

Sync:
      %empty
    | T_SYNC SyncExpr ';'
    | T_SYNC error ';'
    ;

SyncExpr:
      Expression                        { CALL(@$, @$, procSync(2)); }
    | Expression T_EXCLAM               { CALL(@$, @$, procSync(1)); }
    | Expression error T_EXCLAM         { CALL(@1, @2, procSync(1)); }
    | Expression '?'                    { CALL(@$, @$, procSync(0)); }
    | Expression error '?'              { CALL(@1, @2, procSync(0)); }
    ;

Assign:
      %empty
    | T_ASSIGN ExprList ';'             { CALL(@2, @2, procUpdate()); }
    | T_ASSIGN error ';'
    ;

Probability:
      %empty
    | T_PROBABILITY Expression ';'      { CALL(@2, @2, procProb()); }
    | T_PROBABILITY error ';'
    ;

/* ---- Scenario-chart fragments ---- */

InstanceLineExpression:
      NonTypeId                         { CALL(@$, @$, instanceName($1, false)); }
    | NonTypeId '(' { CALL(@1, @1, instanceNameBegin($1)); } ArgList ')'
          { CALL(@$, @$, instancNameEnd($1, static_cast<uint32_t>($4))); }
    ;

MessExpr:
      Expression                        { CALL(@$, @$, procMessage(0)); }
    | Expression error                  { CALL(@1, @1, procMessage(0)); }
    ;

/* ---- Query list of a model text ---- */

QueryList:
      %empty
    | QueryList Query
    ;

Query:
      T_QUERY '{' Property '}'
    | T_QUERY '{' error '}'
    ;

/* ---- The old syntax ---- */

OldXTA: OldDeclaration Instantiations System ;

OldDeclaration:
      %empty
    | OldDeclaration OldVarDecl
    | OldDeclaration OldProcDecl
    ;

OldVarDecl:
      VariableDecl
    | T_OLDCONST { CALL(@1, @1, typeInt(1)); } OldConstDeclIdList ';'  { CALL(@1, @3, typePop()); }
    | T_OLDCONST error ';'
    ;

OldConstDeclIdList:
      OldConstDeclId
    | OldConstDeclIdList ',' OldConstDeclId
    ;

OldConstDeclId:
      NonTypeId { CALL(@1, @1, typeDuplicate()); } ArrayDecl Initializer  { CALL(@$, @$, declVar($1, true)); }
    ;

OldProcDecl:
      T_PROCESS Id OldProcParams '{' { CALL(@1, @4, procBegin($2, true, "", "")); } OldProcBody '}'
          { CALL(@5, @6, procEnd()); }
    | T_PROCESS Id OldProcParams error '{' { CALL(@1, @5, procBegin($2, true, "", "")); } OldProcBody '}'
          { CALL(@6, @7, procEnd()); }
    | T_PROCESS Id error '{' { CALL(@1, @4, procBegin($2, true, "", "")); } OldProcBody '}'
          { CALL(@5, @6, procEnd()); }
    | T_PROCESS error '{' { CALL(@1, @3, procBegin("_", true, "", "")); } OldProcBody '}'
          { CALL(@4, @5, procEnd()); }
    | T_PROCESS Id '{' { CALL(@1, @3, procBegin($2, true, "", "")); } OldProcBody '}'
          { CALL(@4, @5, procEnd()); }
    ;

OldProcParams:
      '(' ')'
    | '(' OldProcParamList ')'
    | '(' error ')'
    ;

OldProcParamList:
      OldProcParam                      { CALL(@$, @$, typePop()); }
    | OldProcConstParam
    | OldProcParamList ';' OldProcParam { CALL(@$, @$, typePop()); }
    | OldProcParamList ';' OldProcConstParam
    ;

OldProcParam:
      Type { CALL(@1, @1, typeDuplicate()); } NonTypeId ArrayDecl
          { CALL(@$, @$, declParameter($3, true)); }
    | OldProcParam { CALL(@1, @1, typeDuplicate()); } ',' NonTypeId ArrayDecl
          { CALL(@$, @$, declParameter($4, true)); }
    ;

OldProcConstParam:
      T_OLDCONST { CALL(@1, @1, typeInt(1)); } NonTypeId ArrayDecl
          { CALL(@3, @4, declParameter($3, false)); }
    | OldProcConstParam ',' { CALL(@1, @1, typeInt(1)); } NonTypeId ArrayDecl
          { CALL(@4, @5, declParameter($4, false)); }
    ;

OldProcBody: OldVarDeclList OldStates LocFlags Init OldTransitions ;

OldVarDeclList:
      %empty
    | OldVarDeclList OldVarDecl
    ;

OldStates:
      T_STATE OldStateDeclList ';'
    | error ';'
    ;

OldStateDeclList:
      OldStateDecl
    | OldStateDeclList ',' OldStateDecl
    ;

OldStateDecl:
      NonTypeId                         { CALL(@$, @$, procState($1, false, false)); }
    | NonTypeId '{' OldInvariant '}'    { CALL(@$, @$, procState($1, true, false)); }
    ;

OldInvariant:
      Expression
    | Expression error ','
    | OldInvariant ',' Expression       { CALL(@$, @$, exprBinary(10)); }
    ;

OldTransitions:
      %empty
    | T_TRANS OldTransitionList ';'
    | T_TRANS error ';'
    ;

OldTransitionList:
      OldTransition
    | OldTransitionList ',' OldTransitionOpt
    ;

OldTransition:
      NonTypeId T_ARROW NonTypeId '{' { CALL(@1, @3, procEdgeBegin($1, $3, true, "")); }
      OldGuard Sync Assign '}'
          { setLastSource($1); CALL(@1, @8, procEdgeEnd($1, $3)); }
    ;

OldTransitionOpt:
      T_ARROW NonTypeId '{' { CALL(@1, @2, procEdgeBegin(lastSource(), $2, true, "")); }
      OldGuard Sync Assign '}'
          { CALL(@1, @7, procEdgeEnd(lastSource(), $2)); }
    | OldTransition
    ;

OldGuard:
      %empty
    | T_GUARD OldGuardList ';'          { CALL(@2, @2, procGuard()); }
    | T_GUARD OldGuardList error ';'    { CALL(@2, @3, procGuard()); }
    ;

OldGuardList:
      Expression
    | OldGuardList ',' Expression       { CALL(@$, @$, exprBinary(10)); }
    ;

%%

static int yylex()
{
    int token = Mavo::nextToken();
    Mavo::ParseState& s = Mavo::parseState();
    yylval = s.value;
    yylloc.start = s.tokenStart;
    yylloc.end = s.tokenEnd;
    return token;
}

static void yyerror(const char* message)
{
    Mavo::ParseState& s = Mavo::parseState();
    s.builder->markRange(s.tokenStart, s.tokenEnd);
    s.builder->handleError("%s", message);
}

// Symbol name as syntax errors show it: the grammar's name, without the double quotes
// of the end-of-file symbol.
static std::string symbolName(yysymbol_kind_t symbol)
{
    std::string_view name = yysymbol_name(symbol);
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    return std::string(name);
}

// The unexpected token and up to four expected ones, filled into the message key.
static int yyreport_syntax_error(const yypcontext_t* context)
{
    static const char* const formats[] = {
        "syntax error",
        "syntax error, unexpected %s",
        "syntax error, unexpected %s, expecting %s",
        "syntax error, unexpected %s, expecting %s or %s",
        "syntax error, unexpected %s, expecting %s or %s or %s",
        "syntax error, unexpected %s, expecting %s or %s or %s or %s",
    };
    constexpr int maxExpected = 4;
    yysymbol_kind_t symbols[1 + maxExpected];
    int count = 0;
    yysymbol_kind_t lookahead = yypcontext_token(context);
    if (lookahead != YYSYMBOL_YYEMPTY) {
        symbols[count++] = lookahead;
        int expected = yypcontext_expected_tokens(context, symbols + 1, maxExpected);
        if (expected < 0) return expected;
        count += expected;
    }
    std::string message;
    const char* key = syntaxMessageKey(formats[count]);
    int next = 0;
    for (const char* c = key; *c != '\0'; ++c) {
        if (c[0] == '%' && c[1] == 's' && next < count) {
            message += symbolName(symbols[next++]);
            ++c;
        } else {
            message += *c;
        }
    }
    yyerror(message.c_str());
    return 0;
}

namespace Mavo {

int runParser()
{
    ParseState& s = parseState();
    // An empty rule at the very start takes the empty range after the last lexeme.
    yylloc.start = yylloc.end = s.tokenEnd;
    return yyparse();
}

const char* tokenName(int token)
{
    if (token == 0) return "end of file";
    return yysymbol_name(YYTRANSLATE(token));
}

} // namespace Mavo
