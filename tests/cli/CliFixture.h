// vartek-sim started for one test on its own loopback address, with its
// control channel, and the vartek tool run against it with a settings folder
// of the test's own.
#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <unistd.h>

struct TCliResult {
    int code = -1;
    QString out;
    QString err;
};

class CliFixture : public ::testing::Test {
protected:
    // Each test of the process on its own 127.0.0.N, tests of parallel
    // processes apart by pid.
    static QString NextIp()
    {
        static std::atomic<int> n{0};
        int k = (getpid() * 7 + n++) % 200;
        return QStringLiteral("127.0.%1.%2").arg(10 + k / 50).arg(2 + k % 50 * 5);
    }

    void StartSim(const QString& spec)
    {
        ASSERT_TRUE(Dir.isValid());
        Ip = NextIp();
        Sim.setProgram(VARTEK_SIM_EXE);
        Sim.setArguments({"-c", QStringLiteral("udp=%1:0,%2").arg(Ip, spec), "--search-port", "off", "--control",
                          "tcp:127.0.0.1:0"});
        Sim.start();
        ASSERT_TRUE(Sim.waitForStarted(5000));
        QString text;
        for (int i = 0; i < 100 && !text.contains("ready"); ++i) {
            Sim.waitForReadyRead(100);
            text += QString::fromUtf8(Sim.readAllStandardOutput());
        }
        ASSERT_TRUE(text.contains("ready")) << text.toStdString();
        auto m = QRegularExpression(QStringLiteral("udp=%1:(\\d+)").arg(QRegularExpression::escape(Ip))).match(text);
        auto c = QRegularExpression("control tcp=127.0.0.1:(\\d+)").match(text);
        ASSERT_TRUE(m.hasMatch() && c.hasMatch()) << text.toStdString();
        Port = m.captured(1).toInt();
        Control.connectToHost("127.0.0.1", quint16(c.captured(1).toInt()));
        ASSERT_TRUE(Control.waitForConnected(5000));
    }

    void TearDown() override
    {
        if (Sim.state() != QProcess::NotRunning) {
            Sim.terminate();
            if (!Sim.waitForFinished(5000))
                Sim.kill();
        }
    }

    // One control command, its answer line.
    QString Ctl(const QString& command)
    {
        Control.write((command + "\n").toUtf8());
        Control.waitForBytesWritten(2000);
        QByteArray line;
        for (int i = 0; i < 50 && !line.endsWith('\n'); ++i) {
            if (!Control.canReadLine())
                Control.waitForReadyRead(100);
            if (Control.canReadLine())
                line = Control.readLine();
        }
        return QString::fromUtf8(line).trimmed();
    }

    QStringList Target(const QString& auth = QString()) const
    {
        QStringList a{"--udp",        QStringLiteral("%1:%2").arg(Ip).arg(Port),
                      "--local-port", QString::number(20000 + (getpid() % 2000) * 16),
                      "--tick",       "5",
                      "--timeout",    "5"};
        if (!auth.isEmpty())
            a << "--auth" << auth;
        return a;
    }

    TCliResult Run(const QStringList& args, const QByteArray& env = QByteArray(), int limitMs = 60000)
    {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("XDG_CONFIG_HOME", Dir.filePath("config"));
        e.remove("VARTEK_AUTH");
        if (!env.isEmpty())
            e.insert("VARTEK_AUTH", QString::fromUtf8(env));
        p.setProcessEnvironment(e);
        p.setWorkingDirectory(Dir.path());
        p.start(VARTEK_CLI_EXE, args);
        EXPECT_TRUE(p.waitForStarted(5000));
        bool done = p.waitForFinished(limitMs);
        EXPECT_TRUE(done) << "vartek did not end: " << args.join(' ').toStdString();
        if (!done)
            p.kill(), p.waitForFinished(2000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    QTemporaryDir Dir;
    QProcess Sim;
    QTcpSocket Control;
    QString Ip;
    int Port = 0;
};
