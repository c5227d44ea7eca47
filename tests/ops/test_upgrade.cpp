// Firmware upgrade against the in-process simulator: the image in 128-byte
// blocks, written, read back, compared, then the restart and its silence.
#include "OpsHarness.h"
#include "OpRecorder.h"

#include "Dmappdata.h"
#include "Uvartekupgradeop.h"
#include "Vartekrequest.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// Every memory address the tests expect is Base plus 128 times a block index, and the simulator's
// memory is read from Base as well.
constexpr uint32_t Base = TVartekUpgradeOp::BaseAddress;

// A file of size bytes 1, 2, 3, ... (never 0, so padding shows).
QString WriteFirmware(const QTemporaryDir& dir, int size, const char* name = "fw.bin")
{
    // A size of 0 leaves the array empty and writes an empty file, which the refusal tests use.
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(1 + i % 251);
    QString path = dir.filePath(name);
    QFile f(path);
    // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that returns
    // a value. A failed open still returns the path, and the later LoadImage then fails.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    // f is closed when it goes out of scope here, so the bytes are on disk before the caller loads
    // the file.
    return path;
}

// The memory address of a memory request (after the authorization block).
uint32_t RequestAddress(TVartekRequest* r)
{
    // The address is four bytes, least significant first, that start right after the 5 leading
    // bytes and the authorization block.
    const int at = 5 + TVartekRequest::AuthBlockSize;
    uint32_t a = 0;
    // The loop runs from the top byte down, so bytes 80 00 02 C0 at at..at+3 give 0xC0020080.
    for (int i = 3; i >= 0; --i)
        a = (a << 8) | r->GetBuf(at + i);
    return a;
}

// Members are destroyed in reverse order, so rec goes before the op it refers to, and op goes
// before the harness it was prepared on.
struct Upgrade {
    TOpsHarness h;
    QTemporaryDir dir;
    std::unique_ptr<TVartekUpgradeOp> op;
    std::unique_ptr<TOpRecorder> rec;
    // memRequests keeps only SetMem and GetMem with their decoded address. codes keeps every code
    // in sending order, so a test can place GetVersion before or after Restart.
    std::vector<std::pair<int, uint32_t>> memRequests;  // command, address
    std::vector<int> codes;                             // every request sent

    // tune runs after the UDP server starts but before the operation exists, so faults, silence
    // and version are set before the first request.
    explicit Upgrade(const std::function<void(TSimController*)>& tune = nullptr)
    {
        h.StartUdp("127.0.0.9");
        if (tune)
            tune(h.ctl);
        op = std::make_unique<TVartekUpgradeOp>(h.UdpRec());
        h.Prepare(op->Conn());
        rec = std::make_unique<TOpRecorder>(*op);
        // The hook is installed before Start, so the very first request is recorded. It captures
        // this, so the fixture must stay where it was built.
        op->Conn().Events.OnRequest = [this](TVartekPoller*, int, TVartekRequest* r) {
            int code = r->GetCode();
            codes.push_back(code);
            if (code == VartekCmd::SetMem || code == VartekCmd::GetMem)
                memRequests.emplace_back(code, RequestAddress(r));
        };
        op->Start();
    }

    // State 2 is what the tests treat as connected. It is the state in which the status reads that
    // the link is set up.
    bool Connect()
    {
        return h.RunUntil(
            op->Conn(), [&] { return op->CurrentState() == 2; }, 50);
    }
    // The default of 400 steps covers a quick restart; the tests with long silences pass 1000 or
    // 3000.
    bool RunToEnd(int steps = 400)
    {
        return h.RunUntil(
            op->Conn(), [&] { return rec->Result.has_value(); }, steps);
    }
};

}  // namespace

// blocks is fileSize rounded up to whole 128-byte blocks: 300 bytes give 3 blocks (384 bytes, 84
// of them padding), and 128 bytes give exactly 1.
struct ImageCase {
    int fileSize;
    int blocks;
};

class UpgradeImages : public ::testing::TestWithParam<ImageCase> {};

