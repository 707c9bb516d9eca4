// Expressions nested too deeply for the server's stack, on the wire, run in process: a
// model or a query that holds one is refused with an error at its position and the next
// command is answered in step; one nested just as deeply as allowed is checked,
// compiled and verified.

#include "InProcessServer.h"
#include "frontend/ExpressionTooDeep.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int limit = static_cast<int>(Mavo::ExpressionTooDeep::maxDepth);
constexpr int farTooDeep = 50000;

std::string chain(const std::string& first, const std::string& link, int count)
{
    std::string text = first;
    text.reserve(first.size() + link.size() * static_cast<std::size_t>(count));
    for (int i = 1; i < count; ++i) {
        text += link;
    }
    return text;
}

std::string escaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

struct labels_t {
    std::string declaration;
    std::string invariant;
    std::string guard;
    std::string sync;
    std::string update;
};

// One process P: A -> B with the labels given, over a global clock x and broadcast channels c.
std::string model(const labels_t& labels)
{
    return "<nta><declaration>clock x; broadcast chan c[2]; " + escaped(labels.declaration) +
           "</declaration><template><name>P</name><location id=\"a\"><name>A</name><label kind=\"invariant\">" +
           escaped(labels.invariant) +
           "</label></location><location id=\"b\"><name>B</name></location><init ref=\"a\"/>"
           "<transition><source ref=\"a\"/><target ref=\"b\"/><label kind=\"guard\">" +
           escaped(labels.guard) + "</label><label kind=\"synchronisation\">" + escaped(labels.sync) +
           "</label><label kind=\"assignment\">" + escaped(labels.update) +
           "</label></transition></template><system>system P;</system></nta>";
}

std::string load(const std::string& text) { return "newXMLSystem2\n" + text + "\n.\n"; }
std::string check(const std::string& query) { return "modelCheck\n" + query + "\n.\n"; }

std::string sum(int terms) { return chain("1", "+1", terms); }
std::string product(int factors) { return chain("1", "*1", factors); }
std::string conjunction(const std::string& term, int terms) { return chain(term, " && " + term, terms); }
int length(const std::string& text) { return static_cast<int>(text.size()); }

struct span_t {
    int start;
    int end;
};

// A place of a model that holds an expression: the labels with a chain of the given
// length there; the length that makes the tree there exactly as deep as allowed; a
// query that holds in that model; the path of the place in the document; and the
// columns of the expression that is refused when the chain is one link longer.
struct place_t {
    const char* name;
    labels_t (*labels)(int count);
    int deepestCount;
    const char* holds;
    const char* path;
    span_t (*refused)(int count);
};

// The global declarations start with "clock x; broadcast chan c[2]; ".
constexpr int declared = 30;

const place_t places[] = {
    {"DeclarationInitialiser", [](int n) { return labels_t{"int v = " + sum(n) + ";", "", "", "", ""}; }, limit,
     "A[] v == 1000", "/nta/declaration",
     [](int n) { return span_t{declared + 8, declared + 8 + length(sum(n))}; }},
    {"Invariant", [](int n) { return labels_t{"int v;", conjunction("x <= 5", n), "", "", ""}; }, limit - 1,
     "E<> P.B", "/nta/template[1]/location[1]/label[1]",
     [](int n) { return span_t{0, length(conjunction("x <= 5", n))}; }},
    {"Guard", [](int n) { return labels_t{"int v;", "", conjunction("v >= 0", n), "", ""}; }, limit - 1, "E<> P.B",
     "/nta/template[1]/transition[1]/label[1]", [](int n) { return span_t{0, length(conjunction("v >= 0", n))}; }},
    // The subscript is the deepest node that the builder makes; the send is one above it.
    {"SynchronisationIndex", [](int n) { return labels_t{"int v;", "", "", "c[" + product(n) + "]!", ""}; },
     limit - 1, "E<> P.B", "/nta/template[1]/transition[1]/label[2]",
     [](int n) { return span_t{0, 2 + length(product(n)) + 1}; }},
    {"Update", [](int n) { return labels_t{"int v;", "", "", "", "v = " + sum(n)}; }, limit - 1,
     "E<> P.B && v == 999", "/nta/template[1]/transition[1]/label[3]",
     [](int n) { return span_t{0, 4 + length(sum(n))}; }},
};

