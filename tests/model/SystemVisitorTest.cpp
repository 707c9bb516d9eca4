/*
 * Tests TimedAutomataSystem::walk, which hands each record of a document to a SystemVisitor in a
 * fixed order: the global declarations, then each template with its own records between
 * enterTemplate and leaveTemplate, then instances, processes, IO declarations, progress measures
 * and Gantt charts. Recorder turns each callback into one string so that a whole walk can be
 * compared as a single vector. It also keeps the addresses of the instance and process records it
 * is handed, to check which records the walk passes. A template refused by enterTemplate gets no
 * further callbacks, not even leaveTemplate.
 */
#include "model/SystemVisitor.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Mavo;

// The same source range is given to every type built in this file.
constexpr source_range_t at{5, 6};

type_t basic(node_kind_t kind) { return type_t::makeBasic(kind, at); }

// A null symbol prints as "?", so a record without a symbol still shows up in the log.
std::string nameOf(const identifier_t& symbol) { return symbol.isNull() ? "?" : symbol.name(); }

// Writes one line per call; enterTemplate answers false for the templates named in skip.
class Recorder : public SystemVisitor {
public:
    void enterSystem(TimedAutomataSystem&) override { seen.push_back("enterSystem"); }
    void leaveSystem(TimedAutomataSystem&) override { seen.push_back("leaveSystem"); }
    void onVariable(variable_rec_t& variable) override { seen.push_back("variable " + nameOf(variable.symbol)); }
    bool enterTemplate(template_rec_t& templ) override
    {
        seen.push_back("enterTemplate " + nameOf(templ.symbol));
        // Only the template whose name equals skip is refused. With skip left empty, every named
        // template is entered.
        return nameOf(templ.symbol) != skip;
    }
    void leaveTemplate(template_rec_t& templ) override { seen.push_back("leaveTemplate " + nameOf(templ.symbol)); }
    void onLocation(location_rec_t& location) override { seen.push_back("location " + nameOf(location.symbol)); }
    // Edges, messages, conditions and updates print their number field, which starts at 0 within
    // each template in the expected lists.
    void onEdge(edge_rec_t& edge) override { seen.push_back("edge " + std::to_string(edge.number)); }
    void onInstance(instance_rec_t& instance) override
    {
        seen.push_back("instance " + nameOf(instance.symbol));
        instances.push_back(&instance);
    }
    void onProcess(process_rec_t& process) override
    {
        seen.push_back("process " + nameOf(process.symbol));
        processes.push_back(&process);
    }
    void onFunction(function_rec_t& function) override { seen.push_back("function " + nameOf(function.symbol)); }
    void onTypedef(const identifier_t& symbol) override { seen.push_back("typedef " + nameOf(symbol)); }
    void onIODecl(iodecl_rec_t& ioDecl) override { seen.push_back("io " + ioDecl.name); }
    void onProgressMeasure(progress_rec_t&) override { seen.push_back("progress"); }
    void onGanttChart(gantt_rec_t& chart) override { seen.push_back("gantt " + chart.name); }
    void onInstanceLine(instance_line_rec_t& line) override { seen.push_back("line " + nameOf(line.symbol)); }
    void onMessage(lsc_message_rec_t& message) override { seen.push_back("message " + std::to_string(message.number)); }
    void onCondition(lsc_condition_rec_t& condition) override
    {
        seen.push_back("condition " + std::to_string(condition.number));
    }
    void onLscUpdate(lsc_update_rec_t& update) override { seen.push_back("update " + std::to_string(update.number)); }

    std::string skip;
    std::vector<std::string> seen;
    // These point into the document and are valid only while doc lives.
    std::vector<instance_rec_t*> instances;
    std::vector<process_rec_t*> processes;
};

// Each test gets a new document, which already holds the global clock "t(0)". That is why every
// walk reports that variable first.
class WalkTest : public ::testing::Test {
protected:
    type_t intType = basic(TYPE_INT);
    TimedAutomataSystem doc;
};

// With no templates at all, the walk still reports the clock, then io, progress and gantt, in that
// order.
TEST_F(WalkTest, DocumentWithoutTemplates)
{
    doc.appendIODecl().name = "io";
    doc.appendProgressMeasure(doc.globalDeclarations(), {}, expression_t::makeInt(1, at));
    gantt_rec_t chart;
    chart.name = "chart";
    doc.appendGanttChart(doc.globalDeclarations(), chart);

    Recorder visitor;
    doc.walk(visitor);
    EXPECT_EQ(visitor.seen, (std::vector<std::string>{"enterSystem", "variable t(0)", "io io", "progress",
                                                      "gantt chart", "leaveSystem"}));
}

