/*
 * Provides a fixture for tests that need small processes built by hand, plus a helper for
 * expressions with chosen read and write sets. ProcessBuilding owns a System and clears the global
 * ChannelTable when it is built and when it is destroyed. makeProcess registers a process and
 * gives it numbered locations. addEdge then links those locations by index, so a process must be
 * made before any of its edges.
 */
#pragma once
// Small hand-built processes for the tests of processes and of the urgency questions.

#include <set>
#include <string>
#include <vector>

#include "runtime/ChannelTable.h"
#include "runtime/Edge.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/System.h"
#include "TestExpression.h"

// The expression always evaluates to 1, so only its read and write sets can differ between calls.
inline ExpressionRef expressionWith(std::set<uint32_t> reads, std::set<uint32_t> writes = {})
{
    ExpressionRef expression(new TestExpression([](PublicState*) { return 1; }));
    expression->reads = std::move(reads);
    expression->writes = std::move(writes);
    return expression;
}

class ProcessBuilding {
protected:
    explicit ProcessBuilding(uint64_t reservation = 64)
    {
        // ChannelTable is shared static state; clearing it on both construction and destruction
        // keeps one test's channels out of the next.
        ChannelTable::clear();
        system.reserveLocations(reservation);
    }
    ~ProcessBuilding() { ChannelTable::clear(); }

    Process* makeProcess(const std::string& name, uint32_t locationCount, bool committed = false, bool urgent = false)
    {
        auto* process = new Process(locationCount, name);
        system.addProcess(process, false);
        for (uint32_t i = 0; i < locationCount; ++i) {
            // Every location of the process gets the same committed and urgent flags and is named
            // "l" plus its index, e.g. l0, l1.
            Location* location =
                system.locations.create(process->index, int32_t(i), "l" + std::to_string(i), committed, urgent, false);
            process->setLocation(int32_t(i), location);
        }
        // locationCount must be at least one, since location 0 becomes the initial location.
        process->initialLocation = process->locations[0];
        return process;
    }

    Edge* addEdge(Process* process, uint32_t from, uint32_t to, const std::set<int32_t>& channels = {})
    {
        EdgeRef edge(new Edge());
        edge->source = process->locations[from];
        edge->target = process->locations[to];
        // std::set is ordered, so the sync constant is the smallest channel number while setSync
        // receives the whole set; with no channels the edge gets no sync at all.
        if (!channels.empty())
            edge->setSync(ExpressionRef(new Constant(*channels.begin())), channels, "sync");
        process->getEdges().push_back(edge);
        return edge.get();
    }

    System system;
};
