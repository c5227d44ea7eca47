// Card enrolment: cards presented at a controller reader switched to card
// reading are taken from the controller's journal and added to the card
// table; the readers' modes are put back when the run ends. Also the
// decoding of what a desktop USB reader types.
#pragma once

#include "Dmappdata.h"
#include "Uvartekop.h"

#include <array>
#include <cstdint>

// The template of enrolled cards: occupied and active, always allowed at
// every reader, no dates, no use limit.
TCardOptions EnrolTemplate();

// The result texts of one enrolment (EnrolCard's 1, 0 or -1).
QString EnrolResultText(const TAppData& data, int result, int cardNum);

// What a USB reader typed, decoded with the controller parameters of the
// configuration.
struct TUsbCard {
    enum Result { Ok, ReadError, WrongFacility };
    Result Status = Ok;
    int32_t Number = 0;  // 0 on either failure
};
TUsbCard UsbCardNumber(const QString& text, const TVrkCfgRec& cfg);

class TReadCardsOp : public TVartekOperation {
    Q_OBJECT
public:
    enum State { Stopped = 0, Connecting = 1, StatusRequested = 2, Reading = 3 };
    static constexpr int CardReadMode = 8;
    static constexpr int PromptMs = 3000;
    static constexpr int CloseDelayMs = 500;

    // What became of a card presented at the reader.
    enum TCardOutcome { CardNotAdded = -1, CardPresent = 0, CardAdded = 1, CardForeign = 2 };

    TReadCardsOp(TAppData& data, const TVartekRec& rec, const TLinkSettings& link = {}, QObject* parent = nullptr);

    // The operator's answer to ReaderQuestion: reader 0..3 goes to card
    // reading; NoReader ("Нет") ends the run (cancelled).
    static constexpr int NoReader = -1;
    void AnswerReader(int reader);
    // Whether the dialog may close now. When modes were saved they are sent
    // back first, and the run ends (cancelled) once the close delay is over.
    bool CloseQuery();
    // Puts the saved modes back first (CloseQuery).
    void Cancel() override;

    State CurrentState() const { return static_cast<State>(TVartekOperation::State()); }
    TCardOptions& Options() { return FOptions; }
    const std::array<int, 4>& SavedModes() const { return FSaved; }
    int LastEventSeen() const { return FLastSeen; }
    bool Closing() const { return FCloseLeft > 0; }

signals:
    // No reader reads cards yet: ask which one (answer with AnswerReader).
    void ReaderQuestion();
    // A card went into the card table.
    void CardEnrolled(int cardNum);
    // Every card presented: its number (0 for a foreign card), what became of
    // it and the text the status line shows.
    void CardPresented(int cardNum, int outcome, const QString& text);

protected:
    void Begin() override;
    void UpdateBulk() override;

private:
    void Enter(State state);
    void RestartPrompt();
    void OnTicked(bool timerTick);
    void OnState(const TVartekState& state);
    void OnEvent(const TVartekEvent& event);
    void QueueModes(const std::array<int, 4>& modes);

    TAppData& FData;
    TCardOptions FOptions;
    uint16_t FLastSeen = 0;
    uint16_t FJournalEnd = 0;  // last event the controller announced
    std::array<int, 4> FSaved{};
    int FPromptLeft = 0;  // ticks until the prompt shows (0: not running)
    int FCloseLeft = 0;   // ticks until the run ends after the restoration
    bool FAsking = false;
};