TEST_F(WalkTest, EveryRecordInTheFixedOrder)
{
    declarations_t& globals = doc.globalDeclarations();
    // Globals: variables of every kind (arrays by their elements), a typedef, a function,
    // and a symbol of int type without a record, which is not handed.
    doc.addVariable(globals, intType, "x", {});
    // A typedef declared straight into the scope has no variable record and is reported through
    // onTypedef, in its place among the variables.
    globals.scope.declare("Small", type_t::makeTypedef("Small", intType, at));
    const type_t size = type_t::makeRange(intType, expression_t::makeInt(0, at), expression_t::makeInt(2, at), at);
    // The range 0 to 2 gives three clocks, yet the expected log lists "variable clocks" only once.
    doc.addVariable(globals, type_t::makeArray(basic(TYPE_CLOCK), size, at), "clocks", {});
    doc.addVariable(globals, type_t::makePrefixed(intType, TYPE_CONST, at), "N", {});
    doc.addVariable(globals, type_t::makeRecord({intType}, {"field"}, at), "record", {});
    doc.addVariable(globals, type_t::makePrefixed(basic(TYPE_CHANNEL), TYPE_URGENT, at), "go", {});
    doc.addVariable(globals, basic(TYPE_DOUBLE), "real", {});
    globals.scope.declare("loose", intType);
    function_rec_t* f = nullptr;
    // declareFunction writes the new record's address into f through its reference parameter.
    doc.declareFunction(globals, type_t::makeFunction(intType, {}, {}, at), "f", f);

    // P: a parameter (no record), a local, locations, edges, a local function and a
    // chart's records, the condition appended before the update.
    scope_t parameters = scope_t::makeRoot();
    parameters.declare("id", intType);
    template_rec_t& p = doc.declareTemplate("P", parameters, true, "", "");
    doc.addVariable(p.declarations, intType, "y", {});
    const location_rec_t& a = p.declareLocation("a", {}, {});
    const location_rec_t& b = p.declareLocation("b", {}, {});
    p.appendEdge(a.symbol, b.symbol, true, "");
    p.appendEdge(b.symbol, a.symbol, true, "");
    function_rec_t* g = nullptr;
    doc.declareFunction(p.declarations, type_t::makeFunction(intType, {}, {}, at), "g", g);
    instance_line_rec_t& line = p.appendInstanceLine();
    // The line's symbol carries the line's address as user data. The walk reports it after the
    // locations and the local function but before the edges.
    line.symbol = p.declarations.scope.declare("L", basic(TYPE_INSTANCE_LINE), &line);
    p.appendMessage(line.symbol, line.symbol, 1, false);
    // The walk reports updates before conditions, whatever order they were appended in.
    p.appendCondition({line.symbol}, 2, false, true);
    p.appendLscUpdate(line.symbol, 3, false);

    // Q is refused by the visitor: nothing of it but its enterTemplate.
    template_rec_t& q = doc.declareTemplate("Q", scope_t::makeRoot(), true, "", "");
    // These records exist only to show that a refused template hides them.
    doc.addVariable(q.declarations, intType, "hidden", {});
    const location_rec_t& qa = q.declareLocation("qa", {}, {});
    q.appendEdge(qa.symbol, qa.symbol, false, "");

    // A template built with false is still entered and left; it just has no records of its own.
    template_rec_t& chartTemplate = doc.declareTemplate("Chart", scope_t::makeRoot(), false, "", "");
    template_rec_t& dynamic = doc.declareDynamicTemplate("D", scope_t::makeRoot());
    dynamic.declareLocation("d", {}, {});

    instance_rec_t& i = doc.declareInstance("I", p, scope_t::makeRoot(), {expression_t::makeInt(1, at)});
    doc.declareLscInstance("S", chartTemplate, scope_t::makeRoot(), {});
    // appendProcess creates a record of its own, so the process pointer is compared with the
    // list's front and not with &i.
    doc.appendProcess(i);
    doc.appendIODecl().name = "io";
    doc.appendProgressMeasure(globals, {}, expression_t::makeInt(1, at));
    gantt_rec_t chart;
    chart.name = "chart";
    doc.appendGanttChart(globals, chart);

    Recorder visitor;
    visitor.skip = "Q";
    doc.walk(visitor);
    const std::vector<std::string> expected = {
        "enterSystem",
        "variable t(0)", "variable x", "typedef Small", "variable clocks", "variable N", "variable record",
        "variable go", "variable real", "function f",
        "enterTemplate P", "variable y", "location a", "location b", "function g", "line L",
        "edge 0", "edge 1", "message 0", "update 0", "condition 0", "leaveTemplate P",
        "enterTemplate Q",
        "enterTemplate Chart", "leaveTemplate Chart",
        "enterTemplate D", "location d", "leaveTemplate D",
        "instance P", "instance Q", "instance Chart", "instance D", "instance I", "instance S", "process I",
        "io io", "progress", "gantt chart",
        "leaveSystem"};
    EXPECT_EQ(visitor.seen, expected);

    // Templates come as their own records; the process is the document's.
    ASSERT_EQ(visitor.instances.size(), 6u);
    // The cast to the base pointer compares a template directly with what onInstance received.
    // Index 3 is D and index 4 is I, following the order above.
    EXPECT_EQ(visitor.instances[0], static_cast<instance_rec_t*>(&p));
    EXPECT_EQ(visitor.instances[3], static_cast<instance_rec_t*>(&dynamic));
    EXPECT_EQ(visitor.instances[4], &i);
    ASSERT_EQ(visitor.processes.size(), 1u);
    EXPECT_EQ(visitor.processes[0], &doc.processList().front());

    // The walk keeps no state: a second one sees the same.
    Recorder again;
    again.skip = "Q";
    doc.walk(again);
    EXPECT_EQ(again.seen, expected);
}

// The base class's enterTemplate answers true, so a visitor that does not override it enters every
// template.
TEST_F(WalkTest, DefaultVisitorEntersEveryTemplate)
{
    template_rec_t& p = doc.declareTemplate("P", scope_t::makeRoot(), true, "", "");
    SystemVisitor visitor;
    EXPECT_TRUE(visitor.enterTemplate(p));
}

// A visitor's exception ends the walk and reaches the caller.
TEST_F(WalkTest, VisitorExceptionsEndTheWalk)
{
    // Failing inherits Recorder, so enterSystem is still logged. The throw on the first variable,
    // the clock, ends the walk before leaveSystem.
    struct Failing : Recorder {
        void onVariable(variable_rec_t&) override { throw std::runtime_error("stop"); }
    } visitor;
    doc.addVariable(doc.globalDeclarations(), intType, "x", {});
    EXPECT_THROW(doc.walk(visitor), std::runtime_error);
    EXPECT_EQ(visitor.seen, (std::vector<std::string>{"enterSystem"}));
}

} // namespace
