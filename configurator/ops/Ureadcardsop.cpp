#include "Ureadcardsop.h"

#include "Varteklistitem.h"
#include "Vartekrequest.h"

TCardOptions EnrolTemplate()
{
    TCardOptions o;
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
    switch (result) {
    case 0: return QStringLiteral("Уже есть карточка с номером ") + data.CardNumToStr(cardNum) + QStringLiteral(" !");
    case 1: return QStringLiteral(" Добавлена карточка с номером ") + data.CardNumToStr(cardNum);
    default: return QStringLiteral(" Не могу добавить карточку!");
    }
}

namespace {
// Arithmetic shift right by any count, then the lowest bits bits.
int64_t Field(int32_t code, int first, int bits)
{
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
    if (cfg.FacilityBitCount != 0 && Field(code, cfg.FacilityFirstBit, cfg.FacilityBitCount) != cfg.Facility) {
        card.Status = TUsbCard::WrongFacility;
        return card;
    }
    card.Number = static_cast<int32_t>(Field(code, cfg.CardFirstBit, cfg.CardBitCount));
    return card;
}

TReadCardsOp::TReadCardsOp(TAppData& data, const TVartekRec& rec, int basePort, int timerInterval, QObject* parent)
    : TCtlOperation(rec, basePort, timerInterval, parent), FData(data), FOptions(EnrolTemplate())
{
    connect(&FConn, &TVartekConnection::Ticked, this, &TReadCardsOp::OnTicked);
}

void TReadCardsOp::Start()
{
    FConn.Events.OnComm = [this](TVartekPoller*, int, int online) {
        if (Closing())
            return;
        if (online == 0) {
            SetState(Connecting);
            emit Status(QStringLiteral("Нет связи с контроллером."), true);
        } else if (FState == Connecting) {
            SetState(StatusRequested);
            emit Status(QStringLiteral("Запрашиваем статус контроллера..."), true);
        }
    };
    FConn.Events.OnState = [this](TVartekPoller*, int, TVartekState state) { OnState(state); };
    FConn.Events.OnEvent = [this](TVartekPoller*, int, TVartekEvent event) { OnEvent(event); };
    FConn.Events.OnError = [this](TVartekPoller*, int, int error, TVartekRequest*) {
        if (Closing())
            return;
        if (FState == Reading && error == 1) {
            // Typically a journal request for an event that is gone: the
            // next state reply tells where the journal stands.
            SetState(StatusRequested);
            emit Status(QStringLiteral("Запрашиваем статус контроллера..."), true);
            return;
        }
        SetState(Stopped);
        emit Message(TAppData::ErrorText(error), TOpIcon::Error);
        emit Finished(false);
    };
    if (!OpenLink())
        return;
    SetState(Connecting);
    emit Status(QStringLiteral("Подключаемся..."), true);
}

void TReadCardsOp::OnState(const TVartekState& state)
{
    if (Closing() || FAsking)
        return;
    if (FState == StatusRequested) {
        FLastSeen = state.LastEvent;
        FJournalEnd = state.LastEvent;
        const std::array<int, 4> modes{state.RdrMode1, state.RdrMode2, state.RdrMode3, state.RdrMode4};
        for (int m : modes)
            if (m == CardReadMode) {
                // A reader already reads cards: nothing is saved, nothing restored.
                SetState(Reading);
                emit Status(QString(), true);
                RestartPrompt();
                return;
            }
        FSaved = modes;
        SetState(Stopped);
        FAsking = true;
        emit ReaderQuestion();
        return;
    }
    if (FState == Reading)
        FJournalEnd = state.LastEvent;
    if (FState == Reading && state.LastEvent != FLastSeen) {
        int next = FLastSeen + 1;
        if (next > 65535)
            next = 0;
        auto request = NewItemRequest();
        if (request && request->GetEvents(next, 1))
            FConn.AddRequest(std::move(request));
    }
    UpdateBulk();
}

void TReadCardsOp::AnswerReader(int reader)
{
    if (!FAsking)
        return;
    FAsking = false;
    if (reader < 0 || reader > 3) {
        // "Нет": the run ends; closing puts the saved modes back.
        emit Finished(false);
        return;
    }
    std::array<int, 4> modes{0, 0, 0, 0};
    modes[reader] = CardReadMode;
    QueueModes(modes);
    SetState(Reading);
    emit Status(QString(), true);
    RestartPrompt();
}

void TReadCardsOp::OnEvent(const TVartekEvent& event)
{
    if (Closing() || FState != Reading)
        return;
    FLastSeen = static_cast<uint16_t>(event.Sn);
    UpdateBulk();
    if (event.EvCode == 40) {
        FOptions.CardNum = static_cast<int>(event.EvData);
        int result = FData.EnrolCard(FOptions);
        emit Status(EnrolResultText(FData, result, FOptions.CardNum), true);
        if (result == 1)
            emit CardEnrolled(FOptions.CardNum);
        RestartPrompt();
    } else if (event.EvCode == 41) {
        emit Status(QStringLiteral("Считана карта с чужим общим кодом!"), true);
        RestartPrompt();
    }
}

bool TReadCardsOp::CloseQuery()
{
    if (Closing())
        return false;
    bool saved = FSaved[0] != 0 || FSaved[1] != 0 || FSaved[2] != 0 || FSaved[3] != 0;
    if (!saved || !FConn.IsOpen()) {
        FSaved = {0, 0, 0, 0};
        return true;
    }
    QueueModes(FSaved);
    FPromptLeft = 0;
    FCloseLeft = TicksFor(CloseDelayMs, FPeriod);
    UpdateBulk();
    return false;
}

void TReadCardsOp::OnTicked(bool timerTick)
{
    // Delays count the timer's ticks, not the steps replies run.
    if (!timerTick)
        return;
    if (FCloseLeft > 0 && --FCloseLeft == 0) {
        FSaved = {0, 0, 0, 0};
        SetState(Stopped);
        emit Finished(false);
        return;
    }
    if (FPromptLeft > 0 && --FPromptLeft == 0 && FState == Reading)
        emit Status(QStringLiteral("Поднесите карточку к считывателю..."), true);
}

void TReadCardsOp::RestartPrompt()
{
    FPromptLeft = TicksFor(PromptMs, FPeriod);
}

void TReadCardsOp::QueueModes(const std::array<int, 4>& modes)
{
    auto request = NewItemRequest();
    if (request && request->SetRdrModes(modes[0], modes[1], modes[2], modes[3]))
        FConn.AddRequest(std::move(request));
}

void TReadCardsOp::UpdateBulk()
{
    FConn.SetBulk(FState == Reading && !Closing() && FLastSeen != FJournalEnd);
}

void TReadCardsOp::SetState(State state)
{
    FState = state;
    UpdateBulk();
    if (state == Stopped)
        emit Status(QString(), false);
}
