// The tool as scripts and operators meet it: the JSON error object, relays,
// the firmware question, serial lines named as given, Ctrl-C in a transfer,
// versions, shell completion and the man page.
#include "CliFixture.h"
#include "CliTerminal.h"

#include "Dmappdata.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QThread>

#include <csignal>

namespace {
// These are the exit codes the tool is expected to give. The JSON test pairs each with a kind
// name: bad_input 2, no_link 4, controller 3, verification 5, local 1.
constexpr int Ok = 0, Failure = 1, BadInput = 2, ControllerError = 3, NoLink = 4, VerifyFailed = 5;

// TestEnv builds the environment for processes this file starts itself rather than through Run.
// XDG_CONFIG_HOME points inside the test folder. VARTEK_AUTH is removed, so a value set in the
// runner's environment does not reach the tool.
QProcessEnvironment TestEnv(const QTemporaryDir& dir)
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    e.remove("VARTEK_AUTH");
    return e;
}

// The commands the tool's help lists.
QStringList HelpCommands(const QString& help)
{
    QStringList names;
    // This keeps the text after the first "Commands:\n" up to the first blank line. When the help
    // has no such heading, section gives an empty string and the list comes back empty.
    const QString commands = help.section("Commands:\n", 1).section("\n\n", 0, 0);
    // A command's line starts with its name; a long synopsis goes on, deeper
    // indented, on the next.
    for (const QString& line : commands.split('\n', Qt::SkipEmptyParts))
        if (line.startsWith(QLatin1String("  ")) && !line.startsWith(QLatin1String("   ")))
            names << line.trimmed().section(' ', 0, 0);
    return names;
}

// This returns an empty string when the file cannot be opened. The man page test checks for that
// with ASSERT_FALSE(man.isEmpty()).
QString ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
}  // namespace

