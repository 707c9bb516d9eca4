#pragma once
// The owner of the stages of a chain. Every stage belongs to one collection: the one
// inside the compound filter that holds it, or one kept by the code that builds a
// chain outside any compound filter. A stage never owns the stage it feeds.
//
// Stages are kept in a singly linked list with the most recently added stage in
// front, so broadcasts and deletion run from the last stage added to the first.

#include "pipeline/Connectable.h"

#include <forward_list>

namespace pipeline {

class ConnectableCollection {
public:
    ConnectableCollection() = default;
    ConnectableCollection(const ConnectableCollection&) = delete;
    ConnectableCollection& operator=(const ConnectableCollection&) = delete;
    virtual ~ConnectableCollection();

    // Takes ownership of `stage` and answers it, so that a stage can be made and
    // added in one expression. A null stage (a step the registry does not make) is
    // left out. A stage must not be added twice.
    template <typename Stage>
    Stage* add(Stage* stage)
    {
        if (stage)
            addMember(stage);
        return stage;
    }

    void connect();
    void disconnect();
    void setProperty(const char* key, void* value);

    // Deletes every stage; the collection is empty afterwards.
    void clear();

    bool empty() const { return members.empty(); }

private:
    void addMember(Connectable* stage);

    std::forward_list<Connectable*> members;
};

} // namespace pipeline