TEST_P(UpgradeImages, WritesReadsBackAndRestartsIntoSilence)
{
    const ImageCase c = GetParam();
    Upgrade u;
    EXPECT_EQ(u.rec->StatusText, "Подключаемся...");
    ASSERT_TRUE(u.Connect());
    EXPECT_EQ(u.rec->StatusText, "Установлена связь с контроллером");
    ASSERT_TRUE(u.op->LoadImage(WriteFirmware(u.dir, c.fileSize)));
    // The loaded image is padded to whole blocks, so its size is blocks * 128 and not fileSize.
    ASSERT_EQ(u.op->Image().size(), c.blocks * 128);
    std::vector<int> progress;
    // Progress is connected after the load and before the transfer, so both phases are seen; only
    // values sent with the bar shown are kept.
    QObject::connect(u.op.get(), &TVartekOperation::ProgressChanged, [&](int p, bool on) {
        if (on)
            progress.push_back(p);
    });
    ASSERT_TRUE(u.op->BeginTransfer());
    EXPECT_EQ(u.op->CurrentState(), 3);
    EXPECT_EQ(u.rec->StatusText, "Загрузка прошивки...");
    // Automatic polling is off while blocks are written and read, and is back on once state 5
    // (restart) is reached, as checked below.
    EXPECT_FALSE(u.op->Conn().Item()->AutoPoll);
    // On failure the last recorder message is printed, which shows why the transfer stopped short
    // of state 5.
    ASSERT_TRUE(u.h.RunUntil(
        u.op->Conn(), [&] { return u.op->CurrentState() == 5; }, 100))
        << u.rec->LastMessage().toStdString();
    EXPECT_EQ(u.rec->StatusText, "Рестарт...");
    EXPECT_TRUE(u.op->Conn().Item()->AutoPoll);
    ASSERT_TRUE(u.RunToEnd());

    // All writes first, then all reads, each at 0xC0020000 + 128 * i.
    std::vector<std::pair<int, uint32_t>> expected;
    for (int i = 0; i < c.blocks; ++i)
        expected.emplace_back(VartekCmd::SetMem, Base + 128u * uint32_t(i));
    for (int i = 0; i < c.blocks; ++i)
        expected.emplace_back(VartekCmd::GetMem, Base + 128u * uint32_t(i));
    EXPECT_EQ(u.memRequests, expected);
    // The memory holds the file and zero bytes up to the block's end.
    const uint8_t* mem = u.h.ctl->MemAt(Base, c.blocks * 128);
    ASSERT_NE(mem, nullptr);
    // For 300 bytes, offsets 0..299 must hold the file pattern and 300..383 must be zero.
    for (int i = 0; i < c.blocks * 128; ++i)
        ASSERT_EQ(mem[i], i < c.fileSize ? uint8_t(1 + i % 251) : 0) << "byte " << i;
    // The simulator's unwritten memory reads 0xFF, so this byte shows that nothing past the padded
    // image was written.
    EXPECT_EQ(u.h.ctl->MemAt(Base + uint32_t(c.blocks * 128), 1)[0], 0xFF);  // untouched beyond

    EXPECT_EQ(u.h.ctl->Restarts(), 1);
    EXPECT_EQ(*u.rec->Result, true);
    ASSERT_EQ(u.rec->Messages.size(), 1u);
    // With no tune the simulator reports version 0x080F, and the success text names it.
    EXPECT_EQ(u.rec->LastMessage(), "Загрузка прошивки и рестарт выполнены успешно!\nВерсия прошивки: 0x080F");
    EXPECT_EQ(u.rec->Messages[0].Icon, TOpIcon::Information);
    EXPECT_EQ(u.op->CurrentState(), 0);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    // 100 appears twice: once at the end of the write phase and once at the end of the read-back
    // phase.
    EXPECT_EQ(std::count(progress.begin(), progress.end(), 100), 2);  // once per phase
}

// The test names become File300 and File128.
INSTANTIATE_TEST_SUITE_P(Upgrade, UpgradeImages, ::testing::Values(ImageCase{300, 3}, ImageCase{128, 1}),
                         [](const auto& info) { return "File" + std::to_string(info.param.fileSize); });