// This fixture adds helpers that write inputs into the test folder and read tables back from the
// simulated controller through Ctl.
class CliScript : public CliFixture {
protected:
    // A firmware image of its own.
    QString FirmwareFile(int size = 300)
    {
        // The file is always fw.bin in the test folder. It is truncated, so a later call with a
        // smaller size leaves no bytes of an earlier image behind.
        QFile f(Dir.filePath("fw.bin"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (int i = 0; i < size; ++i)
            f.putChar(char(i * 7 + 1));
        return f.fileName();
    }
    // One table of the simulated controller, as JSON.
    QJsonObject Table(const QString& name)
    {
        // The first three characters of the Ctl reply are dropped before the JSON is parsed. A
        // rest that does not parse gives an empty object, so any field read from it comes back as
        // 0.
        return QJsonDocument::fromJson(Ctl("get c1 " + name).mid(3).toUtf8()).object();
    }
    // Bits 8 to 11 of IOStat hold relays 1 to 4, and relay 1 ends up in bit 0. For example, IOStat
    // 0x0A00 gives 0b1010: relays 2 and 4 are on.
    int RelayBits() { return (Table("state")["IOStat"].toInt() >> 8) & 0xF; }
    // The controller's directory in the test's own settings folder.
    void Directory(const QList<QString>& names)
    {
        // This process's XDG_CONFIG_HOME is set to the same folder TestEnv gives the child
        // processes, and QSettings is pointed there too. That way TAppData below and the
        // completion script's tool see one configuration.
        qputenv("XDG_CONFIG_HOME", Dir.filePath("config").toUtf8());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Dir.filePath("config"));
        TAppData data(nullptr, Dir.path());
        data.ChangeControllersPath(Dir.filePath("controllers.dat"));
        int id = 1;
        for (const QString& name : names) {
            TVartekRow row;
            row.VARTEK_ID = id++;
            row.NAME = name;
            row.CON_TYPE = 2;
            row.ADDR = "127.0.0.1";
            row.PORT = 2048;
            ASSERT_TRUE(data.cdsVartek.Append(row));
        }
    }
};

// With --json every failure is one JSON document on standard output whose
// error object names the kind and carries the exit code.
TEST_F(CliScript, EveryKindOfFailureIsOneJsonErrorObject)
{
    StartSim("auth=4321,silence=300");
    // This fault is injected for the firmware case, which expects VerifyFailed. The other cases do
    // not depend on it.
    ASSERT_EQ(Ctl("fault c1 mem-flip 0xC0020105"), "ok");
    const QString fw = FirmwareFile();
    // These options send to port 9 on localhost from a free local port, with a short tick and a
    // one-unit timeout. "time get" therefore finds no answer and gives NoLink quickly.
    const QStringList nowhere{"--udp",  "127.0.0.1:9", "--local-port", QString::number(vtest::FreeUdpPort()),
                              "--tick", "20",          "--timeout",    "1"};
    struct Case {
        QStringList args;
        int code;
        const char* kind;
        const char* text;
    } cases[] = {
        {QStringList{"info", "--bogus"}, BadInput, "bad_input", "unknown option --bogus"},
        {QStringList{"relay", "1", "sideways"} + Target("4321"), BadInput, "bad_input", "not a relay command"},
        {QStringList{"time", "get"} + nowhere, NoLink, "no_link", "no answer"},
        {QStringList{"time", "get"} + Target("1111"), ControllerError, "controller", "Неверный код авторизации!"},
        {QStringList{"firmware", fw, "--yes", "--quiet"} + Target("4321"), VerifyFailed, "verification",
         "Ошибка верификации!"},
        {QStringList{"download", "-o", Dir.filePath("no/such/folder/x.vrk"), "--quiet"} + Target("4321"), Failure,
         "local", "no/such/folder/x.vrk"},
    };
    // Each case runs twice, with and without --json. The same exit code is expected both times.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TCliResult r = Run(c.args + QStringList{"--json"});
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        QJsonParseError parse;
        QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &parse);
        // ASSERT stops the whole test at the first case whose standard output is not exactly one
        // JSON document. The later fields of that case would mean nothing.
        ASSERT_EQ(parse.error, QJsonParseError::NoError) << "one JSON document: " << r.out.toStdString();
        QJsonObject e = doc.object()["error"].toObject();
        EXPECT_EQ(e["kind"].toString(), c.kind) << r.out.toStdString();
        EXPECT_EQ(e["code"].toInt(), c.code);
        EXPECT_TRUE(e["text"].toString().contains(QString::fromUtf8(c.text))) << r.out.toStdString();
        // The first line of the JSON text must also be on standard error, so --json adds the
        // document without hiding the message from an operator.
        EXPECT_TRUE(r.err.contains(e["text"].toString().section('\n', 0, 0))) << "the same text on standard error";
        if (c.code == ControllerError) {
            // The default of -1 makes a missing controller_code fail the check instead of reading
            // as 0.
            EXPECT_EQ(e["controller_code"].toInt(-1), 2) << "the controller's code of a wrong authorization";
        }
        // Without --json: no JSON on standard output.
        TCliResult text = Run(c.args);
        EXPECT_EQ(text.code, c.code);
        EXPECT_FALSE(text.out.contains("\"error\"")) << text.out.toStdString();
    }
    // A command whose output is JSON when it fails carries the error in it.
    TCliResult info = Run(QStringList{"info", "--json"} + Target("1111"));
    EXPECT_EQ(info.code, ControllerError);
    QJsonObject o = QJsonDocument::fromJson(info.out.toUtf8()).object();
    EXPECT_TRUE(o["online"].toBool()) << info.out.toStdString();
    EXPECT_EQ(o["error"].toObject()["kind"].toString(), "controller") << info.out.toStdString();
}

