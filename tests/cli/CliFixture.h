// vartek-sim started for one test on its own loopback address, with its
// control channel, and the vartek tool run against it with a settings folder
// of the test's own.
#pragma once

#include "Testsim.h"
#include "Testsys.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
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

    // One controller on the test's own address, with the control channel.
    void StartSim(const QString& spec)
    {
        ASSERT_TRUE(Dir.isValid());
        Ip = NextIp();
        ASSERT_TRUE(Sim.Start({"-c", QStringLiteral("udp=%1:0,%2").arg(Ip, spec).toStdString()}))
            << Sim.Process.ErrText();
        Port = Sim.Process.Port("controller ", "udp");
        ASSERT_GT(Port, 0);
    }

    // One control command, its answer line.
    QString Ctl(const QString& command) { return QString::fromStdString(Sim.Command(command.toStdString())); }

    QStringList Target(const QString& auth = QString()) const
    {
        QStringList a{"--udp",        QStringLiteral("%1:%2").arg(Ip).arg(Port),
                      "--local-port", QString::number(vtest::FreeUdpPort()),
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
        e.insert("XDG_DATA_HOME", Dir.filePath("data"));
        e.insert("XDG_STATE_HOME", Dir.filePath("state"));
        e.remove("VARTEK_AUTH");
        if (!env.isEmpty())
            e.insert("VARTEK_AUTH", QString::fromUtf8(env));
        for (const auto& [name, value] : Locale) {
            if (value.isEmpty())
                e.remove(name);
            else
                e.insert(name, value);
        }
        p.setProcessEnvironment(e);
        p.setWorkingDirectory(Dir.path());
        p.start(Exe, args);
        EXPECT_TRUE(p.waitForStarted(5000));
        bool done = p.waitForFinished(limitMs);
        EXPECT_TRUE(done) << "vartek did not end: " << args.join(' ').toStdString();
        if (!done)
            p.kill(), p.waitForFinished(2000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    QTemporaryDir Dir;
    // Locale variables for the runs: an empty value unsets one.
    std::map<QString, QString> Locale;
    QString Exe = QStringLiteral(VARTEK_CLI_EXE);  // the program Run starts
    vtest::TSimulator Sim{VARTEK_SIM_EXE};
    QString Ip;
    int Port = 0;
};