TEST(Upgrade, UnreadableFilesChangeNothing)
{
    Upgrade u;
    ASSERT_TRUE(u.Connect());
    // An empty file is refused as unreadable, not as missing.
    EXPECT_FALSE(u.op->LoadImage(WriteFirmware(u.dir, 0)));
    EXPECT_EQ(u.rec->LastMessage(), "Не могу прочитать файл прошивки!");
    EXPECT_FALSE(u.op->LoadImage(u.dir.filePath("missing.bin")));
    EXPECT_EQ(u.rec->LastMessage(), "Указанный файл не существует!");
    // A directory path gets the same message as a missing file.
    EXPECT_FALSE(u.op->LoadImage(u.dir.path()));  // a folder is no file
    EXPECT_EQ(u.rec->LastMessage(), "Указанный файл не существует!");
    for (const auto& m : u.rec->Messages)
        EXPECT_EQ(m.Icon, TOpIcon::Error);
    EXPECT_FALSE(u.op->BeginTransfer());  // nothing read, nothing sent
    // Ten idle steps show that a refused load leaves the operation connected, with no memory
    // request sent and no result.
    for (int i = 0; i < 10; ++i)
        u.h.Step(u.op->Conn());
    EXPECT_EQ(u.op->CurrentState(), 2);
    EXPECT_TRUE(u.memRequests.empty());
    EXPECT_FALSE(u.rec->Result.has_value());
}

// Success needs the controller to answer again after the restart; its
// version, read then, is named. The restart goes out once however soon the
// controller is back: within one reply wait, after the link fell silent, or
// an old controller that has no version command.
struct ComeBackCase {
    // name is the test name. silenceMs is how long the simulator stays silent after a restart.
    // oldKind selects a controller without the version command, whose success text has no version
    // line.
    const char* name;
    int silenceMs;
    bool oldKind;
    QString text;
};

class UpgradeComesBack : public ::testing::TestWithParam<ComeBackCase> {};

TEST_P(UpgradeComesBack, SuccessOnceTheControllerAnswersAgain)
{
    const ComeBackCase& c = GetParam();
    // RepeatRestarts makes the simulator restart on every restart frame, so a resent frame would
    // show as a second restart in the counts.
    Upgrade u([&c](TSimController* ctl) {
        ctl->Faults().RepeatRestarts = true;
        ctl->SetSilence(c.silenceMs, 0);
        // A version other than the default 0x080F makes sure the text names the version read after
        // the restart.
        ctl->Memory().Version = 0x0912;
        ctl->Memory().OldKind = c.oldKind;
    });
    ASSERT_TRUE(u.Connect());
    ASSERT_TRUE(u.op->LoadImage(WriteFirmware(u.dir, 300)));
    ASSERT_TRUE(u.op->BeginTransfer());
    ASSERT_TRUE(u.RunToEnd(1000));
    // Fifty more steps after the result, then one more server pass with zero wait, so any late
    // frame would be counted.
    for (int i = 0; i < 50; ++i)  // nothing follows the end
        u.h.Step(u.op->Conn());
    u.h.server.RunOnce(0);
    EXPECT_EQ(u.h.ctl->Count(VartekCmd::Restart), 1);
    EXPECT_EQ(u.h.ctl->Restarts(), 1);
    EXPECT_TRUE(*u.rec->Result) << u.rec->LastMessage().toStdString();
    ASSERT_EQ(u.rec->Messages.size(), 1u);
    EXPECT_EQ(u.rec->LastMessage(), c.text);
    // The version was asked after the restart, not before.
    auto restart = std::find(u.codes.begin(), u.codes.end(), int(VartekCmd::Restart));
    ASSERT_NE(restart, u.codes.end());
    EXPECT_EQ(std::count(u.codes.begin(), restart, int(VartekCmd::GetVersion)), 0);
    EXPECT_GE(std::count(restart, u.codes.end(), int(VartekCmd::GetVersion)), 1);
}

// Quick returns within 500 ms; AfterTheLinkFell stays silent for 3000 ms; OldKind has no version
// command and gets the text without a version line.
INSTANTIATE_TEST_SUITE_P(
    Upgrade, UpgradeComesBack,
    ::testing::Values(ComeBackCase{"Quick", 500, false,
                                   "Загрузка прошивки и рестарт выполнены успешно!\nВерсия прошивки: 0x0912"},
                      ComeBackCase{"AfterTheLinkFell", 3000, false,
                                   "Загрузка прошивки и рестарт выполнены успешно!\nВерсия прошивки: 0x0912"},
                      ComeBackCase{"OldKind", 500, true, "Загрузка прошивки и рестарт выполнены успешно!"}),
    [](const auto& info) { return std::string(info.param.name); });

