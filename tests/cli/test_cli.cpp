// The vartek tool as a script sees it: output, exit codes, and what the
// simulated controller holds afterwards.
#include "CliFixture.h"

#include "Dmappdata.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QThread>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QUdpSocket>

namespace {
// Exit codes the tool is expected to return. Run reports -1 for a run that did not end normally,
// so a crash or kill never matches any of these.
constexpr int Ok = 0, Failure = 1, BadInput = 2, ControllerError = 3, NoLink = 4, VerifyFailed = 5;
}

using CliArgs = CliFixture;

TEST_F(CliArgs, BadInputIsRefusedBeforeAnyTraffic)
{
    // Run points the XDG folders and the working directory into Dir, so it must exist even though
    // no simulator is started here.
    ASSERT_TRUE(Dir.isValid());
    const QString udp = "--udp";
    // Each case pairs an argument list with a piece of text that must appear in the output.
    struct Case {
        QStringList args;
        const char* said;
    } cases[] = {
        {{}, "usage: vartek"},
        {{"frobnicate", udp, "127.0.0.1"}, "unknown command"},
        {{"info", "--bogus", udp, "127.0.0.1"}, "unknown option --bogus"},
        {{"info"}, "exactly one of --udp"},
        {{"info", udp, "127.0.0.1", "--serial", "COM1"}, "exactly one of --udp"},
        {{"info", udp, "127.0.0.300"}, "not an IPv4 address"},
        {{"info", udp, "127.0.0.1:70000"}, "IP[:PORT]"},
        {{"info", "--serial", "COM17", "--addr", "1"}, "COM1..COM16"},
        {{"info", "--serial", "COM1"}, "--addr"},
        {{"info", "--serial", "COM1", "--addr", "33"}, "--addr takes a number from 0 to 32"},
        {{"info", udp, "127.0.0.1", "--auth", "123456789"}, "at most 8 characters"},
        {{"info", udp, "127.0.0.1", "--auth-file", "/nonexistent/code"}, "cannot read"},
        {{"info", udp, "127.0.0.1", "--timeout", "0"}, "--timeout"},
        {{"info", udp, "127.0.0.1", "--reply-wait", "0"}, "--reply-wait takes milliseconds"},
        {{"info", udp, "127.0.0.1", "--reply-wait", "30001"}, "--reply-wait takes milliseconds"},
        {{"info", udp, "127.0.0.1", "--reply-wait", "soon"}, "--reply-wait takes milliseconds"},
        {{"time", "set", "yesterday", udp, "127.0.0.1"}, "not a date and time"},
        {{"time", "adjust", udp, "127.0.0.1"}, "usage: vartek time"},
        {{"modes", "set", "0", "9", "0", "0", udp, "127.0.0.1"}, "reader modes are numbers"},
        {{"modes", "set", "0", "0", "0", "0", udp, "127.0.0.1"}, "Не указано изменение режима"},
        {{"restart", "4", udp, "127.0.0.1"}, "restart TYPE"},
        {{"firmware", "/nonexistent.bin", udp, "127.0.0.1"}, "Указанный файл не существует!"},
        {{"firmware", "x.bin", "--serial", "COM1", "--addr", "1"}, "Ethernet only"},
    };
    // Every case must end with BadInput, and its text may come on either stream.
    for (const Case& c : cases) {
        // A 10 s limit: argument checks are expected to end at once, and a hang shows as Run's
        // "vartek did not end" failure.
        TCliResult r = Run(c.args, QByteArray(), 10000);
        EXPECT_EQ(r.code, BadInput) << c.args.join(' ').toStdString();
        EXPECT_TRUE((r.err + r.out).contains(QString::fromUtf8(c.said)))
            << c.args.join(' ').toStdString() << ": " << r.err.toStdString();
    }
}

TEST_F(CliArgs, HelpForTheToolAndEachCommand)
{
    // The general help lists each command indented by two spaces. Each command's own help must
    // begin with the usage line naming it.
    TCliResult all = Run({"--help"});
    EXPECT_EQ(all.code, Ok);
    for (const char* cmd : {"info", "time", "modes", "restart", "firmware", "search", "relay"}) {
        EXPECT_TRUE(all.out.contains(QStringLiteral("  %1").arg(cmd))) << cmd;
        TCliResult one = Run({cmd, "--help"});
        EXPECT_EQ(one.code, Ok) << cmd;
        EXPECT_TRUE(one.out.startsWith(QStringLiteral("usage: vartek [controller options] %1").arg(cmd))) << cmd;
    }
    // The general help also lists the exit codes, such as 4 for NoLink.
    EXPECT_TRUE(all.out.contains("4 no link"));
}

using CliSim = CliFixture;

