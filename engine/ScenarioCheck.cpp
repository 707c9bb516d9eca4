#include "engine/ScenarioCheck.h"

#include "base/Exceptions.h"
#include "compiler/Compiler.h"
#include "compiler/scenario/Composer.h"
#include "engine/AbstractJob.h"
#include "engine/ModelChecker.h"
#include "frontend/ModelLoader.h"
#include "frontend/PropertyEntry.h"
#include "model/NodeKind.h"
#include "model/TimedAutomataSystem.h"
#include "runtime/ChannelTable.h"
#include "runtime/EdgeVector.h"
#include "runtime/System.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {

struct InstalledModel {
    const Mavo::TimedAutomataSystem* document = nullptr;
    std::string text;
    bool newSyntax = true;
};

// The composed copy; the model checker goes before the document it points into.
struct ComposedScenario {
    ~ComposedScenario() { checker = nullptr; }

    std::unique_ptr<Mavo::TimedAutomataSystem> document;
    base::ObjectRef<ModelChecker> checker;
};

InstalledModel& installedModel()
{
    static InstalledModel model;
    return model;
}

// Function-local, so that it goes before the process-wide tables its checker empties.
std::unique_ptr<ComposedScenario>& composedScenario()
{
    static std::unique_ptr<ComposedScenario> scenario;
    return scenario;
}

// The copy's check runs as a leads-to query; what it reports and its verdicts are the
// scenario job's.
class ObserverJob : public AbstractJob {
public:
    ObserverJob(const PropertyEntry& property, AbstractJob& outer) : AbstractJob(property), outer(outer) {}

    void resetStatisticsCache() override { outer.resetStatisticsCache(); }
    void progress() override { outer.progress(); }
    void reportError(const std::string& message) override { outer.reportError(message); }
    void setStatus(int32_t value) override
    {
        AbstractJob::setStatus(value);
        outer.setStatus(value);
    }

private:
    AbstractJob& outer;
};

// The compilation tables belong to one compiled model at a time.
void clearCompilationTables()
{
    ChannelTable::clear();
    EdgeVectorSet::clear();
}

// The record of the scenario chart (or chart instance) of the name in the copy.
Mavo::instance_rec_t* chartNamed(Mavo::TimedAutomataSystem& document, const std::string& name)
{
    Mavo::identifier_t symbol;
    if (name.empty() || !document.globalDeclarations().scope.lookup(name, symbol) || symbol.userData() == nullptr) {
        return nullptr;
    }
    if (!symbol.type().isKind(Mavo::TYPE_LSC_INSTANCE)) {
        return nullptr;
    }
    auto* record = static_cast<Mavo::instance_rec_t*>(symbol.userData());
    if (record->templateRecord == nullptr || record->templateRecord->isTimedAutomaton) {
        return nullptr;
    }
    return record;
}

// Composes the chart into the copy; the refusal's message, or none.
std::optional<std::string> composeInto(Mavo::TimedAutomataSystem& copy, Mavo::instance_rec_t& chart,
                                       Mavo::expression_t& property)
{
    clearCompilationTables();
    base::ObjectRef<Compiler> compiler;
    base::ObjectRef<System> system;
    std::optional<std::string> refusal;
    try {
        compiler = new Compiler(&copy);
        system = compiler->compileSystem();
        Composer composer(copy, *compiler, system.get(), chart);
        composer.compose();
        property = composer.makeObserverProperty();
    } catch (const Bug&) {
        throw;
    } catch (const std::exception& e) {
        refusal = e.what();
    }
    if (!refusal && copy.anyErrors()) {
        refusal = copy.errorList().front().message;
    }
    // The progress measures' code holds the Program, which holds the System.
    if (system) {
        system->progressMeasures.clear();
    }
    system = nullptr;
    compiler = nullptr;
    clearCompilationTables();
    return refusal;
}

} // namespace

void setInstalledModelText(const Mavo::TimedAutomataSystem* document, const std::string& text, bool newSyntax)
{
    InstalledModel& model = installedModel();
    model.document = document;
    model.text = text;
    model.newSyntax = newSyntax;
}

ModelChecker* scenarioModelChecker()
{
    const std::unique_ptr<ComposedScenario>& scenario = composedScenario();
    return scenario ? scenario->checker.get() : nullptr;
}

void releaseScenarioModel() { composedScenario().reset(); }

void checkScenarioQuery(ModelChecker& checker, AbstractJob& job)
{
    releaseScenarioModel();
    // The observer's copy of the model lays its states out otherwise, so a state of the
    // installed model means nothing there: answering from the copy's initial state would
    // answer another question.
    if (job.getStartState() != nullptr) {
        job.reportError("A scenario query cannot be checked from a given state");
        return;
    }
    Mavo::TimedAutomataSystem* installed = checker.getDocument();
    const InstalledModel& source = installedModel();
    if (installed == nullptr || source.document != installed) {
        throw Bug("The text of the installed model is not known");
    }
    // The installed System keeps nothing of a query: no pipeline, "#tau" or cost function
    // of its own is left while the copy is checked.
    checker.reset();

    auto scenario = std::make_unique<ComposedScenario>();
    scenario->document = std::make_unique<Mavo::TimedAutomataSystem>();
    Mavo::TimedAutomataSystem& copy = *scenario->document;
    if (Mavo::loadXmlModel(source.text.c_str(), copy, source.newSyntax) != 0 || copy.anyErrors()) {
        throw Bug("The installed model does not load again");
    }

    const Mavo::expression_t& formula = job.getFormula();
    const Mavo::identifier_t named = formula.isNull() ? Mavo::identifier_t() : formula.designatedSymbolConst();
    Mavo::instance_rec_t* chart = chartNamed(copy, named.isNull() ? std::string() : named.name());
    if (chart == nullptr) {
        job.reportError("$Invalid_scenario_chart");
        return;
    }

    Mavo::expression_t observed;
    if (const std::optional<std::string> refusal = composeInto(copy, *chart, observed)) {
        job.reportError(*refusal);
        return;
    }

    PropertyEntry property;
    property.line = job.line;
    property.number = job.number;
    property.kind = QUERY_LEADS_TO;
    property.formula = Mavo::expression_t::makeBinary(Mavo::LEADS_TO, observed[0], observed[1],
                                                      observed.sourceRange(), observed.type());
    ObserverJob observer(property, job);
    scenario->checker = new ModelChecker(&copy, checker.getOptions());
    const std::size_t knownErrors = copy.errorList().size();
    scenario->checker->checkJob(observer);

    // The copy has the positions of everything the user wrote.
    for (std::size_t i = knownErrors; i < copy.errorList().size(); ++i) {
        installed->errorList().push_back(copy.errorList()[i]);
    }
    job.setTraces(observer.getTrace(), observer.getSecondTrace());
    // The copy was checked from its own initial state; a state of the installed model
    // would not fit the trace.
    job.setStartState(nullptr);
    job.clearExpressions();
    for (int32_t i = 0; i < observer.expressionCount(); ++i) {
        job.addExpression(observer.getExpressionSource(i), observer.getExpression(i));
    }
    composedScenario() = std::move(scenario);
}
