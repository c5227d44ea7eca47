// How a controller operation ended, as a value a program can act on: the
// dialogs close on it, the command-line tool turns it into its exit code.
#pragma once

#include <QMetaType>
#include <QString>

#include <utility>
#include <vector>

// Kind of an operator message (the icon of its message box).
enum class TOpIcon { Information, Warning, Error, Question };

struct TOpResult {
    enum TKind {
        Ok,
        Cancelled,        // by the operator, or nothing to do
        NoLink,           // the controller never answered
        LinkLost,         // it answered, then fell silent before the end
        ControllerError,  // it refused a request (Code, Text)
        VerifyMismatch,   // what was written reads back different
        LocalError,       // nothing reached the controller: bad input, no device
        ChannelFailure,   // the local end of the link cannot be had: every local UDP port taken
    };
    // One element that read back different.
    struct TDifference {
        TDifference() = default;
        TDifference(QString section, int index, QString written = QString(), QString read = QString())
            : Section(std::move(section)), Index(index), Written(std::move(written)), Read(std::move(read))
        {}
        QString Section;  // "cells", "readers", "firmware", ...
        int Index = 0;    // cell number, slot, block
        // What was written and what was read back, as text (empty: unknown).
        QString Written;
        QString Read;
        bool operator==(const TDifference&) const = default;
    };
    // The first differences kept; Mismatches counts them all.
    static constexpr int KeptDifferences = 16;

    TKind Kind = Ok;
    // The operator's text of the end (empty: nothing to say).
    QString Text;
    // ControllerError: the controller's error code.
    int Code = 0;
    // VerifyMismatch: how many elements differ, and the first of them.
    int Mismatches = 0;
    std::vector<TDifference> Differences;

    bool IsOk() const { return Kind == Ok; }
    // Information for success and cancel, an error otherwise.
    TOpIcon Icon() const { return Kind == Ok || Kind == Cancelled ? TOpIcon::Information : TOpIcon::Error; }

    static TOpResult Failure(TKind kind, const QString& text)
    {
        TOpResult r;
        r.Kind = kind;
        r.Text = text;
        return r;
    }
    static TOpResult Success(const QString& text = QString()) { return Failure(Ok, text); }
    static TOpResult Cancel(const QString& text = QString()) { return Failure(Cancelled, text); }
    static TOpResult Refused(int code, const QString& text)
    {
        TOpResult r = Failure(ControllerError, text);
        r.Code = code;
        return r;
    }
    static TOpResult Mismatch(int count, std::vector<TDifference> first, const QString& text)
    {
        TOpResult r = Failure(VerifyMismatch, text);
        r.Mismatches = count;
        r.Differences = std::move(first);
        return r;
    }
    // The name of a kind in logs and machine-readable output.
    static const char* KindName(TKind kind);
};

Q_DECLARE_METATYPE(TOpResult)