TEST_F(CliSim, InfoReadsTheControllerAndAWrongCodeIsAControllerError)
{
    // The simulated controller accepts only the code 4321. Target adds it as --auth.
    StartSim("auth=4321");
    TCliResult r = Run(QStringList{"info", "--json"} + Target("4321"));
    ASSERT_EQ(r.code, Ok) << r.err.toStdString();
    QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_TRUE(o["online"].toBool());
    // 0x080F is the version the simulator reports, and the network IP is the test's own loopback
    // address. Together they show the answer came from this controller.
    EXPECT_EQ(o["version"].toInt(), 0x080F);
    EXPECT_EQ(o["network"].toObject()["ip"].toString(), Ip);

    TCliResult bad = Run(QStringList{"info"} + Target("1111"));
    EXPECT_EQ(bad.code, ControllerError);
    EXPECT_TRUE(bad.err.contains("Неверный код авторизации!")) << bad.err.toStdString();
    // The wrong code must not be echoed on either stream.
    EXPECT_FALSE((bad.out + bad.err).contains("1111"));
}

TEST_F(CliSim, CodeFromAFileOrTheEnvironmentIsNeverPrinted)
{
    StartSim("auth=97531");
    QFile f(Dir.filePath("code"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("97531\n");
    f.close();
    // Target() without a code, so the code can come only from the file or from VARTEK_AUTH.
    QStringList base = Target();
    TCliResult fromFile = Run(QStringList{"time", "get", "--auth-file", f.fileName()} + base);
    EXPECT_EQ(fromFile.code, Ok) << fromFile.err.toStdString();
    // Run's second argument becomes VARTEK_AUTH. The last run gets neither code, because Run
    // removes that variable, so the controller refuses it.
    TCliResult fromEnv = Run(QStringList{"time", "get"} + base, "97531");
    EXPECT_EQ(fromEnv.code, Ok) << fromEnv.err.toStdString();
    TCliResult none = Run(QStringList{"time", "get"} + base);
    EXPECT_EQ(none.code, ControllerError);
    for (const TCliResult& r : {fromFile, fromEnv, none})
        EXPECT_FALSE((r.out + r.err).contains("97531"));
}

TEST_F(CliSim, ClockAndReaderModesReachTheController)
{
    StartSim("auth=1234");
    // Only "03:04:0" is required of the printed time, because a second or more may pass between
    // setting it and reading it back.
    TCliResult set = Run(QStringList{"time", "set", "2027-01-02 03:04:05"} + Target("1234"));
    ASSERT_EQ(set.code, Ok) << set.err.toStdString();
    EXPECT_TRUE(set.out.startsWith("2027-01-02 03:04:0")) << set.out.toStdString();
    // The control channel reports the controller's clock in ISO form; only the minute is checked.
    EXPECT_TRUE(Ctl("clock c1").startsWith("ok 2027-01-02T03:04:")) << Ctl("clock c1").toStdString();

    // The second reader is set to 7 and the others are given 0. The control channel then shows "1
    // 7 1 1", so the zeros left those readers at the simulator's 1.
    TCliResult modes = Run(QStringList{"modes", "set", "0", "7", "0", "0", "--json"} + Target("1234"));
    ASSERT_EQ(modes.code, Ok) << modes.err.toStdString();
    QJsonArray readers = QJsonDocument::fromJson(modes.out.toUtf8()).object()["readers"].toArray();
    ASSERT_EQ(readers.size(), 4);
    EXPECT_EQ(readers[1].toObject()["mode"].toInt(), 7);
    EXPECT_EQ(readers[1].toObject()["name"].toString(), "Заблокирован");
    EXPECT_EQ(Ctl("modes c1"), "ok 1 7 1 1");
}

TEST_F(CliSim, FirmwareIsWrittenVerifiedAndAMismatchIsExitFive)
{
    StartSim("silence=300");
    QByteArray image;
    // 300 bytes of i*7+1 (truncated to char), a pattern in which a misplaced byte shows.
    for (int i = 0; i < 300; ++i)
        image.append(char(i * 7 + 1));
    QFile f(Dir.filePath("fw.bin"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(image);
    f.close();
    TCliResult r = Run(QStringList{"firmware", f.fileName(), "--quiet", "--yes"} + Target());
    ASSERT_EQ(r.code, Ok) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Загрузка прошивки и рестарт выполнены успешно!"));
    // Reads 384 bytes at 0xC0020000: the 300 image bytes must be followed by 84 zero bytes (300 +
    // 84 = 384).
    QString mem = Ctl("get c1 memory 0xC0020000 384");
    QByteArray expected = image + QByteArray(84, '\0');
    // The hex is compared case-insensitively because the case the control channel uses is not
    // fixed here.
    EXPECT_TRUE(mem.contains(QString::fromLatin1(expected.toHex()), Qt::CaseInsensitive)) << mem.toStdString();

    // Wait out the restart silence, then a block that reads back wrong.
    for (int i = 0; i < 50 && !Ctl("get c1 state").contains("\"Silent\":false"); ++i)
        QThread::msleep(50);
    // 0xC0020105 is offset 0x105 = 261, inside the 300-byte image, so the read-back of that block
    // differs.
    EXPECT_EQ(Ctl("fault c1 mem-flip 0xC0020105"), "ok");
    TCliResult bad = Run(QStringList{"firmware", f.fileName(), "--quiet", "--yes"} + Target());
    EXPECT_EQ(bad.code, VerifyFailed) << bad.err.toStdString();
    EXPECT_TRUE(bad.err.contains("Ошибка верификации!"));
}

TEST_F(CliSim, RestartAndAnUnreachableControllerEndWithinTheirTime)
{
    StartSim("silence=300");
    // The simulator was started with silence=300; the restart must still be reported as done.
    TCliResult r = Run(QStringList{"restart", "0"} + Target());
    EXPECT_EQ(r.code, Ok) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Рестарт выполнен успешно!"));

    // Nobody answers on this address: no link, and within the time limit.
    QStringList nowhere{"--udp",  "127.0.0.1:9", "--local-port", QString::number(21000 + getpid() % 4000),
                        "--tick", "20",          "--timeout",    "3"};
    // The run with --timeout 3 gets a 15 s limit in Run, but must report NoLink within 12 s.
    QElapsedTimer t;
    t.start();
    TCliResult lost = Run(QStringList{"info"} + nowhere, QByteArray(), 15000);
    EXPECT_EQ(lost.code, NoLink);
    EXPECT_LT(t.elapsed(), 12000);
}

// A controller that is back within one reply wait and restarts on every
// restart frame it gets: one command is still one restart.
TEST_F(CliSim, RestartOfAQuicklyRebootingControllerIsOneRestart)
{
    StartSim("silence=20,repeat-restarts");
    // silence=20 with repeat-restarts. A repeated restart frame would restart the controller
    // again, and that would show in the counters below.
    TCliResult r = Run(QStringList{"restart", "0"} + Target());
    EXPECT_EQ(r.code, Ok) << r.err.toStdString();
    EXPECT_EQ(r.out.count("Рестарт выполнен успешно!"), 1);
    auto table = [this](const QString& name) {
        // Control answers start with "ok ", so mid(3) leaves the JSON object.
        return QJsonDocument::fromJson(Ctl("get c1 " + name).mid(3).toUtf8()).object();
    };
    EXPECT_EQ(table("state")["Restarts"].toInt(), 1);
    // Key "30" counts restart frames (see below), so exactly one frame reached the controller.
    EXPECT_EQ(table("counts")["30"].toInt(), 1);
}

// Empty, or larger than the controller's firmware area: refused before
// anything reaches the controller.
TEST_F(CliSim, FirmwareFilesTheControllerCannotTakeAreRefused)
{
    StartSim("silence=300");
    struct Case {
        int size;
        const char* message;
    };
    // 0x40000 + 1 = 262145 bytes, one more than the 262144-byte area named in the message. The
    // empty file gets the "cannot read" message instead.
    const Case cases[] = {{0, "Не могу прочитать файл прошивки!"},
                          {0x40000 + 1, "Файл прошивки больше области прошивки контроллера (262144 байт)!"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        QFile f(Dir.filePath("fw.bin"));
        // Truncate, so the second case does not keep bytes of the first.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(c.size, '\x5A'));
        f.close();
        TCliResult r = Run(QStringList{"firmware", f.fileName(), "--quiet", "--yes"} + Target());
        EXPECT_EQ(r.code, BadInput) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
    }
    // Zero memory writes and zero restarts after both cases show the refusals came before any
    // traffic.
    QJsonObject counts = QJsonDocument::fromJson(Ctl("get c1 counts").mid(3).toUtf8()).object();
    EXPECT_EQ(counts["23"].toInt(), 0);  // no memory write
    EXPECT_EQ(counts["30"].toInt(), 0);  // no restart
}

TEST_F(CliSim, ControllerChosenByNameFromTheDirectory)
{
    StartSim("auth=2468");
    // The configurator's settings and directory, in the test's own folder.
    qputenv("XDG_CONFIG_HOME", Dir.filePath("config").toUtf8());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Dir.filePath("config"));
    {
        // The block ends TAppData's life before the tool is started.
        TAppData data(nullptr, Dir.path());
        data.ChangeControllersPath(Dir.filePath("controllers.dat"));
        TVartekRow row;
        row.VARTEK_ID = 5;
        row.NAME = "Проходная";
        row.CON_TYPE = 2;
        row.ADDR = Ip;
        row.PORT = Port;
        row.AUTH_CODE = "2468";
        ASSERT_TRUE(data.cdsVartek.Append(row));
    }
    // No --udp and no --auth: address, port and code all come from the directory row named
    // "Проходная".
    QStringList args{
        "time",   "get", "--controller", "Проходная", "--local-port", QString::number(22000 + getpid() % 4000),
        "--tick", "20",  "--timeout",    "5"};
    TCliResult r = Run(args);
    EXPECT_EQ(r.code, Ok) << r.err.toStdString();
    // A name not in the directory is bad input, not a link failure.
    TCliResult missing = Run({"time", "get", "--controller", "Склад"});
    EXPECT_EQ(missing.code, BadInput);
    EXPECT_TRUE(missing.err.contains("no controller 'Склад'"));
}

TEST_F(CliSim, SearchListsEachControllerOnceOverTheLoopbackBroadcast)
{
    ASSERT_TRUE(Dir.isValid());
    // Two controllers of their own on a free search port: one VARTEK, one of another make.
    int searchPort = 0;
    {
        // Binding port 0 and closing the socket yields a port that was free a moment ago, used as
        // the search port.
        QUdpSocket u;
        ASSERT_TRUE(u.bind(QHostAddress("127.0.0.1"), 0));
        searchPort = u.localPort();
    }
    Ip = NextIp();
    QString other = NextIp();
    vtest::TSimProcess search;
    // Two controllers answer on that search port, one with type=2. Only the first must be listed,
    // once.
    ASSERT_TRUE(search.Start(VARTEK_SIM_EXE, {"-c", QStringLiteral("udp=%1:0").arg(Ip).toStdString(), "-c",
                                              QStringLiteral("udp=%1:0,type=2").arg(other).toStdString(),
                                              "--search-port", std::to_string(searchPort)}))
        << search.ErrText();
    TCliResult r = Run({"search", "--broadcast", "127.255.255.255", "--search-port", QString::number(searchPort),
                        "--timeout", "1.5", "--json"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QJsonArray found = QJsonDocument::fromJson(r.out.toUtf8()).object()["controllers"].toArray();
    ASSERT_EQ(found.size(), 1) << r.out.toStdString();
    EXPECT_EQ(found[0].toObject()["ip"].toString(), Ip);

    // Nobody listens on searchPort + 1, so the search finds nothing and ends with NoLink.
    TCliResult none = Run(
        {"search", "--broadcast", "127.0.0.1", "--search-port", QString::number(searchPort + 1), "--timeout", "0.5"});
    EXPECT_EQ(none.code, NoLink);
    // "everyone" is not an address, so the search is refused as bad input.
    TCliResult bad = Run({"search", "--broadcast", "everyone"});
    EXPECT_EQ(bad.code, BadInput);
}

// A controller that answers later than the reply wait is reached with a
// longer --reply-wait, and only so: --timeout does not help.
TEST_F(CliSim, LateControllerIsReachedWithALongerReplyWait)
{
    // The simulator answers after delay=700. A 100 ms reply wait misses it; 1500 ms catches it.
    StartSim("delay=700");
    struct Case {
        const char* wait;
        int code;
    } cases[] = {{"100", NoLink}, {"1500", Ok}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait);
        TCliResult r =
            Run(QStringList{"info", "--json", "--reply-wait", c.wait} + Target() + QStringList{"--timeout", "20"});
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        if (c.code == Ok) {
            EXPECT_TRUE(r.out.contains("\"online\"")) << r.out.toStdString();
        }
    }
}

// Another program holds the local port: the next one of the range is taken;
// when it holds them all, exit 1 at once, naming the port.
TEST_F(CliSim, TakenLocalPortIsSkippedOrNamed)
{
    StartSim("");
    const int range = 16;
    // A block of range + 1 free consecutive ports starting at base.
    const int base = vtest::FreeUdpPorts(range + 1);
    ASSERT_GT(base, 0);
    QStringList args{"info",
                     "--udp",
                     QStringLiteral("%1:%2").arg(Ip).arg(Port),
                     "--local-port",
                     QString::number(base),
                     "--tick",
                     "5",
                     "--timeout",
                     "5"};
    {
        // Only base is held, so the tool must take another port of its range and still succeed.
        vtest::THeldUdpPorts held(base, 1);
        ASSERT_TRUE(held.Held());
        TCliResult r = Run(args);
        EXPECT_EQ(r.code, Ok) << r.err.toStdString();
    }
    {
        // All 16 ports from base are held. The tool must fail with exit 1, name base, and not
        // report a lost link.
        vtest::THeldUdpPorts held(base, range);
        ASSERT_TRUE(held.Held());
        TCliResult r = Run(args);
        EXPECT_EQ(r.code, Failure) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::number(base))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("Нет связи"))) << r.err.toStdString();
    }
}
