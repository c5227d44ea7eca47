// Configurations, journals and enrolment through the tool: what a script
// gets back, and what the simulated controller holds afterwards.
#include "CliFixture.h"

#include "Dmappdata.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QThread>

#include <memory>

namespace {
// These exit codes are the ones this file checks by name; other codes are written as plain
// numbers.
constexpr int Ok = 0, NoLink = 4, VerifyFailed = 5;

// The configuration a .vrk file holds, change marks cleared.
std::unique_ptr<TVrkConfig> Image(const QString& dir, const QString& file)
{
    TAppData data(nullptr, dir);
    data.SaveOnDestroy = false;
    auto image = std::make_unique<TVrkConfig>();
    if (!data.LoadFromFile(file))
        return nullptr;
    data.ClearChanges();
    data.TablesToConfig(*image);
    return image;
}
}  // namespace

using CliTransfer = CliFixture;

TEST_F(CliTransfer, DownloadUploadDownloadGivesTheSameConfiguration)
{
    StartSim("auth=1234,cells=1000");
    // The TAppData instances made in this process keep their settings in the test folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Dir.filePath("config"));
    QString a = Dir.filePath("a.vrk"), b = Dir.filePath("b.vrk"), c = Dir.filePath("c.vrk");
    TCliResult first = Run(QStringList{"download", "-o", a, "--quiet"} + Target("1234"));
    ASSERT_EQ(first.code, Ok) << first.err.toStdString();

    // An edited copy: one card and one holiday.
    {
        TAppData data(nullptr, Dir.path());
        data.SaveOnDestroy = false;
        ASSERT_TRUE(data.LoadFromFile(a));
        // The card is written into cell index 4. The simulator's "cells 5 1" query and
        // read->Cells[4] below are both expected to show 777001.
        TCardRow cell = data.cdsCards.At(4);
        cell.FLAGS = 1;
        cell.CARD_NUM = 777001;
        cell.IS_CHANGED = true;
        ASSERT_TRUE(data.cdsCards.PostAt(4, cell));
        THolidayRow h = data.cdsHolidays.At(0);
        h.H_FLAGS = 1;
        h.H_DATE = EncodeDate(2027, 3, 8);
        h.IS_CHANGED = true;
        ASSERT_TRUE(data.cdsHolidays.PostAt(0, h));
        data.Modified = true;
        ASSERT_TRUE(data.SaveToFile(b));
    }
    TCliResult up = Run(QStringList{"upload", b, "--quiet"} + Target("1234"));
    ASSERT_EQ(up.code, Ok) << up.err.toStdString();
    EXPECT_TRUE(up.out.contains("Загрузка конфигурации в контроллер закончена успешно."));
    EXPECT_TRUE(Ctl("get c1 cells 5 1").contains("777001"));

    // The controller restarts after the upload: wait out its silence.
    TCliResult again;
    // Up to 20 attempts are made while the controller stays silent after its restart. Any code
    // other than NoLink ends the loop and must then be Ok.
    for (int i = 0; i < 20; ++i) {
        again = Run(QStringList{"download", "-o", c, "--quiet"} + Target("1234"));
        if (again.code != NoLink)
            break;
    }
    ASSERT_EQ(again.code, Ok) << again.err.toStdString();
    auto written = Image(Dir.path(), b), read = Image(Dir.path(), c);
    ASSERT_TRUE(written && read);
    // Both files pass through Image, so their change marks are cleared before the whole
    // configurations are compared.
    EXPECT_TRUE(*written == *read) << "the configuration read back differs from the one written";
    EXPECT_EQ(read->Cells[4].CardNum, 777001);
    EXPECT_EQ(read->Auths[0].Code, "1234") << "codes compared decoded";

    // A controller that stores that holiday wrongly: verification fails.
    EXPECT_EQ(Ctl("fault c1 bad-holiday 0"), "ok");
    TCliResult bad;
    for (int i = 0; i < 20; ++i) {
        // This uses the same retry as before, in case the controller is still silent. --no-restart
        // leaves it running for the JSON run that follows.
        bad = Run(QStringList{"upload", b, "--quiet", "--no-restart"} + Target("1234"));
        if (bad.code != NoLink)
            break;
    }
    EXPECT_EQ(bad.code, VerifyFailed) << bad.err.toStdString();
    EXPECT_TRUE(bad.err.contains("Количество ошибок: 1")) << bad.err.toStdString();
    // Which element, what was written and what came back.
    EXPECT_TRUE(bad.out.contains("holidays 0: written flags=1 date=08.03.2027; read flags=1 date=")) << bad.out.toStdString();
    // The read date must differ from the written 08.03.2027, so the line really reports a
    // mismatch.
    EXPECT_FALSE(bad.out.contains("read flags=1 date=08.03.2027")) << bad.out.toStdString();
    // The count, the differences and the error object must all be in one JSON document.
    TCliResult json = Run(QStringList{"upload", b, "--quiet", "--no-restart", "--json"} + Target("1234"));
    EXPECT_EQ(json.code, VerifyFailed) << json.err.toStdString();
    QJsonObject o = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_EQ(o["mismatches"].toInt(), 1);
    EXPECT_EQ(o["error"].toObject()["kind"].toString(), "verification") << "the error in the one document";
    QJsonArray diffs = o["differences"].toArray();
    ASSERT_EQ(diffs.size(), 1) << json.out.toStdString();
    EXPECT_EQ(diffs[0].toObject()["section"].toString(), "holidays");
    EXPECT_EQ(diffs[0].toObject()["index"].toInt(), 0);
    EXPECT_TRUE(diffs[0].toObject()["written"].toString().contains("08.03.2027"));
    EXPECT_NE(diffs[0].toObject()["read"].toString(), diffs[0].toObject()["written"].toString());
}

