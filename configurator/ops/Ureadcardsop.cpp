/*
 * Enrols cards presented at a controller's reader. The link's events drive the states: Connecting,
 * then StatusRequested, which notes the journal end and either reads at once, when a reader
 * already reads cards, or saves the four modes and asks which reader to switch (Stopped). In
 * Reading, each new journal event is fetched one at a time, and code 40 enrols its card through
 * TAppData. CloseQuery restores the saved modes and lets timer ticks count down before finishing,
 * while UpdateBulk sets the connection's bulk flag whenever replies are awaited.
 */
#include "Ureadcardsop.h"

#include "Varteklistitem.h"
#include "Uctlvocab.h"
#include "Vartekrequest.h"
#include <QCoreApplication>

TCardOptions EnrolTemplate()
{
    TCardOptions o;
    // Every enrolled card gets these options; OnEvent replaces only CardNum.
    o.CardNum = 0;
    o.Flags = 3;
    o.Activate = 0;
    o.Deactivate = 0;
    o.TzRdr1 = o.TzRdr2 = o.TzRdr3 = o.TzRdr4 = TZ_ALWAYS;
    o.UseLimit = 255;
    return o;
}

QString EnrolResultText(const TAppData& data, int result, int cardNum)
{
    // result is EnrolCard's value: 0 and 1 have their own texts, and anything else gets the
    // failure text.
    switch (result) {
    case 0:
        return QCoreApplication::translate("Ureadcardsop", "Уже есть карточка с номером ") +
               data.CardNumToStr(cardNum) + QStringLiteral(" !");
    case 1:
        return QCoreApplication::translate("Ureadcardsop", " Добавлена карточка с номером ") +
               data.CardNumToStr(cardNum);
    default: return QCoreApplication::translate("Ureadcardsop", " Не могу добавить карточку!");
    }
}

namespace {
// Arithmetic shift right by any count, then the lowest bits bits.
int64_t Field(int32_t code, int first, int bits)
{
    // The shift count is clamped to 0..31, and a negative code shifts in sign bits; Field(0x12345,
    // 4, 8) is 0x1234 & 0xFF = 0x34.
    int32_t shifted = code >> std::min(std::max(first, 0), 31);
    if (bits >= 32)
        return uint32_t(shifted);
    if (bits <= 0)
        return 0;
    return uint32_t(shifted) & ((uint32_t(1) << bits) - 1);
}
}  // namespace

TUsbCard UsbCardNumber(const QString& text, const TVrkCfgRec& cfg)
{
    TUsbCard card;
    int32_t code = TAppData::StrToCardNum(text);
    if (code == -1) {
        card.Status = TUsbCard::ReadError;
        return card;
    }
    // The facility is checked only when its bit count is non-zero; the card number is then cut
    // from its own bit field.
    if (cfg.FacilityBitCount != 0 && Field(code, cfg.FacilityFirstBit, cfg.FacilityBitCount) != cfg.Facility) {
        card.Status = TUsbCard::WrongFacility;
        return card;
    }
    card.Number = static_cast<int32_t>(Field(code, cfg.CardFirstBit, cfg.CardBitCount));
    return card;
}

TReadCardsOp::TReadCardsOp(TAppData& data, const TVartekRec& rec, const TLinkSettings& link, QObject* parent)
    : TVartekOperation(rec, link, parent), FData(data), FOptions(EnrolTemplate())
{
    connect(&Conn(), &TVartekConnection::Ticked, this, &TReadCardsOp::OnTicked);
    TVartekEvents& ev = Conn().Events;
    ev.OnComm = [this](TVartekPoller*, int, int online) {
        if (Closing())
            return;
        // Going offline returns any state to Connecting, and coming online moves on only from
        // Connecting, so a reconnect starts over with a status request.
        if (online == 0) {
            Enter(Connecting);
            SetStatus(TextNoLink());
        } else if (CurrentState() == Connecting) {
            Enter(StatusRequested);
            SetStatus(QCoreApplication::translate("Ureadcardsop", "Запрашиваем статус контроллера..."));
        }
    };
    ev.OnState = [this](TVartekPoller*, int, TVartekState state) { OnState(state); };
    ev.OnEvent = [this](TVartekPoller*, int, TVartekEvent event) { OnEvent(event); };
    ev.OnError = [this](TVartekPoller*, int, int error, TVartekRequest*) {
        if (Closing())
            return;
        // Back in StatusRequested, the next state sets FLastSeen to the journal end, so the events
        // in between are never fetched.
        if (CurrentState() == Reading && error == 1) {
            // Typically a journal request for an event that is gone: the
            // next state reply tells where the journal stands.
            Enter(StatusRequested);
            SetStatus(QCoreApplication::translate("Ureadcardsop", "Запрашиваем статус контроллера..."));
            return;
        }
        Finish(TOpResult::Refused(error, VartekErrorText(error)));
    };
}

void TReadCardsOp::Begin()
{
    Enter(Connecting);
    SetStatus(TextConnecting());
}

