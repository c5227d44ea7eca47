// What an operation told its dialog: status line, messages, the end.
#pragma once

#include "Uvartekop.h"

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
    // Whether the end was a success, and the end itself.
    std::optional<bool> Result;
    std::optional<TOpResult> End;

    explicit TOpRecorder(TVartekOperation& op)
    {
        QObject::connect(&op, &TVartekOperation::StatusChanged, [this](const QString& t, bool v) {
            StatusText = t;
            StatusVisible = v;
        });
        QObject::connect(&op, &TVartekOperation::Message, [this](const QString& t, TOpIcon i) {
            Messages.push_back({t, i});
        });
        QObject::connect(&op, &TVartekOperation::Finished, [this](const TOpResult& r) {
            Result = r.IsOk();
            End = r;
        });
    }
    QString LastMessage() const { return Messages.empty() ? QString() : Messages.back().Text; }
};

// An operation ready for manual ticks against the harness.
template <class Op>
void PrepareOp(TOpsHarness& h, Op& op)
{
    h.Prepare(op.Conn());
}