TEST_F(CliTransfer, JournalNarrowedPrintedAsJsonAndCsv)
{
    StartSim("events=100");
    ASSERT_EQ(Ctl("journal c1 1 10"), "ok");
    TCliResult all = Run(QStringList{"events", "--json"} + Target());
    ASSERT_EQ(all.code, Ok) << all.err.toStdString();
    QJsonObject o = QJsonDocument::fromJson(all.out.toUtf8()).object();
    // After the journal command the tool reads ten events, and every one is printed.
    EXPECT_EQ(o["read"].toInt(), 10);
    EXPECT_EQ(o["events"].toArray().size(), 10);

    // --from 3 --to 5 is inclusive: three events, sn 3 to sn 5.
    TCliResult some = Run(QStringList{"events", "--from", "3", "--to", "5", "--json"} + Target());
    ASSERT_EQ(some.code, Ok);
    QJsonArray events = QJsonDocument::fromJson(some.out.toUtf8()).object()["events"].toArray();
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events[0].toObject()["sn"].toInt(), 3);
    EXPECT_EQ(events[2].toObject()["sn"].toInt(), 5);

    QString csv = Dir.filePath("j.csv");
    TCliResult file = Run(QStringList{"events", "--csv", csv, "--quiet"} + Target());
    ASSERT_EQ(file.code, Ok) << file.err.toStdString();
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    // Eleven CR LF pairs mean the header and ten rows, with Windows line ends.
    EXPECT_EQ(bytes.count("\r\n"), 11) << "header and ten events, CR LF";

    TCliResult wrongCode = Run(QStringList{"events", "--code", "300"} + Target());
    // An event code of 300 is refused as bad input with exit code 2.
    EXPECT_EQ(wrongCode.code, 2);
}

TEST_F(CliTransfer, EnrolTakesACardAndPutsTheReaderModesBack)
{
    StartSim("");
    QString out = Dir.filePath("enrolled.vrk");
    // The tool is started directly, because the test must present a card while the tool is
    // running.
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("XDG_CONFIG_HOME", Dir.filePath("config"));
    p.setProcessEnvironment(e);
    p.start(VARTEK_CLI_EXE, QStringList{"enrol", "--reader", "3", "-o", out, "--json"} + Target());
    ASSERT_TRUE(p.waitForStarted(5000));
    // The tool switches reader 3 to card reading first.
    QString modes;
    // This polls for up to 100 rounds of 50 ms, about 5 s, until reader 3 shows mode 8 and the
    // others stay at 1. A card shown earlier would find the reader not yet switched.
    for (int i = 0; i < 100 && modes != "ok 1 1 8 1"; ++i) {
        QThread::msleep(50);
        modes = Ctl("modes c1");
    }
    ASSERT_EQ(modes, "ok 1 1 8 1");
    EXPECT_EQ(Ctl("card c1 3 4242"), "ok");
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), Ok) << p.readAllStandardError().toStdString();
    QJsonArray cards = QJsonDocument::fromJson(p.readAllStandardOutput()).object()["enrolled"].toArray();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0].toInt(), 4242);
    // The modes read here match those from before the enrolment, so reader 3 is back at 1.
    EXPECT_EQ(Ctl("modes c1"), "ok 1 1 1 1") << "the saved modes are sent back";
    auto image = Image(Dir.path(), out);
    ASSERT_TRUE(image);
    // The enrolled card is stored in the first cell of the saved image.
    EXPECT_EQ(image->Cells[0].CardNum, 4242);
}

