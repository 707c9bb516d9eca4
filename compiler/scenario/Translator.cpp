// The translator's data, naming rules, preparation, declarations, process mapping and
// template copies.

#include "compiler/scenario/Translator.h"

#include "base/Exceptions.h"
#include "compiler/Compiler.h"
#include "compiler/scenario/FunctionCopy.h"
#include "model/NodeKind.h"
#include "runtime/Process.h"
#include "runtime/System.h"

#include <boost/format.hpp>

#include <set>
#include <sstream>
#include <stdexcept>

using namespace Mavo;

namespace {

// Unpositioned range given to every expression and type the translator makes.
constexpr source_range_t defaultRange = source_range_t::unpositioned();

// A location wins over a branchpoint. An edge end with neither gives an empty name.
std::string endPointName(const location_rec_t* location, const branchpoint_rec_t* branchpoint)
{
    if (location != nullptr) {
        return location->symbol.name();
    }
    return branchpoint != nullptr ? branchpoint->symbol.name() : std::string();
}

// A bound value as process names write it: a constant as an unsigned 32-bit decimal,
// so that -1 names the same process as 4294967295; anything else as its text.
std::string valueText(const expression_t& value)
{
    if (value.kind() == CONSTANT && value.type().isIntegerLike()) {
        return std::to_string(static_cast<uint32_t>(value.intValue()));
    }
    // A negated constant is written the same way as the constant itself. For -(3), the text is 0u
    // - 3 = 4294967293, which matches the text for the constant -3.
    if (value.kind() == UNARY_MINUS && value.subCount() == 1 && value[0].kind() == CONSTANT &&
        value[0].type().isIntegerLike()) {
        return std::to_string(0u - static_cast<uint32_t>(value[0].intValue()));
    }
    return value.text();
}

} // namespace

// The runtime system is held through an ObjectRef and may be null, in which case no runtime
// processes are read.
Translator::Translator(TimedAutomataSystem& document, Compiler& compiler, System* runtimeSystem,
                       instance_rec_t& chartInstance)
    : SystemBuilder(document), compiler(compiler), chartInstance(chartInstance), runtimeSystem(runtimeSystem)
{
}

Translator::~Translator() = default;

template_rec_t& Translator::chartTemplate() const
{
    if (chartInstance.templateRecord == nullptr) {
        // Thrown as Bug rather than runtime_error, because a chart instance is expected to always
        // name its chart.
        throw Bug("Scenario chart instance without a chart");
    }
    return *chartInstance.templateRecord;
}

identifier_t Translator::resolveOrThrow(const std::string& name) const
{
    identifier_t symbol;
    if (!resolve(name, symbol)) {
        throw std::runtime_error("Unresolved symbol");
    }
    return symbol;
}

// ---- preparation ----

void Translator::prepare()
{
    // The names are reset to their defaults, so each preparation makes them unique again against
    // the current document.
    templateName = "obsTATemplate";
    senderVariable = "src";
    receiverVariable = "dst";
    committedFlag = "nxtCmt";
    mayFireFlag = "mayFire";
    channelSuffix = "_o";

    // Declared before the processes are expanded, so these names are already taken when later
    // names are made unique.
    declareIntVariable(senderVariable);
    declareIntVariable(receiverVariable);
    checkInstanceLines();
    document.setComposed(true);
    expandProcessSets();

    // Processes are numbered from 1 in list order after set expansion. Number 0 is left for names
    // that processNumber does not know.
    int32_t k = 1;
    for (const process_rec_t& process : document.processList()) {
        processNumbers[process.symbol.name()] = k++;
    }
    regions = chartTemplate().buildRegions();

    // One template per process: the instrumentation changes each process's template on
    // its own. The last process of a template keeps it.
    std::list<process_rec_t>& processes = document.processList();
    // A process whose template another process still uses gets a copy, and the loop sees these
    // reassignments as it goes. Example: with A, B and C on T, A gets a copy because B uses T, B
    // gets one because C does, and C then finds no other user and keeps T.
    for (process_rec_t& process : processes) {
        template_rec_t* shared = process.templateRecord;
        if (shared == nullptr) {
            continue;
        }
        for (const process_rec_t& other : processes) {
            if (&other != &process && other.templateRecord == shared) {
                process.templateRecord = &copyTemplate(*shared, process.symbol.name());
                break;
            }
        }
    }
}

void Translator::makeUniqueName(std::string& name) const
{
    identifier_t found;
    // Example: if "src" and "src_o" both resolve, the name becomes "src_o_o".
    while (resolve(name, found)) {
        name += "_o";
    }
}

