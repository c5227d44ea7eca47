/*
 * Base of the download and upload operations: Start opens the connection and calls the derived
 * Begin, which then drives state, status and progress. The request handler records each request
 * except polls and clock readings in Sent. Finish called inside a handler only leaves the result
 * pending; the connection's Ticked signal, emitted after the step returns, then runs Deliver,
 * which closes the link and emits Message before Done.
 */
#include "Utransferop.h"

#include "Vartekrequest.h"

#include <algorithm>

TTransferOp::TTransferOp(const TVartekRec& rec, QObject* parent) : QObject(parent), FConn(rec)
{
    FConn.Events.OnRequest = [this](TVartekPoller*, int, TVartekRequest* request) {
        THandlerScope scope(*this);
        if (!request)
            return;
        int code = request->GetCode();
        if (code == VartekCmd::Poll || code == VartekCmd::GetTime)
            return;
        TSentRequest sent;
        sent.Code = code;
        // The kept bytes start after the first 5 bytes and the authorization block and leave out
        // the last 2.
        const int first = 5 + TVartekRequest::AuthBlockSize;
        for (int i = first; i < request->GetLength() - 2; ++i)
            sent.Own.push_back(request->GetBuf(i));
        FSent.push_back(std::move(sent));
        RequestSent(code);
    };
    // Results wait for the tick that raised them to return.
    connect(&FConn, &TVartekConnection::Ticked, this, [this] {
        if (FPending)
            Deliver();
    });
}

TTransferOp::~TTransferOp()
{
    FConn.Close();
}

bool TTransferOp::Start()
{
    // A repeated Start only reports whether the link is open, and a finished operation never
    // reopens.
    if (FConn.IsOpen() || FFinished)
        return FConn.IsOpen();
    if (!FConn.Open()) {
        Finish(false, MsgError, FConn.ErrorText());
        return false;
    }
    Begin();
    return true;
}

void TTransferOp::Cancel()
{
    if (FFinished)
        return;
    Finish(false);
}

void TTransferOp::SetState(int state)
{
    if (state == 0) {
        FStatusVisible = false;
        emit StatusChanged(FStatus, false);
        EnableProgress(false);
    } else if (!FStatusVisible) {
        FStatusVisible = true;
        emit StatusChanged(FStatus, true);
    }
    // Each call, even without a state change, tells the connection whether this state is a bulk
    // phase.
    FConn.SetBulk(BulkState(state));
    if (FState != state) {
        FState = state;
        emit StateChanged(state);
    }
}

void TTransferOp::SetStatus(const QString& text)
{
    FStatus = text;
    emit StatusChanged(FStatus, FStatusVisible);
}

void TTransferOp::SetProgress(int percent)
{
    // Example: 130 is stored as 100 and -5 as 0; an unchanged value emits nothing.
    percent = std::clamp(percent, 0, 100);
    if (percent == FProgress)
        return;
    FProgress = percent;
    emit ProgressChanged(percent);
}

void TTransferOp::EnableProgress(bool enabled)
{
    if (enabled == FProgressEnabled)
        return;
    FProgressEnabled = enabled;
    emit ProgressEnabledChanged(enabled);
}

bool TTransferOp::Queue(std::unique_ptr<TVartekRequest> request)
{
    return FConn.AddRequest(std::move(request));
}

void TTransferOp::Finish(bool ok, int kind, const QString& text)
{
    // Only the first Finish counts, including while an earlier one waits for delivery.
    if (FFinished || FPending)
        return;
    SetState(0);
    FPending = true;
    FOk = ok;
    FKind = kind;
    FMessage = text;
    if (!InHandler())
        Deliver();
}

void TTransferOp::Deliver()
{
    FPending = false;
    FFinished = true;
    FConn.Close();
    if (!FMessage.isEmpty())
        emit Message(FKind, FMessage);
    emit Done(FOk);
}