class DeepExpressionReplies : public testing::TestWithParam<place_t>, protected InProcessServer {
protected:
    // The reply to the model that is one link too deep; columns count from 1 on the wire.
    std::string refusal() const
    {
        const span_t at = GetParam().refused(GetParam().deepestCount + 1);
        return std::string("error\n") + GetParam().path + ".\n1 " + std::to_string(at.start + 1) + " 1 " +
               std::to_string(at.end + 1) + "\n$memory_exhausted.\n.\n.\n0\n";
    }
};

TEST_P(DeepExpressionReplies, ChainAsDeepAsAllowedIsLoadedAndVerified)
{
    const std::string reply = answer(model(GetParam().labels(GetParam().deepestCount)), check(GetParam().holds));
    EXPECT_EQ(reply.substr(0, 5), "ok\nT\n") << reply;
    EXPECT_EQ(status, 0);
}

TEST_P(DeepExpressionReplies, OneLevelTooDeepIsRefusedWhereItPassesTheLimit)
{
    EXPECT_EQ(run(load(model(GetParam().labels(GetParam().deepestCount + 1)))), "ok\n.\nok\n" + refusal());
    EXPECT_EQ(status, 0);
}

TEST_P(DeepExpressionReplies, FarTooDeepIsRefusedAndTheNextCommandsAreAnswered)
{
    const std::string refused = load(model(GetParam().labels(farTooDeep)));
    const std::string after = check("E<> true") + load(model(GetParam().labels(3))) + check("E<> P.B");
    const std::string all = run(refused + after);
    // Refused on the place's first line, where the chain passes the limit.
    const std::string error = std::string("ok\n.\nok\nerror\n") + GetParam().path + ".\n1 ";
    ASSERT_EQ(all.substr(0, error.size()), error) << all.substr(0, 400);
    const std::string next = "\n$memory_exhausted.\n.\n.\n0\nerror\nNo system received.\n";
    const std::size_t at = all.find(next);
    ASSERT_NE(at, std::string::npos) << all.substr(0, 400);
    const std::string rest = all.substr(at + next.size());
    EXPECT_EQ(rest.substr(0, 7), "ok\n.\n1\n") << "the next model is loaded: " << rest;
    EXPECT_NE(rest.find("ok\nT\n"), std::string::npos) << rest;
    EXPECT_EQ(status, 0);
}

INSTANTIATE_TEST_SUITE_P(Model, DeepExpressionReplies, testing::ValuesIn(places),
                         [](const testing::TestParamInfo<place_t>& info) { return std::string(info.param.name); });

// The model that the queries go to: v becomes 1 on the step from A to B.
const char queried[] = "<nta><declaration>int v;</declaration><template><name>P</name><location id=\"a\"><name>A</name>"
                       "</location><location id=\"b\"><name>B</name></location><init ref=\"a\"/><transition>"
                       "<source ref=\"a\"/><target ref=\"b\"/><label kind=\"assignment\">v = 1</label></transition>"
                       "</template><system>system P;</system></nta>";

class DeepQuery : public testing::Test, protected InProcessServer {};

TEST_F(DeepQuery, SumAsDeepAsAllowedIsVerified)
{
    // "E<>" and "==" are two levels above the sum.
    const int terms = limit - 2;
    const std::string holds = "E<> " + sum(terms) + " == " + std::to_string(terms);
    const std::string reply = answer(queried, check(holds) + check("E<> " + sum(terms) + " == 0"));
    EXPECT_EQ(reply.substr(0, 7), "ok\nT\n.\n") << reply;
    EXPECT_NE(reply.find("ok\nF\n"), std::string::npos) << reply;
}

TEST_F(DeepQuery, TooDeepQueriesAreRefusedAndTheNextQueryIsAnswered)
{
    struct {
        const char* name;
        std::string query;
    } const cases[] = {
        {"sum one level too deep", "E<> " + sum(limit - 1) + " == 0"},
        {"sum of 50,000 terms", "E<> " + sum(farTooDeep) + " > 0"},
        {"conjunction of 50,000 terms", "A[] " + conjunction("v >= 0", farTooDeep)},
        {"subscripts of 50,000 levels", "E<> P.B imply " + chain("v", "[0]", farTooDeep)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string expected = "error\n$memory_exhausted.\nok\nT\n";
        const std::string reply = answer(queried, check(c.query) + check("E<> P.B && v == 1"));
        EXPECT_EQ(reply.substr(0, expected.size()), expected) << reply;
        EXPECT_EQ(status, 0);
    }
}

} // namespace