void Translator::declareIntVariable(std::string& name)
{
    makeUniqueName(name);
    const type_t type = type_t::makeRange(type_t::makeBasic(TYPE_INT), expression_t::makeInt(-32768, defaultRange),
                                          expression_t::makeInt(32767, defaultRange), defaultRange);
    document.addVariable(document.globalDeclarations(), type, name, expression_t());
}

void Translator::declareBoolVariable(std::string& name, bool initialValue)
{
    makeUniqueName(name);
    // The initialiser is given the bool type explicitly, matching the variable's declared type.
    expression_t initialiser = expression_t::makeInt(initialValue ? 1 : 0, defaultRange);
    initialiser.assignType(type_t::makeBasic(TYPE_BOOL));
    document.addVariable(document.globalDeclarations(), type_t::makeBasic(TYPE_BOOL), name, initialiser);
}

identifier_t Translator::declareChannelCopy(const expression_t& sync, const std::string& name)
{
    identifier_t symbol;
    // An existing symbol of the name is returned whatever its type, so the copies of several syncs
    // on the same channel share one declaration.
    if (resolve(name, symbol)) {
        return symbol;
    }
    // The channel is the synchronisation's first operand. When that operand is indexed, its first
    // operand is the array, and the copy becomes an array over the same index type.
    const expression_t channel = sync.isNull() || sync.subCount() == 0 ? expression_t() : sync[0];
    type_t type = type_t::makeBasic(TYPE_CHANNEL);
    if (!channel.isNull() && channel.subCount() > 0 && channel[0].type().isKind(TYPE_ARRAY)) {
        // The array under any prefixes, then its size type down to the range.
        type_t array = channel[0].type();
        while (array.kind() != TYPE_ARRAY && array.childCount() > 0) {
            array = array.childType(0);
        }
        type_t size = array.childCount() > 1 ? array.childType(1) : type_t();
        while (size.kind() != TYPE_RANGE && !size.isUnknown() && size.childCount() > 0) {
            size = size.childType(0);
        }
        if (size.kind() == TYPE_RANGE) {
            const auto [lower, upper] = size.rangeBounds();
            // The range is rebuilt from its bounds with an unpositioned range, keeping its base
            // type.
            size = type_t::makeRange(size.childType(0), lower, upper, defaultRange);
        } else {
            // A size that is no range (a scalar set) is kept as it stands.
            size = array.childCount() > 1 ? array.childType(1) : size;
        }
        type = type_t::makeArray(type, size, defaultRange);
    }
    document.addVariable(document.globalDeclarations(), type, name, expression_t());
    // The symbol is read back by name, because addVariable does not return it here.
    return resolveOrThrow(name);
}

// ---- processes ----

instance_rec_t& Translator::instantiate(const std::string& processName, const std::string& templ,
                                        uint32_t argumentCount, const argument_map_t& mapping,
                                        uint64_t unboundCount)
{
    // The builder's instantiationEnd pops argumentCount expressions, so the mapping must supply
    // exactly that many.
    if (mapping.size() != argumentCount) {
        // The builder would take more arguments from its stack than were pushed.
        throw std::runtime_error("Error in Translator::getMapping().");
    }
    std::vector<expression_t> arguments;
    std::set<identifier_t> taken;
    identifier_t source;
    // Arguments bound to the template's parameters go first, in parameter order. Any binding left
    // over follows in the map's key order.
    if (resolve(templ, source)) {
        if (const instance_rec_t* record = instanceRecordOf(source); record && !record->parameters.isNull()) {
            for (uint32_t i = 0; i < record->parameters.symbolCount(); ++i) {
                const identifier_t parameter = record->parameters.symbolAt(i);
                if (const auto found = mapping.find(parameter); found != mapping.end() && !taken.count(parameter)) {
                    arguments.push_back(found->second);
                    taken.insert(parameter);
                }
            }
        }
    }
    for (const auto& [parameter, argument] : mapping) {
        if (!taken.count(parameter)) {
            arguments.push_back(argument);
        }
    }

    instantiationBegin(processName.c_str(), 0, templ.c_str());
    for (const expression_t& argument : arguments) {
        pushExpression(argument.deepCopy());
    }
    // Ends the instantiation and declares the process under processName, which is then resolved to
    // find its record.
    instantiationEnd(processName.c_str(), 0, templ.c_str(), argumentCount);

    const identifier_t symbol = resolveOrThrow(processName);
    instance_rec_t* record = instanceRecordOf(symbol);
    if (record == nullptr) {
        throw std::runtime_error("Unresolved symbol");
    }
    // Set on the record after the builder has made it. Process-set members are created with 0.
    record->unboundCount = unboundCount;
    return *record;
}