TEST_F(CliScript, RelayCommandsAreAcknowledgedAndSwitchTheOutputs)
{
    // The cases run in order on one controller, so each expected bit set builds on the one before.
    // "2 on" gives 0010. "4 2" uses the numeric command 2 (on) and gives 1010. "2 off" gives 1000.
    // "3 pulse 255" gives 1100 and is reported as 25.5 s. "4 1" uses command 1 (off) and gives
    // 0100. "9 on" is refused by the controller and leaves 0100.
    StartSim("auth=1234");
    struct Case {
        QStringList args;
        int code;
        int bits;  // relays 1..4 on afterwards
        const char* said;
    } cases[] = {
        {{"2", "on"}, Ok, 0b0010, "relay 2: on"},
        {{"4", "2"}, Ok, 0b1010, "relay 4: on"},
        {{"2", "off"}, Ok, 0b1000, "relay 2: off"},
        {{"3", "pulse", "255"}, Ok, 0b1100, "relay 3: pulse of 25.5 s"},
        {{"4", "1"}, Ok, 0b0100, "relay 4: off"},
        {{"9", "on"}, ControllerError, 0b0100, "Неверные данные!"},  // a relay it does not have
    };
    // Counter "4" of the simulator counts relay frames. It grows once per case, including relay 9,
    // which reached the controller and was refused there.
    int sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        TCliResult r = Run(QStringList{"relay"} + c.args + Target("1234"));
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_TRUE((r.out + r.err).contains(QString::fromUtf8(c.said))) << (r.out + r.err).toStdString();
        EXPECT_EQ(RelayBits(), c.bits);
        EXPECT_EQ(Table("counts")["4"].toInt(), ++sent) << "one relay frame a command";
    }
    // The pulse ends by itself on the controller: the frame carried its length.
    TCliResult pulse = Run(QStringList{"relay", "1", "pulse", "1", "--json"} + Target("1234"));
    ASSERT_EQ(pulse.code, Ok) << pulse.err.toStdString();
    QJsonObject o = QJsonDocument::fromJson(pulse.out.toUtf8()).object();
    EXPECT_EQ(o["relay"].toInt(), 1);
    EXPECT_EQ(o["command"].toInt(), 3);
    EXPECT_EQ(o["pulse"].toInt(), 1);
    // (The controller looks at its timers when a frame comes: a poll each time.)
    for (int i = 0; i < 50 && (RelayBits() & 1); ++i) {
        QThread::msleep(50);
        Run(QStringList{"time", "get"} + Target("1234"));
    }
    EXPECT_EQ(RelayBits(), 0b0100);
    // The pulse command was one more relay frame. The count check below has to include it.
    ++sent;

    // Refused before anything is sent.
    const QStringList wrong[] = {{"0", "on"}, {"257", "on"}, {"1", "toggle"}, {"1", "4"},
                                 {"1", "pulse"}, {"1", "pulse", "256"}, {"1"}, {"1", "on", "5", "6"}};
    for (const QStringList& args : wrong) {
        TCliResult r = Run(QStringList{"relay"} + args + Target("1234"));
        EXPECT_EQ(r.code, BadInput) << args.join(' ').toStdString();
    }
    // An unchanged frame count proves that none of the refused commands sent anything.
    EXPECT_EQ(Table("counts")["4"].toInt(), sent);
    // Without the code: the controller refuses.
    TCliResult noCode = Run(QStringList{"relay", "1", "on"} + Target());
    EXPECT_EQ(noCode.code, ControllerError) << noCode.err.toStdString();
}

// Firmware replaces the controller's program: a script says --yes, an
// operator answers the question.
TEST_F(CliScript, FirmwareIsWrittenOnlyWhenConfirmed)
{
    StartSim("silence=300");
    const QString fw = FirmwareFile();
    // This run is neither on a terminal nor given --yes, so the tool refuses with BadInput.
    // Sim.Requests confirms the controller got no request at all.
    TCliResult refused = Run(QStringList{"firmware", fw, "--quiet"} + Target());
    EXPECT_EQ(refused.code, BadInput);
    EXPECT_TRUE(refused.err.contains("pass --yes")) << refused.err.toStdString();
    EXPECT_EQ(Sim.Requests("c1"), 0) << "nothing sent at all";

    // On a terminal: anything but yes leaves the controller alone.
    {
        // TCliTerminal runs the tool on a terminal, so it asks the question. The prompt must name
        // both the image file and the controller's address.
        TCliTerminal t;
        ASSERT_TRUE(t.Start(VARTEK_CLI_EXE, QStringList{"firmware", fw, "--quiet"} + Target(), TestEnv(Dir)));
        ASSERT_TRUE(t.ReadUntil([](const QByteArray& s) { return s.contains("[y/N]"); }, 10000)) << t.Shown.data();
        EXPECT_TRUE(t.Shown.contains(fw.toUtf8())) << t.Shown.data();
        EXPECT_TRUE(t.Shown.contains(QStringLiteral("%1:%2").arg(Ip).arg(Port).toUtf8())) << t.Shown.data();
        // "n" gives Failure with zero requests, which shows the question comes before any contact
        // with the controller.
        t.Type("n\n");
        ASSERT_TRUE(t.WaitForEnd(10000));
        EXPECT_EQ(t.Process.exitCode(), Failure) << t.Shown.data();
        EXPECT_EQ(Sim.Requests("c1"), 0);
    }
    {
        TCliTerminal t;
        ASSERT_TRUE(t.Start(VARTEK_CLI_EXE, QStringList{"firmware", fw, "--quiet"} + Target(), TestEnv(Dir)));
        ASSERT_TRUE(t.ReadUntil([](const QByteArray& s) { return s.contains("[y/N]"); }, 10000)) << t.Shown.data();
        t.Type("yes\n");
        ASSERT_TRUE(t.WaitForEnd(30000));
        EXPECT_EQ(t.Process.exitCode(), Ok) << t.Shown.data();
        // Counter "23" is read as the sign that image frames reached the controller. The test
        // waits longer here because the whole image is transferred.
        EXPECT_GT(Table("counts")["23"].toInt(), 0) << "the image was written";
    }
}

