// Enrolment of cards presented at a controller reader, against the
// in-process simulator (cards presented through its control channel), and
// the decoding of what a USB reader types.
#include "OpsHarness.h"
#include "OpRecorder.h"

#include "Ureadcardsop.h"
#include "Vartekrequest.h"

#include <QSettings>
#include <QTemporaryDir>

namespace {

std::array<int, 4> RequestModes(TVartekRequest* r)
{
    const int at = 5 + TVartekRequest::AuthBlockSize;
    return {r->GetBuf(at), r->GetBuf(at + 1), r->GetBuf(at + 2), r->GetBuf(at + 3)};
}

class ReadCards : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("config"));
        data = std::make_unique<TAppData>(nullptr, dir.path());
        data->NewConfig(1000, 1000);
    }

    // The controller with these reader modes, the operation started.
    void Open(std::array<uint8_t, 4> modes, const std::string& ctlAuth = "", const QString& recAuth = {})
    {
        h.StartUdp("127.0.0.1", ctlAuth);
        std::copy(modes.begin(), modes.end(), h.ctl->Memory().Modes);
        op = std::make_unique<TReadCardsOp>(*data, h.UdpRec(1, recAuth));
        h.Prepare(op->Conn());
        rec = std::make_unique<TOpRecorder>(*op);
        QObject::connect(op.get(), &TVartekOperation::StatusChanged, [this](const QString& t, bool) { statuses << t; });
        QObject::connect(op.get(), &TReadCardsOp::ReaderQuestion, [this] {
            ++questions;
            if (answer != Later)
                op->AnswerReader(answer);
        });
        op->Conn().Events.OnRequest = [this](TVartekPoller*, int, TVartekRequest* r) {
            if (r->GetCode() == VartekCmd::SetRdrModes)
                modeRequests.push_back(RequestModes(r));
        };
        op->Start();
    }
    bool Run(const std::function<bool()>& done, int steps = 200) { return h.RunUntil(op->Conn(), done, steps); }
    bool Reading()
    {
        return Run([&] { return op->CurrentState() == TReadCardsOp::Reading; });
    }
    // The dialog's close: ask, and once refused wait for the end of the run.
    bool CloseDialog()
    {
        if (op->CloseQuery())
            return true;
        if (!Run([&] { return rec->Result.has_value(); }))
            return false;
        return op->CloseQuery();
    }
    std::string Modes() { return h.server.Command("modes sim"); }
    bool HasCard(int card) const
    {
        return data->cdsCards.IndexOf([&](const TCardRow& r) { return r.CARD_NUM == card && r.FLAGS == 3; }) >= 0;
    }

    static constexpr int Later = -2;
    QTemporaryDir dir;
    std::unique_ptr<TAppData> data;
    TOpsHarness h;
    std::unique_ptr<TReadCardsOp> op;
    std::unique_ptr<TOpRecorder> rec;
    QStringList statuses;
    int questions = 0;
    int answer = 0;
    std::vector<std::array<int, 4>> modeRequests;
};

}  // namespace

TEST_F(ReadCards, AReaderAlreadyReadingCardsIsUsedAsItIs)
{
    Open({1, 8, 1, 1});
    EXPECT_EQ(rec->StatusText, "Подключаемся...");
    ASSERT_TRUE(Reading());
    EXPECT_TRUE(statuses.contains("Запрашиваем статус контроллера..."));
    EXPECT_EQ(questions, 0);
    EXPECT_TRUE(rec->StatusVisible);
    EXPECT_TRUE(rec->StatusText.isEmpty());
    EXPECT_TRUE(op->CloseQuery());
    EXPECT_TRUE(modeRequests.empty());
    EXPECT_EQ(Modes(), "ok 1 8 1 1");
}

TEST_F(ReadCards, ReaderThreeReadsCardsAndTheSavedModesGoBackOnClose)
{
    answer = 2;
    Open({1, 2, 5, 6});
    ASSERT_TRUE(Reading());
    EXPECT_EQ(questions, 1);
    ASSERT_TRUE(Run([&] { return Modes() == "ok 1 2 8 6"; }));
    EXPECT_EQ(op->SavedModes(), (std::array<int, 4>{1, 2, 5, 6}));
    ASSERT_TRUE(CloseDialog());
    EXPECT_EQ(*rec->Result, false);
    ASSERT_EQ(modeRequests.size(), 2u);
    EXPECT_EQ(modeRequests[0], (std::array<int, 4>{0, 0, 8, 0}));
    EXPECT_EQ(modeRequests[1], (std::array<int, 4>{1, 2, 5, 6}));
    EXPECT_EQ(Modes(), "ok 1 2 5 6");
}

