#pragma once
// The composition of a scenario observer with the system: the observer automaton of the
// chart, the system's processes instrumented so that the observer sees every message
// sent on a chart channel, and the observer process appended last.
//
// A message on a chart channel is a rendezvous that a third process cannot join, so
// every sending edge is split through a committed location: the first half keeps the
// rendezvous and records sender and receiver, the second half announces the message to
// the observer on a plain copy of the channel.
//
// The composition changes the document it is built over for good, and a failure leaves
// part of an observer in it: callers compose into a copy of the model.

#include "compiler/scenario/Translator.h"

#include <string>

class Composer : public Translator {
public:
    using Translator::Translator;
    ~Composer() override;

    // The whole composition; failures are std::runtime_error with the message of the
    // refusal.
    void compose();

    // The first of "_o", "_o0", "_o1", ... that no global channel's name ends with.
    void chooseSuffix();
    bool suffixInUse() const;
    void splitSendingEdges();
    void renameObserverChannels();
    void guardCommittedSenders();
    void recordSenderReceiver();

private:
    // The edge sends on a chart channel, read with the process's parameter values.
    bool sendsOnChartChannel(const Mavo::edge_rec_t& edge, const Mavo::process_rec_t& process);
    bool onChartChannel(const Mavo::edge_rec_t& edge, const Mavo::process_rec_t& process);
    bool namesChannelCopy(const Mavo::expression_t& sync) const;
};
