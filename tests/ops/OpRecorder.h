// What an operation told its dialog: status line, messages, the end.
#pragma once

#include "Uctlop.h"

#include <QObject>

#include <optional>
#include <vector>

struct TOpRecorder {
    struct TMsg {
        QString Text;
        TOpIcon Icon;
    };
    QString StatusText;
    bool StatusVisible = false;
    std::vector<TMsg> Messages;
    std::optional<bool> Result;

    explicit TOpRecorder(TCtlOperation& op)
    {
        QObject::connect(&op, &TCtlOperation::Status, [this](const QString& t, bool v) {
            StatusText = t;
            StatusVisible = v;
        });
        QObject::connect(&op, &TCtlOperation::Message, [this](const QString& t, TOpIcon i) {
            Messages.push_back({t, i});
        });
        QObject::connect(&op, &TCtlOperation::Finished, [this](bool ok) { Result = ok; });
    }
    QString LastMessage() const { return Messages.empty() ? QString() : Messages.back().Text; }
};

// An operation ready for manual ticks against the harness.
template <class Op>
void PrepareOp(TOpsHarness& h, Op& op)
{
    h.Prepare(op.Conn());
}
