// MITL formulas of statistical queries, node by node into the runtime formula objects.
// Sub-formulas are compiled left before right: the atoms' code lies in that order.

#include <climits>

#include "base/Exceptions.h"
#include "compiler/Compiler.h"
#include "runtime/MitlExpr.h"
#include "runtime/System.h"
#include "runtime/Variable.h"

using namespace Mavo;

// Every node, inner ones included, passes through here, so each compiled formula carries the
// source range of its own expression.
MitlRef Compiler::compileMitlFormula(const expression_t& e)
{
    MitlRef result = compileMitl(e);
    result->range = e.sourceRange();
    return result;
}

// Until and Release read their operands as e[0] for the left formula, e[3] for the right one, and
// e[1] and e[2] for the time bounds. The bounds must evaluate to constants and are widened to
// double.
MitlRef Compiler::compileMitl(const expression_t& e)
{
    switch (e.kind()) {
    case MITL_RELEASE:
    case MITL_UNTIL: {
        const MitlRef left = compileMitlFormula(e[0]);
        const MitlRef right = compileMitlFormula(e[3]);
        const auto lower = static_cast<double>(evaluateConstant(e[1]));
        const auto upper = static_cast<double>(evaluateConstant(e[2]));
        if (e.kind() == MITL_UNTIL) {
            return MitlRef(new MitlUntil(left, right, lower, upper));
        }
        return MitlRef(new MitlRelease(left, right, lower, upper));
    }
    case MITL_CONJ:
    case MITL_DISJ: {
        const MitlRef left = compileMitlFormula(e[0]);
        const MitlRef right = compileMitlFormula(e[1]);
        if (e.kind() == MITL_CONJ) {
            return MitlRef(new MitlConj(left, right));
        }
        return MitlRef(new MitlDisj(left, right));
    }
    case MITL_NEXT:
        return MitlRef(new MitlNext(compileMitlFormula(e[0])));
    case MITL_ATOM:
        return MitlRef(new MitlAtom(compilePredicate(e[0], ExpressionRef()), e[0]));
    case MITL_EXISTS:
    case MITL_FORALL: {
        const bool exists = e.kind() == MITL_EXISTS;
        // The quantified variable ranges from -1 to INT_MAX: a state variable for EXISTS and a
        // system meta variable for FORALL. The template is found by the name that e[1] designates,
        // and a missing one is a Bug.
        Variable* variable = exists ? static_cast<Variable*>(system->addStateVariable("EXISTS", -1, INT_MAX, -1, true))
                                    : static_cast<Variable*>(system->addSystemMetaVariable("FORALL", -1, INT_MAX, -1, true));
        template_rec_t* t = document->findDynamicTemplate(e[1].designatedSymbol().name());
        if (t == nullptr) {
            throw Bug("temp should not be nullptr at this time");
        }
        // The binding stays: the checker evaluates the atoms long after this.
        const std::string name = e[0].designatedSymbol().name();
        // The variable is registered before the body is compiled, so atoms naming it find both it
        // and its template.
        dynamicLoopVariables[name] = variable;
        dynamicLoopTemplates[name] = t;
        const MitlRef body = compileMitlFormula(e[2]);
        if (exists) {
            return MitlRef(new MitlExists(base::ObjectRef<Variable>(variable), body, t->dynamicIndex));
        }
        return MitlRef(new MitlForall(base::ObjectRef<Variable>(variable), body, t->dynamicIndex));
    }
    default:
        throw Bug("Not an MITL formula");
    }
}