void TReadCardsOp::OnState(const TVartekState& state)
{
    if (Closing() || FAsking)
        return;
    if (CurrentState() == StatusRequested) {
        // Only events after the end seen here are read, so earlier presentations are never
        // enrolled.
        FLastSeen = state.LastEvent;
        FJournalEnd = state.LastEvent;
        const std::array<int, 4> modes{state.RdrMode1, state.RdrMode2, state.RdrMode3, state.RdrMode4};
        for (int m : modes)
            if (m == CardReadMode) {
                // A reader already reads cards: nothing is saved, nothing restored.
                Enter(Reading);
                SetStatus(QString());
                RestartPrompt();
                return;
            }
        FSaved = modes;
        Enter(Stopped);
        FAsking = true;
        emit ReaderQuestion();
        return;
    }
    if (CurrentState() == Reading)
        FJournalEnd = state.LastEvent;
    if (CurrentState() == Reading && state.LastEvent != FLastSeen) {
        // While behind, each state asks for the one event after the last seen, wrapping from 65535
        // to 0.
        int next = FLastSeen + 1;
        if (next > 65535)
            next = 0;
        auto request = NewRequest();
        if (request && request->GetEvents(next, 1))
            Queue(std::move(request));
    }
    UpdateBulk();
}

void TReadCardsOp::AnswerReader(int reader)
{
    if (!FAsking)
        return;
    FAsking = false;
    if (reader < 0 || reader > 3) {
        // "Нет": the run ends, the saved modes put back first.
        Cancel();
        return;
    }
    // Only the chosen reader gets the card-reading mode; the other three entries are sent as 0.
    std::array<int, 4> modes{0, 0, 0, 0};
    modes[reader] = CardReadMode;
    QueueModes(modes);
    Enter(Reading);
    SetStatus(QString());
    RestartPrompt();
}

void TReadCardsOp::OnEvent(const TVartekEvent& event)
{
    if (Closing() || CurrentState() != Reading)
        return;
    // Cut to 16 bits so it compares with the state's LastEvent.
    FLastSeen = static_cast<uint16_t>(event.Sn);
    UpdateBulk();
    if (event.EvCode == 40) {
        FOptions.CardNum = static_cast<int>(event.EvData);
        int result = FData.EnrolCard(FOptions);
        const QString text = EnrolResultText(FData, result, FOptions.CardNum);
        SetStatus(text);
        emit CardPresented(FOptions.CardNum, result, text);
        if (result == 1)
            emit CardEnrolled(FOptions.CardNum);
        RestartPrompt();
    } else if (event.EvCode == 41) {
        const QString text = tr("Считана карта с чужим общим кодом!");
        SetStatus(text);
        emit CardPresented(0, CardForeign, text);
        RestartPrompt();
    }
}

bool TReadCardsOp::CloseQuery()
{
    if (Closing())
        return false;
    bool saved = FSaved[0] != 0 || FSaved[1] != 0 || FSaved[2] != 0 || FSaved[3] != 0;
    // With nothing saved, or no link to send a restore over, the operation closes at once.
    if (!saved || !Conn().IsOpen()) {
        FSaved = {0, 0, 0, 0};
        return true;
    }
    QueueModes(FSaved);
    // The prompt stops, and OnTicked finishes with Cancel after CloseDelayMs worth of timer ticks,
    // which gives the restore time to be sent.
    FPromptLeft = 0;
    FCloseLeft = TicksFor(CloseDelayMs);
    UpdateBulk();
    return false;
}

void TReadCardsOp::Cancel()
{
    // When CloseQuery has queued a restore, the cancel comes later from OnTicked.
    if (!Ending() && CloseQuery())
        TVartekOperation::Cancel();
}

void TReadCardsOp::OnTicked(bool timerTick)
{
    // Delays count the timer's ticks, not the steps replies run.
    if (!timerTick)
        return;
    if (FCloseLeft > 0 && --FCloseLeft == 0) {
        FSaved = {0, 0, 0, 0};
        Finish(TOpResult::Cancel());
        return;
    }
    // The prompt returns PromptMs after the last restart, and only while still reading.
    if (FPromptLeft > 0 && --FPromptLeft == 0 && CurrentState() == Reading)
        SetStatus(tr("Поднесите карточку к считывателю..."));
}

void TReadCardsOp::RestartPrompt()
{
    FPromptLeft = TicksFor(PromptMs);
}

void TReadCardsOp::QueueModes(const std::array<int, 4>& modes)
{
    auto request = NewRequest();
    if (request && request->SetRdrModes(modes[0], modes[1], modes[2], modes[3]))
        Queue(std::move(request));
}

void TReadCardsOp::UpdateBulk()
{
    // Bulk is on while connecting, while waiting for the status, or while reading behind the
    // journal end.
    const bool waiting = CurrentState() == Connecting || CurrentState() == StatusRequested ||
                         (CurrentState() == Reading && FLastSeen != FJournalEnd);
    Conn().SetBulk(!Ending() && !Closing() && waiting);
}

void TReadCardsOp::Enter(State state)
{
    SetState(state);
    UpdateBulk();
    if (state == Stopped)
        HideStatus();
}
