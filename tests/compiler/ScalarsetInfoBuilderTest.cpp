#include "SymbolTestModel.h"

#include "compiler/ScalarsetInfoBuilder.h"
#include "runtime/Variable.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Mavo;
using namespace testmodel;

namespace {

type_t scalarset(const std::string& name, int32_t size)
{
    const type_t range = type_t::makeRange(type_t::makeBasic(TYPE_SCALAR), num(0), num(size - 1), at);
    return type_t::makeLabel(range, name, at);
}

class ScalarsetInfoBuilderTest : public ::testing::Test {
protected:
    Variable* variable(const std::string& name)
    {
        variables.emplace_back(new SystemMetaVariable(0, 0, 10, name));
        return variables.back().get();
    }

    FakeCompiler compiler;
    ScalarsetInfoBuilder builder{&compiler};
    std::vector<base::ObjectRef<Variable>> variables;
};

TEST_F(ScalarsetInfoBuilderTest, ElementsCollectWhatIsDeclaredForTheirValue)
{
    EXPECT_TRUE(builder.isEmpty());
    const type_t id = scalarset("Id", 3);
    Variable* owner = variable("owner");
    builder.addVariable(refOf(id), owner);
    std::vector<Variable*> cells;
    builder.enterScope(id);
    for (int64_t v = 0; v < 3; ++v) {
        builder.pushElement(v);
        cells.push_back(variable("cell" + std::to_string(v)));
        builder.addVariable(intType(), cells.back());
        builder.addClock(static_cast<int32_t>(v + 1));
        builder.addLocation(static_cast<int32_t>(v * 10));
        builder.popElement();
    }
    builder.leaveScope();
    ASSERT_FALSE(builder.isEmpty());
    ASSERT_EQ(builder.getScalarsets().size(), 1u);
    const ScalarsetRecord& record = builder.getScalarsets().front();
    EXPECT_EQ(record.size, 3u);
    EXPECT_EQ(record.values, std::vector<Variable*>{owner});
    ASSERT_EQ(record.elements.size(), 3u);
    for (size_t v = 0; v < 3; ++v) {
        EXPECT_EQ(record.elements[v].id, static_cast<int64_t>(v));
        EXPECT_EQ(record.elements[v].variables, std::vector<Variable*>{cells[v]});
        EXPECT_EQ(record.elements[v].clocks, std::vector<int32_t>{static_cast<int32_t>(v + 1)});
        EXPECT_EQ(record.elements[v].locations, std::vector<int32_t>{static_cast<int32_t>(v * 10)});
    }
}

TEST_F(ScalarsetInfoBuilderTest, NestedScopesCollectIntoEveryOpenScalarset)
{
    const type_t outer = scalarset("Outer", 2);
    const type_t inner = scalarset("Inner", 2);
    builder.enterScope(outer);
    for (int64_t a = 0; a < 2; ++a) {
        builder.pushElement(a);
        builder.enterScope(ranged(0, 1)); // an ordinary index records nothing of its own
        for (int64_t b = 0; b < 2; ++b) {
            builder.pushElement(b);
            builder.enterScope(inner);
            builder.pushElement(1 - b);
            builder.addClock(static_cast<int32_t>(10 * a + b));
            builder.popElement();
            builder.leaveScope();
            builder.popElement();
        }
        builder.leaveScope();
        builder.popElement();
    }
    builder.leaveScope();
    ASSERT_EQ(builder.getScalarsets().size(), 2u);
    const ScalarsetRecord& first = builder.getScalarsets().front();
    const ScalarsetRecord& second = builder.getScalarsets().back();
    EXPECT_EQ(first.elements[0].clocks, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(first.elements[1].clocks, (std::vector<int32_t>{10, 11}));
    // Inner value 1 - b: b = 0 went to element 1.
    EXPECT_EQ(second.elements[1].clocks, (std::vector<int32_t>{0, 10}));
    EXPECT_EQ(second.elements[0].clocks, (std::vector<int32_t>{1, 11}));
}

TEST_F(ScalarsetInfoBuilderTest, ScalarsetsAreTheSameByName)
{
    const type_t a = scalarset("Id", 3);
    EXPECT_TRUE(ScalarsetInfoBuilder::sameScalarsetType(a, scalarset("Id", 3)));
    EXPECT_TRUE(ScalarsetInfoBuilder::sameScalarsetType(refOf(a), constOf(scalarset("Id", 3))));
    EXPECT_FALSE(ScalarsetInfoBuilder::sameScalarsetType(a, scalarset("Other", 3)));
    EXPECT_FALSE(ScalarsetInfoBuilder::sameScalarsetType(a, intType()));
    // One record per scalarset, however often it is met.
    builder.addVariable(a, variable("p"));
    builder.addVariable(scalarset("Id", 3), variable("q"));
    ASSERT_EQ(builder.getScalarsets().size(), 1u);
    EXPECT_EQ(builder.getScalarsets().front().values.size(), 2u);
}

TEST_F(ScalarsetInfoBuilderTest, OrdinaryScopesRecordNoScalarset)
{
    builder.enterScope(ranged(0, 3));
    builder.pushElement(2);
    builder.addVariable(intType(), variable("x"));
    builder.popElement();
    builder.leaveScope();
    EXPECT_TRUE(builder.isEmpty());
}

} // namespace
