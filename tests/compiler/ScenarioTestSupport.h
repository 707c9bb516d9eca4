/*
 * Builds small timed-automata XML models with scenario charts from text pieces and loads them for
 * translator tests. The free functions only join strings: nta wraps declarations, templates and
 * charts, and system text, while the others build the inner elements. Location ids are formed as
 * template name, underscore and location name, so edge refs and later text edits can find them.
 * ScenarioModel parses the text and throws with the collected errors if loading fails; otherwise
 * it builds a compiler and its tables. runtimeWith builds a runtime System of named processes, and
 * processNames lists the document's processes in order.
 */
#pragma once
// Small XML models with scenario charts, loaded and checked, with a compiler over them
// and a translator for the chart instance the test names.

#include <gtest/gtest.h>

#include "base/Object.h"
#include "compiler/Compiler.h"
#include "compiler/scenario/Translator.h"
#include "frontend/ModelLoader.h"
#include "model/TimedAutomataSystem.h"
#include "runtime/Process.h"
#include "runtime/System.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace scenario_test {

// <nta> with the global declarations, the templates and charts, and the system text.
inline std::string nta(const std::string& declaration, const std::string& body, const std::string& system)
{
    // Nothing is escaped here or in the other builders, so callers pass text already written as
    // XML, for example &lt; for a less-than sign in a guard.
    return "<nta><declaration>" + declaration + "</declaration>" + body + "<system>" + system + "</system></nta>";
}

// A timed automaton whose locations are given as name list and whose edges as
// (source, target, labels) where labels is XML of <label> elements.
struct EdgeText {
    std::string source;
    std::string target;
    std::string labels;
};

inline std::string automaton(const std::string& name, const std::string& parameters, const std::string& declaration,
                             const std::vector<std::string>& locations, const std::vector<EdgeText>& edges,
                             const std::string& locationExtras = "")
{
    std::string text = "<template><name>" + name + "</name>";
    // The parameter element is left out when no parameters are given, so a template without
    // parameters has none at all.
    if (!parameters.empty()) {
        text += "<parameter>" + parameters + "</parameter>";
    }
    text += "<declaration>" + declaration + "</declaration>";
    for (const std::string& location : locations) {
        // Template P with location A gets id "P_A"; the init and transition refs below build the
        // same form, so they match these ids.
        text += "<location id=\"" + name + "_" + location + "\"><name>" + location + "</name></location>";
    }
    // Extra location elements go after the named locations and before init, in the order they are
    // written.
    text += locationExtras;
    // The first listed location becomes the initial one, so the location list must not be empty.
    text += "<init ref=\"" + name + "_" + locations.front() + "\"/>";
    for (const EdgeText& edge : edges) {
        text += "<transition><source ref=\"" + name + "_" + edge.source + "\"/><target ref=\"" + name + "_" +
                edge.target + "\"/>" + edge.labels + "</transition>";
    }
    return text + "</template>";
}

inline std::string label(const std::string& kind, const std::string& text)
{
    return "<label kind=\"" + kind + "\">" + text + "</label>";
}

struct LineText {
    std::string id;
    std::string name;
};

// A chart: lines, then raw XML of prechart, messages, conditions and updates.
inline std::string chart(const std::string& name, const std::string& parameters, const std::string& declaration,
                         const std::vector<LineText>& lines, const std::string& elements,
                         const std::string& mode = "Invariant")
{
    std::string text = "<lsc><name>" + name + "</name>";
    if (!parameters.empty()) {
        text += "<parameter>" + parameters + "</parameter>";
    }
    // Every chart is Universal; only the mode can vary, and it is Invariant unless given.
    text += "<type>Universal</type><mode>" + mode + "</mode>";
    if (!declaration.empty()) {
        text += "<declaration>" + declaration + "</declaration>";
    }
    for (const LineText& line : lines) {
        // These instance ids are what message sources and targets and condition and update anchors
        // refer to.
        text += "<instance id=\"" + line.id + "\"><name>" + line.name + "</name></instance>";
    }
    return text + elements + "</lsc>";
}

