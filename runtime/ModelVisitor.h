#pragma once
// Visitor over the static structure of a runtime model. A System has each static
// process accept the visitor and then visits itself; a process has its locations and
// then its edges accept it and then visits itself.

class System;
class Process;
class Location;
class Edge;

class ModelVisitor {
public:
    virtual ~ModelVisitor() = default;

    virtual void visitSystem(System&) {}
    virtual void visitProcess(Process&) {}
    virtual void visitLocation(Location&) {}
    virtual void visitEdge(Edge&) {}
};

// Base of every element of the runtime model that a ModelVisitor walks.
class ModelElement {
public:
    virtual ~ModelElement() = default;
    virtual void accept(ModelVisitor& visitor) = 0;
};