TEST_F(CliScript, DownloadReportsTheControllersOwnCellCount)
{
    // With 2000 cells in the simulator, the count printed must be the controller's own figure
    // rather than a fixed size.
    StartSim("cells=2000");
    TCliResult r = Run(QStringList{"download", "-o", Dir.filePath("d.vrk")} + Target());
    ASSERT_EQ(r.code, Ok) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("(2000 cells)")) << r.err.toStdString();
}

// A device path is named as given, not by the COM port it is mapped to.
TEST_F(CliScript, ASerialLineIsNamedAsGiven)
{
    ASSERT_TRUE(Dir.isValid());
    // The simulator makes controller c1 reachable on a pseudo-terminal at bus address 3. Field
    // reads that device's path from the simulator's output.
    ASSERT_TRUE(Sim.Start({"-c", "pty=line1,addr=3"})) << Sim.Process.ErrText();
    const QString device = QString::fromStdString(Sim.Process.Field("controller c1", "pty"));
    ASSERT_TRUE(device.startsWith("/dev/")) << device.toStdString();
    TCliResult r = Run({"time", "get", "--serial", device, "--addr", "3", "--tick", "20", "--timeout", "5"});
    EXPECT_EQ(r.code, Ok) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("vartek: serial line " + device)) << r.err.toStdString();
    // No "COM" may appear anywhere on standard error, so the device is never reported under a
    // mapped port name.
    EXPECT_FALSE(r.err.contains("COM")) << r.err.toStdString();
}

// Ctrl-C in a download on a terminal: the progress line is ended, the
// command dies of the signal, no file is left.
TEST_F(CliScript, CtrlCInATransferEndsTheProgressLine)
{
    // 20000 cells paced by the timer keep the download running long enough to interrupt it while
    // it is still going.
    StartSim("cells=20000");
    const QString file = Dir.filePath("interrupted.vrk");
    TCliTerminal t;
    ASSERT_TRUE(t.Start(VARTEK_CLI_EXE, QStringList{"download", "-o", file, "--timer-paced"} + Target(), TestEnv(Dir)));
    // The test waits for a progress percentage before sending the signal, so SIGINT lands in the
    // middle of the transfer.
    ASSERT_TRUE(t.ReadUntil([](const QByteArray& s) { return s.contains("%"); }, 20000)) << t.Shown.data();
    ASSERT_EQ(t.Process.state(), QProcess::Running) << "the download is still going";
    // SIGINT goes straight to the tool's process ID, the same signal a terminal's Ctrl-C delivers.
    kill(static_cast<pid_t>(t.Process.processId()), SIGINT);
    ASSERT_TRUE(t.WaitForEnd(10000));
    EXPECT_EQ(t.Process.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(t.Process.exitCode(), SIGINT);
    // The last byte shown must be a newline, so whatever prints next starts on a fresh line. On
    // failure the last 80 bytes are shown in hex, to make control characters visible.
    EXPECT_TRUE(t.Shown.endsWith("\n")) << QByteArray(t.Shown.right(80)).toHex().data();
    // No partial .vrk may remain after the interruption.
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(CliScript, EveryProgramTellsItsVersion)
{
    ASSERT_TRUE(Dir.isValid());
    struct Case {
        const char* exe;
        const char* name;
    } cases[] = {
        {VARTEK_CLI_EXE, "vartek"},
        {VARTEK_SIM_EXE, "vartek-sim"},
#ifdef VARTEK_REGSVR_EXE
        {VARTEK_REGSVR_EXE, "vartek-regsvr"},
#endif
#ifdef VARTEK_CFG_EXE
        {VARTEK_CFG_EXE, "VartekCfg"},
#endif
    };
    // Optional programs join the list only when their path macro is defined. The offscreen
    // platform lets a GUI program answer --version without a display. Output must be exactly "name
    // version".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess p;
        QProcessEnvironment e = TestEnv(Dir);
        e.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(e);
        p.start(c.exe, {"--version"});
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
                  QStringLiteral("%1 %2").arg(c.name, VARTEK_VERSION));
    }
}