argument_map_t Translator::getMapping(const parameter_bindings_t& bindings, const scope_t& parameters)
{
    argument_map_t mapping;
    for (const auto& [value, name] : bindings) {
        identifier_t parameter;
        const int32_t position = parameters.isNull() ? -1 : parameters.indexOfName(name);
        parameter = position >= 0 ? parameters.symbolAt(static_cast<uint32_t>(position)) : resolveOrThrow(name);
        // Only a leading integer is read, so "12x" gives 12, while "x" or a value outside int32
        // throws. A repeated parameter name keeps the last value.
        std::istringstream in(value);
        int32_t number = 0;
        if (!(in >> number)) {
            throw std::runtime_error("Error in Translator::getMapping().");
        }
        mapping[parameter] = expression_t::makeInt(number, defaultRange);
    }
    return mapping;
}

void Translator::expandProcessSets()
{
    std::list<process_rec_t>& processes = document.processList();
    // The scan restarts from the front after each drop. The symbol is copied first because
    // dropping the process also removes its record.
    for (;;) {
        auto set = processes.begin();
        while (set != processes.end() && set->symbol.type().kind() != TYPE_PROCESS_SET) {
            ++set;
        }
        if (set == processes.end()) {
            break;
        }
        const identifier_t symbol = set->symbol; // the record goes with the drop
        document.dropProcess(symbol);
    }

    template_rec_t& chart = chartTemplate();
    // Without a runtime system there are no members to add, so the process sets are only removed.
    const uint64_t count = runtimeSystem ? runtimeSystem->staticProcessCount() : 0;
    for (uint64_t i = 0; i < count; ++i) {
        const Process* process = runtimeSystem->processAt(i);
        const std::string full = process->name;
        const std::string templ = process->templateName;
        instance_line_rec_t* line = nullptr;
        for (instance_line_rec_t& candidate : chart.instanceLines) {
            if (!candidate.symbol.isNull() && candidate.symbol.name() == full) {
                line = &candidate;
                break;
            }
        }
        // Only runtime processes whose names carry a parameter list come from sets. The others
        // already exist in the document.
        if (full.find('(') == std::string::npos) {
            continue;
        }
        instance_rec_t* record = templateRecordNamed(templ);
        // Every member becomes an instance of its own, whether or not a line names it.
        std::string name = full;
        for (char& c : name) {
            if (c == ',') {
                c = '_';
            }
        }
        // Example: "P(1,2)" becomes "P(1_2)" after the comma pass, then "P1_2)" and finally
        // "P1_2".
        name.erase(name.find('('), 1);
        if (const std::size_t close = name.find(')'); close != std::string::npos) {
            name.erase(close, 1);
        }
        const argument_map_t mapping = getMapping(process->parameterTexts, record->parameters);
        // The member binds every parameter, so it is made with no unbound ones.
        instantiate(name, templ, static_cast<uint32_t>(record->unboundCount), mapping, 0);
        this->process(name.c_str());
        if (line != nullptr) {
            // The chart line follows its process to the new name, so later reading of the chart
            // finds the instance.
            line->symbol.rename(name);
        }
    }
}

instance_rec_t* Translator::templateRecordNamed(const std::string& name)
{
    // A process declared under its template's name hides the template in the global
    // scope; the document's templates still know it.
    if (instance_rec_t* record = instanceRecordOf(resolveOrThrow(name))) {
        return record;
    }
    for (template_rec_t& candidate : document.templates) {
        if (candidate.symbol.name() == name) {
            return &candidate;
        }
    }
    throw std::runtime_error("Unresolved symbol");
}

void Translator::checkInstanceLines()
{
    std::set<std::string> processNames;
    const uint64_t count = runtimeSystem ? runtimeSystem->staticProcessCount() : 0;
    for (uint64_t i = 0; i < count; ++i) {
        processNames.insert(runtimeSystem->processAt(i)->name);
    }
    for (instance_line_rec_t& line : chartTemplate().instanceLines) {
        std::string name = line.symbol.isNull() ? std::string() : line.symbol.name();
        // Lines without a template, arguments or parameters are compared under their own names.
        if (line.templateRecord != nullptr && line.argumentCount > 0 && !line.parameters.isNull()) {
            // The line's own free parameters come first, then those of what it names,
            // bound by the arguments in order.
            std::string text = name.substr(0, name.find('(')) + "(";
            for (uint64_t k = 0; k < line.argumentCount; ++k) {
                // The line's free parameters come first, so argument k binds the parameter at
                // unboundCount + k. The loop stops when that position passes the end of the
                // parameter list.
                const uint64_t position = line.unboundCount + k;
                if (position >= line.parameters.symbolCount()) {
                    break;
                }
                const auto bound = line.argumentMap.find(line.parameters.symbolAt(static_cast<uint32_t>(position)));
                expression_t value = bound == line.argumentMap.end() ? expression_t() : bound->second.deepCopy();
                substituteArguments(value, chartInstance);
                if (k != 0) {
                    text += ",";
                }
                // A parameter with no binding leaves its place empty between the commas.
                text += value.isNull() ? std::string() : valueText(value);
            }
            text += ")";
            // The line is renamed to the runtime process's text, for example "P(1,2)", so that it
            // can be matched against the runtime names.
            line.symbol.rename(text);
            name = text;
        }
        if (processNames.count(name) == 0) {
            // The message starts with a "$" key, in the same style as the observer's
            // "$Invalid_scenario_chart" refusal.
            throw std::runtime_error((boost::format("$No_such_TA_process: %1%") % name).str());
        }
    }
}

