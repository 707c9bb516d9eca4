#include "pipeline/ConnectableCollection.h"

namespace pipeline {

ConnectableCollection::~ConnectableCollection()
{
    clear();
}

void ConnectableCollection::addMember(Connectable* stage)
{
    try {
        members.push_front(stage);
    } catch (...) {
        // The caller handed the stage over; it must not leak when the node cannot be made.
        delete stage;
        throw;
    }
}

void ConnectableCollection::connect()
{
    for (Connectable* member : members)
        member->connect();
}

void ConnectableCollection::disconnect()
{
    for (Connectable* member : members)
        member->disconnect();
}

void ConnectableCollection::setProperty(const char* key, void* value)
{
    for (Connectable* member : members)
        member->setProperty(key, value);
}

void ConnectableCollection::clear()
{
    while (!members.empty()) {
        Connectable* member = members.front();
        // Unlink first: a collection that is walked while a stage is being deleted
        // never reaches that stage again.
        members.pop_front();
        delete member;
    }
}

} // namespace pipeline