// This fixture runs the bash completion function in a child shell and collects the replies it
// offers.
class CliCompletion : public CliScript {
protected:
    // COMPREPLY of the completion function for the words typed (the last
    // one being completed), one entry a line.
    QStringList Complete(const QStringList& words)
    {
        // COMP_WORDS starts with the executable, then each word in single quotes, with any quote
        // inside written as '\''. COMP_CWORD equals words.size(), so it indexes the last word. For
        // {"info","--re"}, COMP_WORDS is (exe 'info' '--re') and COMP_CWORD is 2. "exit 3" makes a
        // failed source visible through the exit code check.
        QString script = QStringLiteral("source '%1' || exit 3\nCOMP_WORDS=(").arg(VARTEK_COMPLETION_SCRIPT);
        for (const QString& w : QStringList{VARTEK_CLI_EXE} + words)
            script += " '" + QString(w).replace('\'', "'\\''") + "'";
        script += QStringLiteral(")\nCOMP_CWORD=%1\n_vartek\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n").arg(words.size());
        QProcess p;
        p.setProcessEnvironment(TestEnv(Dir));
        // --norc and --noprofile keep the user's own shell setup from adding or changing
        // completions.
        p.start("bash", {"--norc", "--noprofile", "-c", script});
        EXPECT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        // SkipEmptyParts makes an empty COMPREPLY come back as an empty list.
        return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
};

TEST_F(CliCompletion, TheScriptIsValidBash)
{
    QProcess p;
    // bash -n only parses the script and runs none of it.
    p.start("bash", {"-n", VARTEK_COMPLETION_SCRIPT});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

TEST_F(CliCompletion, CommandsOptionsAndArguments)
{
    ASSERT_TRUE(Dir.isValid());
    TCliResult help = Run({"--help"});
    // The expected commands come from the tool's own help, so a command added there must also
    // complete.
    const QStringList commands = HelpCommands(help.out);
    ASSERT_TRUE(commands.contains("relay")) << help.out.toStdString();
    struct Case {
        QStringList words;
        QStringList wanted;
        QStringList unwanted;
    } cases[] = {
        {{""}, commands, {"--json"}},
        {{"--udp", "127.0.0.1", "--json", ""}, commands, {}},
        {{"--udp", "127.0.0.1", "re"}, {"restart", "relay"}, {"info"}},
        {{"help", ""}, commands, {}},
        {{"--js"}, {"--json"}, {"--udp"}},
        {{"info", "--re"}, {"--reply-wait"}, {"--json"}},
        {{"--udp", "127.0.0.1", "relay", "1", ""}, {"off", "on", "pulse"}, {}},
        {{"--udp", "127.0.0.1", "time", ""}, {"get", "set"}, {}},
        {{"--serial", "COM1"}, {"COM1", "COM10", "COM16"}, {"COM2"}},
        {{"--timeout", "5", ""}, commands, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.join(' ').toStdString());
        const QStringList got = Complete(c.words);
        for (const QString& w : c.wanted)
            EXPECT_TRUE(got.contains(w)) << w.toStdString() << " not in " << got.join(' ').toStdString();
        for (const QString& w : c.unwanted)
            EXPECT_FALSE(got.contains(w)) << w.toStdString();
    }
}

TEST_F(CliCompletion, ControllerNamesFromTheDirectory)
{
    // "Склад 2" contains a space, so its completion is expected with the space backslash-escaped.
    Directory({"Проходная", "Склад 2", "Офис"});
    struct Case {
        QStringList words;
        QStringList wanted;
    } cases[] = {
        {{"--controller", ""}, {"Проходная", "Склад\\ 2", "Офис"}},
        {{"info", "--controller", "Пр"}, {"Проходная"}},
        {{"--controller", "=", "Ск"}, {"Склад\\ 2"}},
        {{"--controller", "Нет"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.join(' ').toStdString());
        QStringList got = Complete(c.words);
        // Both lists are sorted before comparing, because the order of the replies is not checked.
        got.sort();
        QStringList wanted = c.wanted;
        wanted.sort();
        EXPECT_EQ(got, wanted);
    }
}

// The man page lists every command of the help and names only pages that
// exist; the help says what it must.
TEST_F(CliScript, ManPageAndHelpCoverEveryCommand)
{
    ASSERT_TRUE(Dir.isValid());
    const QString man = ReadAll(QStringLiteral(VARTEK_SOURCE_DIR "/cli/vartek.1"));
    ASSERT_FALSE(man.isEmpty());
    TCliResult help = Run({"--help"});
    // This keeps the man page text from ".SH COMMANDS" up to the next ".SH ".
    const QString commandsSection = man.section(".SH COMMANDS", 1).section(".SH ", 0, 0);
    for (const QString& c : HelpCommands(help.out))
        EXPECT_TRUE(commandsSection.contains(QRegularExpression("\\n\\.BI? \"?" + c + "\\b"))) << c.toStdString();
    // The man source writes hyphens as \-, so the escaped forms are what is searched for in it.
    for (const char* option : {"reply\\-wait", "\\-\\-yes", "\\-\\-version", "JSON ERRORS", "no_link"})
        EXPECT_TRUE(man.contains(QLatin1String(option))) << option;
    for (const char* option : {"--reply-wait", "--yes", "--version", "\"error\""})
        EXPECT_TRUE(help.out.contains(QLatin1String(option))) << option;

    // Every page SEE ALSO names is a page of the sources.
    QStringList pages;
    // Every section 1, 5 and 8 page file anywhere under the source tree can be named in SEE ALSO.
    QDirIterator it(VARTEK_SOURCE_DIR, {"*.1", "*.5", "*.8"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        pages << QFileInfo(it.next()).fileName();
    const QString seeAlso = man.section(".SH SEE ALSO", 1).section(".SH ", 0, 0);
    QRegularExpressionMatchIterator refs = QRegularExpression("\\.BR\\s+(\\S+)\\s+\\((\\d)\\)").globalMatch(seeAlso);
    while (refs.hasNext()) {
        const QRegularExpressionMatch m = refs.next();
        // For ".BR vartek\-sim (1)", the captures are "vartek\-sim" and "1". Removing the
        // backslashes gives vartek-sim.1, which must be one of the collected file names.
        const QString page = QString(m.captured(1)).remove('\\') + "." + m.captured(2);
        EXPECT_TRUE(pages.contains(page)) << page.toStdString();
    }

    struct Case {
        const char* command;
        const char* said;
    } cases[] = {
        {"restart", "3  the configuration, the authorization settings and the network settings"},
        {"restart", "0  nothing"},
        {"firmware", "--yes"},
        {"relay", "1 or off"},
        {"relay", "tenths of a second"},
    };
    // Each command's own --help must exit with Ok and contain the given phrase.
    for (const Case& c : cases) {
        TCliResult r = Run({c.command, "--help"});
        EXPECT_EQ(r.code, Ok);
        EXPECT_TRUE(r.out.contains(QLatin1String(c.said))) << c.command << ": " << c.said;
    }
}