// ---- template copies ----

void Translator::beginTemplateFrom(template_rec_t& source, const std::string& name)
{
    // The parameters are set before procBegin, so the new template is opened over the source's
    // parameters.
    parameters = source.parameters;
    procBegin(name.c_str(), true, "", "");
    template_rec_t& copy = *currentTemplate;
    document.copyVariables(source, copy);
    // Functions are copied after the variables. Their bodies keep the shared variable symbols, and
    // only the calls between the copied functions are redirected.
    copyFunctions(document, source.declarations, copy.declarations);
    copy.unboundCount = source.unboundCount;
}

template_rec_t& Translator::copyTemplate(template_rec_t& source, const std::string& processName)
{
    std::string name = processName + "Template";
    makeUniqueName(name);
    // The builder moves currentTemplate to the copy. The previous value is restored at the end so
    // that the caller's template is unaffected.
    template_rec_t* const remembered = currentTemplate;
    beginTemplateFrom(source, name);
    template_rec_t& copy = *currentTemplate;

    // What the copy declares anew: its functions (declared by beginTemplateFrom) and the
    // edges' select variables. Everything else is shared with the source.
    symbol_map_t replacements;
    // The source functions are matched to their copies by name in the copy's scope. Only these are
    // rebound in the edges.
    for (const function_rec_t& function : source.declarations.functions) {
        const int32_t position = copy.declarations.scope.indexOfName(function.symbol.name());
        if (position >= 0) {
            replacements[function.symbol] = copy.declarations.scope.symbolAt(static_cast<uint32_t>(position));
        }
    }

    for (const location_rec_t& location : source.locations) {
        const std::string locationName = location.symbol.name();
        copy.declareLocation(locationName, location.invariant, expression_t());
        if (location.symbol == source.initial) {
            procStateInit(locationName.c_str());
        }
        // Committed is checked before urgent, so a location typed as both is marked committed
        // only.
        if (location.symbol.type().isKind(TYPE_COMMITTED)) {
            procStateCommit(locationName.c_str());
        } else if (location.symbol.type().isKind(TYPE_URGENT)) {
            procStateUrgent(locationName.c_str());
        }
    }
    // Edges through branchpoints need them in the copy too.
    for (const branchpoint_rec_t& branchpoint : source.branchpoints) {
        copy.declareBranchpoint(branchpoint.symbol.name());
    }

    for (const edge_rec_t& edge : source.edges) {
        const std::string from = endPointName(edge.sourceLocation, edge.sourceBranchpoint);
        const std::string to = endPointName(edge.targetLocation, edge.targetBranchpoint);
        procEdgeBegin(from.c_str(), to.c_str(), edge.controllable, edge.actionName.c_str());
        edge_rec_t* made = currentEdge;
        // Each edge's map is the function map plus that edge's own select variables. Selects are
        // declared anew on the copied edge and found there by name.
        symbol_map_t edgeReplacements = replacements;
        const uint32_t selects = edge.select.isNull() ? 0 : edge.select.symbolCount();
        for (uint32_t i = 0; i < selects && made != nullptr; ++i) {
            const identifier_t select = edge.select.symbolAt(i);
            pushType(select.type());
            procSelect(select.name().c_str());
            const int32_t position = made->select.indexOfName(select.name());
            if (position >= 0) {
                edgeReplacements[select] = made->select.symbolAt(static_cast<uint32_t>(position));
            }
        }
        // When the builder made no edge, no selects or labels are copied, but the edge is still
        // closed.
        if (made != nullptr) {
            if (!edge.guard.isNull()) {
                made->guard = replaceSymbols(edge.guard, edgeReplacements);
            }
            if (!edge.assignment.isNull()) {
                made->assignment = replaceSymbols(edge.assignment, edgeReplacements);
            }
            if (!edge.sync.isNull()) {
                made->sync = replaceSymbols(edge.sync, edgeReplacements);
            }
        }
        procEdgeEnd(from.c_str(), to.c_str());
    }

    // Copied after the edges, just before procEnd closes the template.
    copy.sizeParameters = source.sizeParameters;
    copy.declarations.progress = source.declarations.progress;
    procEnd();
    currentTemplate = remembered;
    return copy;
}