// A controller that does not come back within the bound, or never went
// silent for the restart, leaves the upgrade unconfirmed: a failure, once
// the bound (counted in timer ticks from the restart request) is over.
struct UnconfirmedCase {
    // kind is the expected End kind, and restarts is how many restarts the simulator must have
    // actually performed.
    const char* name;
    std::function<void(TSimController*)> tune;
    QString text;
    TOpResult::TKind kind;
    int restarts;
};

class UpgradeUnconfirmed : public ::testing::TestWithParam<UnconfirmedCase> {};

TEST_P(UpgradeUnconfirmed, FailsAfterTheBound)
{
    const UnconfirmedCase& c = GetParam();
    Upgrade u(c.tune);
    // -1 means the operation never entered Restarting; the ASSERT below catches that.
    int restartTick = -1;
    QObject::connect(u.op.get(), &TVartekOperation::StateChanged, [&](int state) {
        if (state == TVartekUpgradeOp::Restarting)
            restartTick = u.op->Conn().TickCount();
    });
    ASSERT_TRUE(u.Connect());
    ASSERT_TRUE(u.op->LoadImage(WriteFirmware(u.dir, 200)));
    ASSERT_TRUE(u.op->BeginTransfer());
    ASSERT_TRUE(u.RunToEnd(3000));
    ASSERT_GE(restartTick, 0);
    // The failure must not come before TicksFor(ComeBackMs) timer ticks have passed since the
    // restart state was entered.
    EXPECT_GE(u.op->Conn().TickCount() - restartTick, u.op->TicksFor(TVartekUpgradeOp::ComeBackMs));
    EXPECT_FALSE(*u.rec->Result);
    EXPECT_EQ(u.rec->End->Kind, c.kind);
    ASSERT_EQ(u.rec->Messages.size(), 1u);
    EXPECT_EQ(u.rec->LastMessage(), c.text);
    EXPECT_EQ(u.rec->Messages[0].Icon, TOpIcon::Error);
    EXPECT_EQ(u.op->CurrentState(), 0);
    EXPECT_EQ(u.h.ctl->Count(VartekCmd::Restart), 1);
    EXPECT_EQ(u.h.ctl->Restarts(), c.restarts);
}