TEST_F(CliTransfer, EnrolWithoutACardGivesUpWithinItsTime)
{
    StartSim("");
    // --timeout 1 bounds the wait for a card. The run is given 20000 to finish. The modes must be
    // back at 1 1 1 1 even though no card came.
    TCliResult r =
        Run(QStringList{"enrol", "--reader", "1"} + Target() + QStringList{"--timeout", "1"}, QByteArray(), 20000);
    EXPECT_EQ(r.code, NoLink);
    EXPECT_TRUE(r.err.contains("no card within")) << r.err.toStdString();
    EXPECT_EQ(Ctl("modes c1"), "ok 1 1 1 1");
}

// A card waiting at a reader for an access decision: the configuration is
// read all the same; the status, which needs the state, names the card.
TEST_F(CliTransfer, AWaitingCardNeitherStallsADownloadNorReadsAsNoLink)
{
    StartSim("cells=1000");
    // A card left waiting at reader 2 stays for both download runs and for info.
    ASSERT_EQ(Ctl("card c1 2 7654321"), "ok");
    for (const char* pacing : {"--timer-paced", ""}) {
        SCOPED_TRACE(pacing);
        const QString file = Dir.filePath("waiting.vrk");
        QStringList args = QStringList{"download", "-o", file, "--quiet"} + Target();
        if (*pacing)
            args << pacing;
        TCliResult r = Run(args);
        EXPECT_EQ(r.code, Ok) << r.err.toStdString();
        EXPECT_TRUE(QFile::exists(file));
        // The file is removed after each run, so the existence check of the next pacing proves its
        // own download.
        QFile::remove(file);
    }
    TCliResult info = Run(QStringList{"info"} + Target());
    // Info exits 3, the code of a controller error. Its message must name the waiting card and
    // reader 2.
    EXPECT_EQ(info.code, 3) << info.err.toStdString();
    EXPECT_TRUE(info.err.contains("7654321")) << info.err.toStdString();
    EXPECT_TRUE(info.err.contains(QStringLiteral("считывателе 2"))) << info.err.toStdString();
}

// The link is lost in the middle of a download: the tool waits for the
// controller (up to --timeout of silence) and completes.
TEST_F(CliTransfer, ADownloadLosingItsLinkMidwayCompletesWhenItComesBack)
{
    StartSim("cells=20000");
    const QString file = Dir.filePath("lost.vrk");
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("XDG_CONFIG_HOME", Dir.filePath("config"));
    p.setProcessEnvironment(e);
    p.start(VARTEK_CLI_EXE, QStringList{"download", "-o", file, "--quiet", "--timer-paced"} + Target());
    ASSERT_TRUE(p.waitForStarted(5000));
    // Some batches of cells in, far from all: every reply dropped from now.
    auto cellRequests = [&] {
        const QString counts = Ctl("counts c1");
        const int at = counts.indexOf("\"6\":");
        return at < 0 ? 0 : counts.mid(at + 4).section(QRegularExpression("[,}]"), 0, 0).toInt();
    };
    // This waits up to 500 rounds of 10 ms for ten cell requests, so the link is cut partway
    // through the transfer.
    for (int i = 0; i < 500 && cellRequests() < 10; ++i)
        QThread::msleep(10);
    ASSERT_GE(cellRequests(), 10);
    ASSERT_EQ(Ctl("fault c1 drop 1"), "ok");
    QThread::msleep(2500);  // longer than three reply waits: the link is lost
    // The tool must still be running after the replies stop, rather than having given up on the
    // lost link.
    EXPECT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
    ASSERT_EQ(Ctl("fault c1 drop 0"), "ok");
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), Ok) << p.readAllStandardError().toStdString();
    auto image = Image(Dir.path(), file);
    ASSERT_TRUE(image);
    // A full 20000 cells proves the transfer went on to completion after the replies came back.
    EXPECT_EQ(image->CellCount, 20000);
}