TEST_F(ReadCards, AllModesZeroSavesNothing)
{
    answer = 0;
    Open({0, 0, 0, 0});
    ASSERT_TRUE(Reading());
    ASSERT_TRUE(Run([&] { return Modes() == "ok 8 0 0 0"; }));
    EXPECT_TRUE(op->CloseQuery());  // closes at once, sends nothing
    for (int i = 0; i < 20; ++i)
        h.Step(op->Conn());
    EXPECT_EQ(modeRequests.size(), 1u);
    EXPECT_EQ(Modes(), "ok 8 0 0 0");
}

TEST_F(ReadCards, NoAtTheQuestionStillSendsTheSavedModesBack)
{
    answer = TReadCardsOp::NoReader;
    Open({3, 1, 1, 4});
    ASSERT_TRUE(Run([&] { return rec->Result.has_value(); }));
    EXPECT_EQ(questions, 1);
    rec->Result.reset();
    ASSERT_TRUE(CloseDialog());
    ASSERT_EQ(modeRequests.size(), 1u);
    EXPECT_EQ(modeRequests[0], (std::array<int, 4>{3, 1, 1, 4}));
    EXPECT_EQ(Modes(), "ok 3 1 1 4");
}

TEST_F(ReadCards, ClosingBeforeTheSwitchIsAnsweredLeavesTheModesAsTheyWere)
{
    answer = Later;
    Open({2, 1, 1, 1});
    ASSERT_TRUE(Run([&] { return questions == 1; }));
    op->AnswerReader(1);
    EXPECT_FALSE(op->CloseQuery());  // the switch has not even been sent
    ASSERT_TRUE(Run([&] { return rec->Result.has_value(); }));
    EXPECT_TRUE(op->CloseQuery());
    ASSERT_EQ(modeRequests.size(), 2u);
    EXPECT_EQ(Modes(), "ok 2 1 1 1");
    // The close delay is counted in ticks of the timer period.
    EXPECT_EQ(op->TicksFor(TReadCardsOp::CloseDelayMs), 10);
}

TEST_F(ReadCards, CardsAreEnrolledOneByOneWithTheirResults)
{
    answer = 0;
    Open({1, 1, 1, 1});
    ASSERT_TRUE(Reading());
    // The prompt shows after three seconds of ticks.
    ASSERT_TRUE(Run([&] { return rec->StatusText == "Поднесите карточку к считывателю..."; }, 60));
    const int card1 = (0 << 16) | 1234, card2 = 4321;
    // Two cards in quick succession, then the first again.
    EXPECT_EQ(h.server.Command("card sim 1 1234"), "ok");
    EXPECT_EQ(h.server.Command("card sim 1 4321"), "ok");
    const QString added1 = " Добавлена карточка с номером " + data->CardNumToStr(card1);
    const QString added2 = " Добавлена карточка с номером " + data->CardNumToStr(card2);
    ASSERT_TRUE(Run([&] { return statuses.contains(added2); }));
    EXPECT_LT(statuses.indexOf(added1), statuses.indexOf(added2));
    EXPECT_TRUE(HasCard(card1));
    EXPECT_TRUE(HasCard(card2));
    EXPECT_TRUE(data->Modified);

    EXPECT_EQ(h.server.Command("card sim 1 1234"), "ok");
    const QString twice = "Уже есть карточка с номером " + data->CardNumToStr(card1) + " !";
    ASSERT_TRUE(Run([&] { return rec->StatusText == twice; }));
    EXPECT_EQ(data->cdsCards.IndexOf([&](const TCardRow& r) { return r.CARD_NUM == card1; }, 0), 0);

    // A foreign facility code: reported, nothing added.
    EXPECT_EQ(h.server.Command("card sim 1 777 9"), "ok");
    ASSERT_TRUE(Run([&] { return rec->StatusText == "Считана карта с чужим общим кодом!"; }));
    EXPECT_FALSE(HasCard(777));
    EXPECT_FALSE(HasCard((9 << 16) | 777));
    EXPECT_TRUE(rec->Messages.empty());
}

TEST_F(ReadCards, AFullCardTableIsReported)
{
    answer = 0;
    for (int i = 0; i < data->cdsCards.RecordCount(); ++i) {
        TCardRow row = data->cdsCards.At(i);
        row.FLAGS = 3;
        row.CARD_NUM = 100000 + i;
        data->cdsCards.PostAt(i, row);
    }
    Open({1, 1, 1, 1});
    ASSERT_TRUE(Run([&] { return Modes() == "ok 8 1 1 1"; }));
    EXPECT_EQ(h.server.Command("card sim 1 55"), "ok");
    ASSERT_TRUE(Run([&] { return rec->StatusText == " Не могу добавить карточку!"; }));
}

