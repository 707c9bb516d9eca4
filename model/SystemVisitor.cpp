/*
 * Gives SystemVisitor empty default callbacks and drives them over a TimedAutomataSystem. walk
 * calls enterSystem, hands the global declarations through walkScope, walks the ordinary templates
 * and then the dynamic ones, then hands processes and instances found among the global symbols,
 * then I/O declarations, progress measures and Gantt charts, and ends with leaveSystem. Symbols
 * carry their document records as untyped user data, so the callback chosen depends on the kind of
 * the symbol's bare element type, and the record is cast to match. Returning false from
 * enterTemplate skips that template's contents and its leaveTemplate.
 */
#include "model/SystemVisitor.h"

namespace Mavo {

void SystemVisitor::enterSystem(TimedAutomataSystem&) {}
void SystemVisitor::leaveSystem(TimedAutomataSystem&) {}
void SystemVisitor::onVariable(variable_rec_t&) {}
// Defaults to true, so a visitor that does not override it walks every template.
bool SystemVisitor::enterTemplate(template_rec_t&) { return true; }
void SystemVisitor::leaveTemplate(template_rec_t&) {}
void SystemVisitor::onLocation(location_rec_t&) {}
void SystemVisitor::onEdge(edge_rec_t&) {}
void SystemVisitor::onInstance(instance_rec_t&) {}
void SystemVisitor::onProcess(process_rec_t&) {}
void SystemVisitor::onFunction(function_rec_t&) {}
void SystemVisitor::onTypedef(const identifier_t&) {}
void SystemVisitor::onIODecl(iodecl_rec_t&) {}
void SystemVisitor::onProgressMeasure(progress_rec_t&) {}
void SystemVisitor::onGanttChart(gantt_rec_t&) {}
void SystemVisitor::onInstanceLine(instance_line_rec_t&) {}
void SystemVisitor::onMessage(lsc_message_rec_t&) {}
void SystemVisitor::onCondition(lsc_condition_rec_t&) {}
void SystemVisitor::onLscUpdate(lsc_update_rec_t&) {}

namespace {

// The element kinds whose records walkScope hands to onVariable.
bool isVariableType(const type_t& element)
{
    return element.isKind(TYPE_INT) || element.isKind(TYPE_DOUBLE) || element.isKind(TYPE_BOOL) ||
           element.isKind(TYPE_CLOCK) || element.isKind(TYPE_CHANNEL) || element.isKind(TYPE_SCALAR) ||
           element.kind() == TYPE_RECORD;
}

void walkTemplate(template_rec_t& templ, TimedAutomataSystem& system, SystemVisitor& visitor)
{
    if (!visitor.enterTemplate(templ)) {
        return;
    }
    // A template's locations and functions reach the visitor only here, through its declaration
    // scope.
    system.walkScope(templ.declarations.scope, visitor);
    for (edge_rec_t& edge : templ.edges) {
        visitor.onEdge(edge);
    }
    for (lsc_message_rec_t& message : templ.messages) {
        visitor.onMessage(message);
    }
    for (lsc_update_rec_t& update : templ.updates) {
        visitor.onLscUpdate(update);
    }
    for (lsc_condition_rec_t& condition : templ.conditions) {
        visitor.onCondition(condition);
    }
    visitor.leaveTemplate(templ);
}

// A global symbol of an instance type names a template or an instance record. Symbols
// keep their records as untyped addresses, so a template is found by its address and
// handed as the instance it begins with.
instance_rec_t& instanceRecordOf(TimedAutomataSystem& system, void* record)
{
    // A linear search over both template lists on every instance symbol.
    for (std::list<template_rec_t>* templates : {&system.templates, &system.dynamicTemplates}) {
        for (template_rec_t& templ : *templates) {
            if (static_cast<void*>(&templ) == record) {
                // The template is handed through its instance_rec_t base.
                return templ;
            }
        }
    }
    // No template matched, so the record is taken to be an instance record itself.
    return *static_cast<instance_rec_t*>(record);
}

} // namespace

void TimedAutomataSystem::walk(SystemVisitor& visitor)
{
    visitor.enterSystem(*this);
    // walkScope hands no processes or instances; those global symbols are picked up in the loop
    // below.
    walkScope(globals.scope, visitor);
    for (template_rec_t& templ : templates) {
        walkTemplate(templ, *this, visitor);
    }
    for (template_rec_t& templ : dynamicTemplates) {
        walkTemplate(templ, *this, visitor);
    }
    // Every template is finished before the first process or instance.
    const uint32_t count = globals.scope.isNull() ? 0 : globals.scope.symbolCount();
    for (uint32_t i = 0; i < count; ++i) {
        const identifier_t symbol = globals.scope.symbolAt(i);
        void* record = symbol.userData();
        // A global without a record is neither a process nor an instance here.
        if (record == nullptr) {
            continue;
        }
        const type_t element = symbol.type().bareElement();
        // Both single processes and process sets are cast to process_rec_t.
        if (element.isKind(TYPE_PROCESS) || element.isKind(TYPE_PROCESS_SET)) {
            visitor.onProcess(*static_cast<process_rec_t*>(record));
        } else if (element.isKind(TYPE_INSTANCE) || element.isKind(TYPE_LSC_INSTANCE)) {
            visitor.onInstance(instanceRecordOf(*this, record));
        }
    }
    for (iodecl_rec_t& ioDecl : globals.ioDecls) {
        visitor.onIODecl(ioDecl);
    }
    for (progress_rec_t& progress : globals.progress) {
        visitor.onProgressMeasure(progress);
    }
    for (gantt_rec_t& chart : globals.ganttCharts) {
        visitor.onGanttChart(chart);
    }
    visitor.leaveSystem(*this);
}

void TimedAutomataSystem::walkScope(const scope_t& scope, SystemVisitor& visitor)
{
    const uint32_t count = scope.isNull() ? 0 : scope.symbolCount();
    for (uint32_t i = 0; i < count; ++i) {
        const identifier_t symbol = scope.symbolAt(i);
        const type_t type = symbol.type();
        // Typedefs are handed before the record check, so they reach onTypedef even without user
        // data.
        if (type.kind() == TYPE_TYPEDEF) {
            visitor.onTypedef(symbol);
            continue;
        }
        // A symbol without a record (a parameter) is not handed; arrays count as their
        // elements.
        void* record = symbol.userData();
        if (record == nullptr) {
            continue;
        }
        const type_t element = type.bareElement();
        // The kinds are tried in this order; a symbol of any other kind, such as a process or
        // instance, is passed over silently.
        if (isVariableType(element)) {
            visitor.onVariable(*static_cast<variable_rec_t*>(record));
        } else if (element.isKind(TYPE_LOCATION)) {
            visitor.onLocation(*static_cast<location_rec_t*>(record));
        } else if (element.isKind(TYPE_FUNCTION)) {
            visitor.onFunction(*static_cast<function_rec_t*>(record));
        } else if (element.isKind(TYPE_INSTANCE_LINE)) {
            visitor.onInstanceLine(*static_cast<instance_line_rec_t*>(record));
        }
    }
}

} // namespace Mavo
