/*
 * Appends locations, branchpoints and edges to a template. Each location or branchpoint is placed
 * in its queue first and then declared in the template's local scope, with the record as the
 * symbol's user data. appendEdge later reads that user data back to find an edge's end points.
 */
#include "model/Template.h"

#include "model/TypeException.h"

#include <boost/format.hpp>

namespace Mavo {

namespace {

[[noreturn]] void throwDuplicate(const std::string& name)
{
    throw TypeException(boost::format("$Duplicate_definition_of %1%") % name);
}

} // namespace

location_rec_t& template_rec_t::declareLocation(const std::string& name, const expression_t& invariant,
                                                const expression_t& exponentialRate)
{
    // Looked up before declaring, so it tells whether the local scope already held the name.
    const int32_t existing = declarations.scope.indexOfName(name);
    location_rec_t& location = locations.emplace_back();
    location.symbol = declarations.scope.declare(name, type_t::makeBasic(TYPE_LOCATION), &location);
    // The new record is at the back of the queue, so the third location gets 2.
    location.number = static_cast<int32_t>(locations.size() - 1);
    location.invariant = invariant;
    location.exponentialRate = exponentialRate;
    if (existing != -1) {
        throwDuplicate(name);
    }
    return location;
}

branchpoint_rec_t& template_rec_t::declareBranchpoint(const std::string& name)
{
    const int32_t existing = declarations.scope.indexOfName(name);
    branchpoint_rec_t& branchpoint = branchpoints.emplace_back();
    branchpoint.symbol = declarations.scope.declare(name, type_t::makeBasic(TYPE_BRANCHPOINT), &branchpoint);
    branchpoint.number = static_cast<int32_t>(branchpoints.size() - 1);
    if (existing != -1) {
        throwDuplicate(name);
    }
    return branchpoint;
}

edge_rec_t& template_rec_t::appendEdge(const identifier_t& source, const identifier_t& target, bool controllable,
                                       const std::string& actionName)
{
    // One more than the last number rather than the position: edges may be erased.
    const int32_t number = edges.empty() ? 0 : edges.back().number + 1;
    // The number was taken before emplacing, while back() was still the last existing edge: after
    // edges numbered 0, 1 and 4 the new one gets 5.
    edge_rec_t& edge = edges.emplace_back();
    if (source.type().isKind(TYPE_LOCATION)) {
        // The user data is the record that declareLocation or declareBranchpoint attached to the
        // symbol; any kind other than location is taken as a branchpoint.
        edge.sourceLocation = static_cast<location_rec_t*>(source.userData());
    } else {
        edge.sourceBranchpoint = static_cast<branchpoint_rec_t*>(source.userData());
    }
    if (target.type().isKind(TYPE_LOCATION)) {
        edge.targetLocation = static_cast<location_rec_t*>(target.userData());
    } else {
        edge.targetBranchpoint = static_cast<branchpoint_rec_t*>(target.userData());
    }
    edge.controllable = controllable;
    edge.actionName = actionName;
    edge.number = number;
    return edge;
}

} // namespace Mavo
