#pragma once
// The visitor of a whole model document. TimedAutomataSystem::walk hands it every
// record in one fixed order: the global declarations; each template and then each
// dynamic template (its declarations, edges, scenario-chart messages, updates and
// conditions); the processes and instances; the IO declarations, progress measures and
// gantt charts. Records are handed by reference, so a visitor may change them.

#include "model/Declarations.h"
#include "model/Instance.h"
#include "model/ScenarioChart.h"
#include "model/Symbols.h"
#include "model/Template.h"
#include "model/TimedAutomataSystem.h"

namespace Mavo {

class SystemVisitor {
public:
    virtual ~SystemVisitor() = default;
    virtual void enterSystem(TimedAutomataSystem& system);
    virtual void leaveSystem(TimedAutomataSystem& system);
    virtual void onVariable(variable_rec_t& variable);
    // False skips the rest of the template, its leaveTemplate included.
    virtual bool enterTemplate(template_rec_t& templ);
    virtual void leaveTemplate(template_rec_t& templ);
    virtual void onLocation(location_rec_t& location);
    virtual void onEdge(edge_rec_t& edge);
    // Templates, instance declarations and scenario-chart instances.
    virtual void onInstance(instance_rec_t& instance);
    virtual void onProcess(process_rec_t& process);
    virtual void onFunction(function_rec_t& function);
    virtual void onTypedef(const identifier_t& symbol);
    virtual void onIODecl(iodecl_rec_t& ioDecl);
    virtual void onProgressMeasure(progress_rec_t& progress);
    virtual void onGanttChart(gantt_rec_t& chart);
    virtual void onInstanceLine(instance_line_rec_t& line);
    virtual void onMessage(lsc_message_rec_t& message);
    virtual void onCondition(lsc_condition_rec_t& condition);
    virtual void onLscUpdate(lsc_update_rec_t& update);
};

} // namespace Mavo