inline std::string message(const std::string& source, const std::string& target, int location,
                           const std::string& sync)
{
    return "<message><source ref=\"" + source + "\"/><target ref=\"" + target + "\"/><lsclocation>" +
           std::to_string(location) + "</lsclocation><label kind=\"message\">" + sync + "</label></message>";
}

inline std::string condition(const std::vector<std::string>& anchors, int location, bool hot, const std::string& text)
{
    std::string xml = "<condition>";
    for (const std::string& anchor : anchors) {
        xml += "<anchor instanceid=\"" + anchor + "\"/>";
    }
    // A hot condition is written as "hot", any other as "cold"; the location number goes into
    // lsclocation, as for messages and updates.
    return xml + "<lsclocation>" + std::to_string(location) + "</lsclocation><temperature>" +
           (hot ? "hot" : "cold") + "</temperature><label kind=\"condition\">" + text + "</label></condition>";
}

inline std::string update(const std::string& anchor, int location, const std::string& text)
{
    return "<update><anchor instanceid=\"" + anchor + "\"/><lsclocation>" + std::to_string(location) +
           "</lsclocation><label kind=\"update\">" + text + "</label></update>";
}

inline std::string prechart(int location)
{
    return "<prechart><lsclocation>" + std::to_string(location) + "</lsclocation></prechart>";
}

// A loaded, checked model and a compiler with its tables over it.
class ScenarioModel {
public:
    explicit ScenarioModel(const std::string& xml)
    {
        // Loading counts as failed if the loader returns non-zero or the document records any
        // error. The message then lists each error with its context, separated by "; ".
        if (Mavo::loadXmlModel(xml.c_str(), document, true) != 0 || document.anyErrors()) {
            std::string errors;
            for (const auto& error : document.errorList()) {
                errors += error.message + " (" + error.context + "); ";
            }
            throw std::runtime_error("model not loaded: " + errors);
        }
        // The compiler is only built over a document that loaded without errors, and its tables
        // are created at once so tests can use them directly.
        compiler = new Compiler(&document);
        compiler->createTables();
    }

    // The record of a chart or chart instance declared under the name.
    Mavo::instance_rec_t& instance(const std::string& name)
    {
        Mavo::identifier_t symbol;
        // The name is looked up in the global scope. A symbol without user data is rejected
        // because the record is reached only through that pointer.
        if (!document.globalDeclarations().scope.lookup(name, symbol) || symbol.userData() == nullptr) {
            throw std::runtime_error("no instance " + name);
        }
        return *static_cast<Mavo::instance_rec_t*>(symbol.userData());
    }

    Mavo::template_rec_t& templateNamed(const std::string& name)
    {
        // Linear search by symbol name; the first template with the name wins.
        for (Mavo::template_rec_t& t : document.templates) {
            if (t.symbol.name() == name) {
                return t;
            }
        }
        throw std::runtime_error("no template " + name);
    }

    Mavo::TimedAutomataSystem document;
    base::ObjectRef<Compiler> compiler;
};

// A runtime system holding processes as the process compilation names them: name,
// template name and the (value, parameter) texts.
struct RuntimeProcess {
    std::string name;
    std::string templateName;
    std::vector<std::pair<std::string, std::string>> parameters;
};

inline base::ObjectRef<System> runtimeWith(const std::vector<RuntimeProcess>& processes)
{
    base::ObjectRef<System> system(new System());
    for (const RuntimeProcess& p : processes) {
        // Each process carries its template name and its (value, parameter) text pairs, which the
        // translator reads to match chart lines and bind parameters.
        auto* process = new Process(0, p.name);
        process->templateName = p.templateName;
        process->parameterTexts = p.parameters;
        system->addProcess(process, false);
    }
    return system;
}

inline std::vector<std::string> processNames(Mavo::TimedAutomataSystem& document)
{
    std::vector<std::string> names;
    // Names come in the document's process-list order, so tests can compare whole sequences.
    for (const Mavo::process_rec_t& process : document.processList()) {
        names.push_back(process.symbol.name());
    }
    return names;
}

} // namespace scenario_test
