/*
 * Reads a model from XML or model-language text (from a buffer or a file), or one expression, into
 * a document the caller owns, using a builder over that document. The type checker runs only when
 * building recorded no error. Each entry point first takes a DocumentPositions over the document's
 * positions and keeps it for the whole call. XML loads return -1 only when the reader cannot
 * start. Text loads return 1 or 0 from the document's final error state. parseExpression returns
 * the last expression built.
 */
#include "frontend/ModelLoader.h"

#include "frontend/ExpressionBuilder.h"
#include "frontend/SystemBuilder.h"
#include "frontend/TypeChecker.h"
#include "frontend/XmlModelReader.h"
#include "frontend/parser/ParseState.h"
#include "frontend/parser/Parser.h"

namespace Mavo {

namespace {

// Type checking only makes sense on a model that was built without errors.
void checkTypes(TimedAutomataSystem& document)
{
    if (!document.anyErrors()) {
        TypeChecker checker(&document, false);
        document.walk(checker);
    }
}

} // namespace

int loadXmlModel(const char* xml, TimedAutomataSystem& document, bool newSyntax)
{
    // Declared before the builder, so it is destroyed after it, since locals are destroyed in
    // reverse order.
    const DocumentPositions positions(document.positions);
    SystemBuilder builder(document);
    if (readXmlBuffer(xml, builder, newSyntax) != 0) {
        return -1;
    }
    checkTypes(document);
    return 0;
}

int loadXmlModelFile(const char* fileName, TimedAutomataSystem& document, bool newSyntax)
{
    const DocumentPositions positions(document.positions);
    SystemBuilder builder(document);
    if (readXmlFile(fileName, builder, newSyntax) != 0) {
        return -1;
    }
    checkTypes(document);
    return 0;
}

int loadTextModel(const char* text, TimedAutomataSystem& document, bool newSyntax)
{
    const DocumentPositions positions(document.positions);
    SystemBuilder builder(document);
    parseModelText(text, builder, newSyntax);
    checkTypes(document);
    // Read after checkTypes, so errors found by the type checker also turn the result into 0.
    return document.anyErrors() ? 0 : 1;
}

int loadTextModelFile(std::FILE* stream, TimedAutomataSystem& document, bool newSyntax)
{
    const DocumentPositions positions(document.positions);
    SystemBuilder builder(document);
    parseModelFile(stream, builder, newSyntax);
    checkTypes(document);
    return document.anyErrors() ? 0 : 1;
}

expression_t parseExpression(const char* text, TimedAutomataSystem& document, bool newSyntax)
{
    const DocumentPositions positions(document.positions);
    ExpressionBuilder builder(document);
    parseModelFragment(text, builder, newSyntax, PART_EXPRESSION, "");
    const std::vector<expression_t>& built = builder.getExpressions();
    // Nothing was built, so the empty expression is returned unchecked.
    if (built.empty()) {
        return expression_t();
    }
    // Only the last built expression is returned; any below it on the builder's list are dropped.
    expression_t result = built.back();
    if (!document.anyErrors()) {
        TypeChecker checker(&document, false);
        checker.checkExpression(result);
    }
    return result;
}

} // namespace Mavo