// NeverBack stays silent for 3600000 ms, an hour, and ends as LinkLost with one restart done.
// NeverRestarts ignores the restart, so no restart is done and the end kind is ControllerError.
INSTANTIATE_TEST_SUITE_P(
    Upgrade, UpgradeUnconfirmed,
    ::testing::Values(UnconfirmedCase{"NeverBack",
                                      [](TSimController* c) {
                                          c->Faults().RepeatRestarts = true;
                                          c->SetSilence(3600000, 0);
                                      },
                                      "Контроллер не ответил после рестарта: обновление не подтверждено.",
                                      TOpResult::LinkLost, 1},
                      UnconfirmedCase{"NeverRestarts", [](TSimController* c) { c->Faults().NoRestart = true; },
                                      "Контроллер не выполнил рестарт: обновление не подтверждено.",
                                      TOpResult::ControllerError, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A file larger than the controller's firmware area is refused before
// anything is written, like an empty one; the area itself fits.
TEST(Upgrade, FilesLargerThanTheFirmwareAreaAreRefused)
{
    Upgrade u;
    ASSERT_TRUE(u.Connect());
    const QString tooLarge = QStringLiteral("Файл прошивки больше области прошивки контроллера (262144 байт)!");
    struct Case {
        int size;
        QString message;  // empty: accepted
    };
    // The accepted size comes last. Since no transfer is begun after it, the SetMem count below
    // must still be zero.
    const Case cases[] = {{0, "Не могу прочитать файл прошивки!"},
                          {TVartekUpgradeOp::ImageAreaSize + 1, tooLarge},
                          {TVartekUpgradeOp::ImageAreaSize + 4096, tooLarge},
                          {TVartekUpgradeOp::ImageAreaSize, QString()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Messages are cleared for each case, so Messages[0] and LastMessage belong to that case;
        // for the accepted size LastMessage must be empty.
        u.rec->Messages.clear();
        // The same file name is reused, and QFile's WriteOnly open truncates it for each size.
        const bool loaded = u.op->LoadImage(WriteFirmware(u.dir, c.size, "big.bin"));
        EXPECT_EQ(loaded, c.message.isEmpty());
        EXPECT_EQ(u.rec->LastMessage(), c.message);
        if (!loaded) {
            EXPECT_EQ(u.rec->Messages[0].Icon, TOpIcon::Error);
            EXPECT_FALSE(u.op->BeginTransfer());
        }
    }
    for (int i = 0; i < 10; ++i)
        u.h.Step(u.op->Conn());
    EXPECT_EQ(u.op->CurrentState(), 2);
    EXPECT_EQ(u.h.ctl->Count(VartekCmd::SetMem), 0);
    EXPECT_TRUE(u.memRequests.empty());
    EXPECT_FALSE(u.rec->Result.has_value());
}

TEST(Upgrade, MismatchInTheLastBlockFailsWithoutRestart)
{
    // The fault is placed at Base + 296, byte 40 of the third block, so the first two blocks
    // verify and the last one does not.
    Upgrade u([](TSimController* c) { c->Faults().MemFlip = Base + 256 + 40; });
    ASSERT_TRUE(u.Connect());
    ASSERT_TRUE(u.op->LoadImage(WriteFirmware(u.dir, 300)));
    ASSERT_TRUE(u.op->BeginTransfer());
    ASSERT_TRUE(u.RunToEnd());
    EXPECT_FALSE(*u.rec->Result);
    EXPECT_EQ(u.rec->LastMessage(), "Ошибка верификации!");
    // 300 bytes make 3 blocks; the count includes the block that failed.
    EXPECT_EQ(u.op->BlocksDone(), 3);  // the first two matched
    EXPECT_EQ(u.h.ctl->Count(VartekCmd::Restart), 0);
    EXPECT_EQ(u.h.ctl->Restarts(), 0);
    EXPECT_EQ(u.op->CurrentState(), 0);
}

TEST(Upgrade, AControllerThatKeepsAnsweringAfterTheRestartKeepsWaiting)
{
    Upgrade u([](TSimController* c) { c->Faults().NoRestart = true; });
    ASSERT_TRUE(u.Connect());
    ASSERT_TRUE(u.op->LoadImage(WriteFirmware(u.dir, 200)));
    ASSERT_TRUE(u.op->BeginTransfer());
    // Waits until the restart command has reached the simulator, which with NoRestart does not
    // restart.
    ASSERT_TRUE(u.h.RunUntil(
        u.op->Conn(), [&] { return u.h.ctl->Count(VartekCmd::Restart) > 0; }, 100));
    // Within these 200 steps the bound that ends the NeverRestarts case has not yet run out, so
    // the operation is still waiting.
    for (int i = 0; i < 200; ++i)
        u.h.Step(u.op->Conn());
    EXPECT_EQ(u.op->CurrentState(), 5);
    EXPECT_EQ(u.rec->StatusText, "Рестарт...");
    EXPECT_FALSE(u.rec->Result.has_value());
    EXPECT_TRUE(u.rec->Messages.empty());
    // Polling resumed in the restart wait and the controller keeps answering it, so the wait
    // neither succeeds nor times out.
    EXPECT_GT(u.h.ctl->Count(VartekCmd::Poll), 10);  // still polled, still answering
}

TEST(Upgrade, AnErrorReplyEndsTheTransfer)
{
    // Memory writes need administrator rights: a user code is refused.
    TOpsHarness h;
    h.StartUdp("127.0.0.1", "admin");
    // Slot 1 gets a user code while the harness signs in as admin elsewhere.
    h.ctl->Memory().Auth[1] = TSimAuthSlot{0, "user"};
    // The simulator is restarted after the slot change, and the clock is moved past the silence
    // that follows before the operation starts.
    h.ctl->Restart(0);
    h.clock.Advance(10000);  // past the restart's silence
    // The operation signs in through slot 1 with the user code, so its SetMem is refused.
    TVartekUpgradeOp op(h.UdpRec(1, "user"));
    h.Prepare(op.Conn());
    TOpRecorder rec(op);
    QTemporaryDir dir;
    op.Start();
    ASSERT_TRUE(h.RunUntil(
        op.Conn(), [&] { return op.CurrentState() == 2; }, 50));
    ASSERT_TRUE(op.LoadImage(WriteFirmware(dir, 10)));
    ASSERT_TRUE(op.BeginTransfer());
    ASSERT_TRUE(h.RunUntil(
        op.Conn(), [&] { return rec.Result.has_value(); }, 100));
    EXPECT_FALSE(*rec.Result);
    EXPECT_EQ(rec.LastMessage(), TAppData::ErrorText(3));
    EXPECT_EQ(op.CurrentState(), 0);
}

// A memory reply whose block is not inside the image is a verification
// error; nothing outside the image is read.
TEST(Upgrade, MemoryRepliesOutsideTheImageAreVerificationErrors)
{
    // Cases: a whole block before Base, one byte before Base, one past the 384-byte image, an
    // address inside the image but not on a block start, and zero.
    const long cases[] = {long(Base) - 128, long(Base) - 1, long(Base) + 384, long(Base) + 257, 0};
    for (long address : cases) {
        // Each address needs a fresh fixture, because the first wrong reply ends the operation.
        Upgrade u;
        ASSERT_TRUE(u.Connect());
        ASSERT_TRUE(u.op->LoadImage(WriteFirmware(u.dir, 300)));
        ASSERT_TRUE(u.op->BeginTransfer());
        // State 4 is reached after the writes, when replies are compared with the image.
        ASSERT_TRUE(u.h.RunUntil(
            u.op->Conn(), [&] { return u.op->CurrentState() == 4; }, 100));
        uint8_t block[128] = {};
        // The memory reply is injected straight into the interface's event, with no poller and 128
        // zero bytes at the given address.
        u.op->Conn().Int().Events.OnMem(nullptr, 1, address, block, 128);
        EXPECT_EQ(u.rec->LastMessage(), "Ошибка верификации!") << address;
        EXPECT_EQ(u.op->CurrentState(), 0) << address;
    }
}

TEST(Upgrade, RepliesNotTheTimerPaceTheTransfer)
{
    Upgrade u;
    TVartekConnection& conn = u.op->Conn();
    conn.SetReplyPaced(true);
    ASSERT_TRUE(u.Connect());
    // 256 * 1024 bytes make 2048 blocks of 128.
    ASSERT_TRUE(u.op->LoadImage(WriteFirmware(u.dir, 256 * 1024)));
    ASSERT_EQ(u.op->Image().size(), 256 * 1024);
    ASSERT_TRUE(u.op->BeginTransfer());
    // The counts are reset after connecting, so only the transfer's exchanges are counted.
    u.h.ctl->ResetCounts();
    int ticksBefore = conn.TickCount();
    ASSERT_TRUE(u.h.RunUntil(
        conn, [&] { return u.op->CurrentState() == 5 || u.op->CurrentState() == 0; }, 2000));
    ASSERT_EQ(u.op->CurrentState(), 5);
    int timerTicks = conn.TickCount() - ticksBefore;
    int64_t exchanges = u.h.ctl->Count(VartekCmd::SetMem) + u.h.ctl->Count(VartekCmd::GetMem);
    // 2048 writes plus 2048 reads.
    EXPECT_EQ(exchanges, 2 * 2048);
    // With 4096 exchanges this allows at most 40 timer ticks, under one tick per 100 exchanges.
    EXPECT_LT(timerTicks * 100, exchanges) << timerTicks << " timer periods";
    EXPECT_GE(conn.DataSteps(), 4000);
    // The number of timer periods is recorded as a property in gtest's report.
    RecordProperty("TimerPeriods", timerTicks);
    const uint8_t* mem = u.h.ctl->MemAt(Base, 256 * 1024);
    EXPECT_EQ(std::memcmp(mem, u.op->Image().constData(), 256 * 1024), 0);
}