TEST_F(ReadCards, AControllerErrorEndsTheRun)
{
    answer = 0;
    // A user may poll but not switch reader modes.
    h.StartUdp("127.0.0.1", "admin");
    h.ctl->Memory().Auth[1] = TSimAuthSlot{0, "user"};
    h.ctl->Restart(0);
    h.clock.Advance(10000);
    op = std::make_unique<TReadCardsOp>(*data, h.UdpRec(1, "user"));
    h.Prepare(op->Conn());
    rec = std::make_unique<TOpRecorder>(*op);
    QObject::connect(op.get(), &TReadCardsOp::ReaderQuestion, [this] { op->AnswerReader(0); });
    op->Start();
    ASSERT_TRUE(Run([&] { return rec->Result.has_value(); }));
    EXPECT_FALSE(*rec->Result);
    EXPECT_EQ(rec->LastMessage(), TAppData::ErrorText(3));
    EXPECT_EQ(op->CurrentState(), TReadCardsOp::Stopped);
}

// ---- USB reader ----

struct UsbCase {
    const char* text;
    int fcFirst, fcCount, facility, cnFirst, cnCount;
    TUsbCard::Result status;
    int number;
};

class UsbCards : public ::testing::TestWithParam<UsbCase> {};

TEST_P(UsbCards, Decode)
{
    const UsbCase& c = GetParam();
    TVrkCfgRec cfg;
    cfg.FacilityFirstBit = uint8_t(c.fcFirst);
    cfg.FacilityBitCount = uint8_t(c.fcCount);
    cfg.Facility = uint16_t(c.facility);
    cfg.CardFirstBit = uint8_t(c.cnFirst);
    cfg.CardBitCount = uint8_t(c.cnCount);
    TUsbCard card = UsbCardNumber(QString::fromUtf8(c.text), cfg);
    EXPECT_EQ(card.Status, c.status) << c.text;
    EXPECT_EQ(card.Number, c.number) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Usb, UsbCards,
                         ::testing::Values(UsbCase{"12,345", 16, 0, 0, 0, 16, TUsbCard::Ok, 345},
                                           UsbCase{"12,345", 16, 8, 12, 0, 16, TUsbCard::Ok, 345},
                                           UsbCase{"12,345", 16, 8, 13, 0, 16, TUsbCard::WrongFacility, 0},
                                           UsbCase{"12,345", 0, 0, 0, 0, 24, TUsbCard::Ok, 12 * 65536 + 345},
                                           UsbCase{"786777", 16, 0, 0, 1, 8, TUsbCard::Ok, (786777 >> 1) & 0xFF},
                                           UsbCase{"карта", 16, 0, 0, 0, 16, TUsbCard::ReadError, 0},
                                           UsbCase{"12,99999", 16, 0, 0, 0, 16, TUsbCard::ReadError, 0},
                                           UsbCase{"-5", 0, 0, 0, 40, 32, TUsbCard::Ok, -1}));

// Replies pace only the following of the journal: a reader waiting for a
// card is polled once a tick; a presented card is fetched without waiting
// for the timer, and the waiting goes on at the timer's pace.
TEST_F(ReadCards, RepliesPaceOnlyTheJournalFollowing)
{
    answer = 0;
    Open({1, 1, 1, 1});
    TVartekConnection& conn = op->Conn();
    conn.SetReplyPaced(true);
    ASSERT_TRUE(Reading());
    // Whatever the switch of the reader logged is followed first.
    for (int i = 0; i < 5; ++i)
        h.Step(conn);
    const int before = conn.DataSteps();
    for (int i = 0; i < 20; ++i)
        h.Step(conn);
    EXPECT_FALSE(conn.Bulk());
    EXPECT_EQ(conn.DataSteps(), before);
    const int ticks = conn.TickCount();
    EXPECT_EQ(h.server.Command("card sim 1 1234"), "ok");
    EXPECT_EQ(h.server.Command("card sim 1 4321"), "ok");
    ASSERT_TRUE(Run([&] { return HasCard(4321) && !conn.Bulk(); }, 20));
    EXPECT_TRUE(HasCard(1234));
    EXPECT_GT(conn.DataSteps(), before);
    // The status that announced the cards waits for a tick; what follows,
    // up to the status that shows the journal caught up, does not.
    EXPECT_LE(conn.TickCount() - ticks, 3);
    // Events the controller adds meanwhile are followed as well; once all
    // are seen, nothing steps between ticks.
    for (int i = 0; i < 5; ++i)
        h.Step(conn);
    EXPECT_FALSE(conn.Bulk());
    const int steps = conn.DataSteps();
    for (int i = 0; i < 20; ++i)
        h.Step(conn);
    EXPECT_EQ(conn.DataSteps(), steps);
}
