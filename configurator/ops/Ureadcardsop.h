// Card enrolment: cards presented at a controller reader switched to card
// reading are taken from the controller's journal and added to the card
// table; the readers' modes are put back when the run ends. Also the
// decoding of what a desktop USB reader types.
#pragma once

#include "Dmappdata.h"
#include "Uctlop.h"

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

class TReadCardsOp : public TCtlOperation {
    Q_OBJECT
public:
    enum State { Stopped = 0, Connecting = 1, StatusRequested = 2, Reading = 3 };
    static constexpr int CardReadMode = 8;
    static constexpr int PromptMs = 3000;
    static constexpr int CloseDelayMs = 500;

    TReadCardsOp(TAppData& data, const TVartekRec& rec, int basePort, int timerInterval, QObject* parent = nullptr);

    void Start();
    // The operator's answer to ReaderQuestion: reader 0..3 goes to card
    // reading; NoReader ("Нет") ends the run.
    static constexpr int NoReader = -1;
    void AnswerReader(int reader);
    // Whether the dialog may close now. When modes were saved they are sent
    // back first, and the run ends (Finished) once the close delay is over.
    bool CloseQuery();

    State CurrentState() const { return FState; }
    TCardOptions& Options() { return FOptions; }
    const std::array<int, 4>& SavedModes() const { return FSaved; }
    int LastEventSeen() const { return FLastSeen; }
    bool Closing() const { return FCloseLeft > 0; }

signals:
    // No reader reads cards yet: ask which one (answer with AnswerReader).
    void ReaderQuestion();
    // A card went into the card table.
    void CardEnrolled(int cardNum);

private:
    void SetState(State state);
    void RestartPrompt();
    void OnTicked(bool timerTick);
    // Replies pace the reading while the journal is behind the controller's.
    void UpdateBulk();
    void OnState(const TVartekState& state);
    void OnEvent(const TVartekEvent& event);
    void QueueModes(const std::array<int, 4>& modes);

    TAppData& FData;
    TCardOptions FOptions;
    State FState = Stopped;
    uint16_t FLastSeen = 0;
    uint16_t FJournalEnd = 0;  // last event the controller announced
    std::array<int, 4> FSaved{};
    int FPromptLeft = 0;  // ticks until the prompt shows (0: not running)
    int FCloseLeft = 0;   // ticks until the run ends after the restoration
    bool FAsking = false;
};
