/*
 * These tests run the gateway program on configuration files and check how it starts. Each bad
 * file must make it exit with code 2, with an error that names the file and, where there is one,
 * the line, says what is wrong, and never shows the password. All cases point at one controllers
 * file written beforehand and are written in turn over one bad.conf. A second test shows that a
 * password file closed to others passes, even under a repeated [mqtt] section: the gateway comes
 * online and exits with 0 when stopped.
 */
#include "GatewayFixture.h"

using namespace gwtest;

namespace {

// One refused configuration and what the error output must contain.
struct TBadConfig {
    const char* Name;
    // The configuration; %DIR% is the test's folder.
    const char* Text;
    // What the message must hold besides the file name ("" when the file
    // has no line to blame).
    const char* Line;
    const char* Says;
    // Set to write the password file with mode 0644 before the run.
    bool WorldReadablePassword = false;
    // Set to run on absent.conf, which is never written.
    bool Missing = false;
};

}  // namespace

class GatewayConfig : public GatewayFixture {};

TEST_F(GatewayConfig, BadConfigurationIsRefusedWithItsLine)
{
    ASSERT_TRUE(Dir.isValid());
    // A directory the configurator wrote: the good part of every case.
    {
        TAppData data(nullptr, Dir.path());
        data.SaveOnDestroy = false;
        TVartekRow row;
        row.VARTEK_ID = 1;
        row.NAME = "x";
        row.CON_TYPE = 2;
        row.ADDR = "127.0.0.9";
        row.PORT = 4000;
        data.cdsVartek.Append(std::move(row));
        ASSERT_TRUE(data.SaveControllers(Dir.filePath("controllers.dat"), true));
    }
    const TBadConfig cases[] = {
        {"unknown key", "[mqtt]\nhost = 127.0.0.1\nhots = x\n[gateway]\ncontrollers = %DIR%/controllers.dat\n", ":3:",
         "unknown key \"hots\""},
        {"bad number", "[mqtt]\n# broker\nport = 18x3\n[gateway]\ncontrollers = %DIR%/controllers.dat\n", ":3:",
         "port"},
        {"number out of range", "[gateway]\ncontrollers = %DIR%/controllers.dat\nperiod_ms = 0\n", ":3:", "period_ms"},
        {"unknown section", "[gateway]\ncontrollers = %DIR%/controllers.dat\n[mqqt]\n", ":3:", "unknown section"},
        {"no key and value", "[gateway]\ncontrollers = %DIR%/controllers.dat\njust words\n", ":3:", "KEY = VALUE"},
        {"missing controllers", "[mqtt]\nhost = 127.0.0.1\n[gateway]\nperiod_ms = 50\n", ":3:", "controllers"},
        {"world-readable password file",
         "[mqtt]\nusername = gw\npassword_file = %DIR%/password\n[gateway]\ncontrollers = %DIR%/controllers.dat\n", ":3:",
         "readable by everyone", true},
        {"discovery prefix with a wildcard",
         "[gateway]\ncontrollers = %DIR%/controllers.dat\nhomeassistant_prefix = ha/#\n", ":3:",
         "homeassistant_prefix = ha/#: a topic without wildcards"},
        {"metrics without a port", "[gateway]\ncontrollers = %DIR%/controllers.dat\nmetrics = 127.0.0.1\n", ":3:",
         "ADDRESS:PORT"},
        {"missing file", "", "", "No such file", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = Dir.filePath(c.Missing ? "absent.conf" : "bad.conf");
        if (!c.Missing) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // %DIR% becomes the test folder, so the controllers line points at the file saved
            // above.
            f.write(QString::fromLatin1(c.Text).replace("%DIR%", Dir.path()).toUtf8());
        }
        if (c.WorldReadablePassword) {
            QFile pw(Dir.filePath("password"));
            ASSERT_TRUE(pw.open(QIODevice::WriteOnly | QIODevice::Truncate));
            pw.write("secret\n");
            pw.close();
            ::chmod(Dir.filePath("password").toLocal8Bit().constData(), 0644);
        }
        // The run is limited to 10 s, so a gateway that starts instead of refusing cannot hang the
        // test.
        const vtest::TFinished r = vtest::RunProgram({VARTEK_GATEWAY_EXE, "--config", path.toStdString()}, {}, 10000);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        // For example ".../bad.conf:3:". The missing file has an empty Line, so only its path is
        // looked for.
        EXPECT_NE(r.err.find(path.toStdString() + c.Line), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.Says), std::string::npos) << r.err;
        // The password file's content must not appear, even in the case that rejects that file.
        EXPECT_EQ(r.err.find("secret"), std::string::npos) << r.err;
    }
}

TEST_F(GatewayConfig, PrivatePasswordFileAndTheDirectoryPass)
{
    // The same password file closed to others passes the check; the
    // gateway then runs until stopped.
    ASSERT_TRUE(Dir.isValid());
    SetUpSite({{1, "a", "c1"}});
    QFile pw(Dir.filePath("password"));
    ASSERT_TRUE(pw.open(QIODevice::WriteOnly));
    pw.write("secret\n");
    pw.close();
    ::chmod(Dir.filePath("password").toLocal8Bit().constData(), 0640);
    // The child is created directly instead of through StartGateway, so the configuration can be
    // extended before the start.
    Gateway = std::make_unique<vtest::TChild>();
    const QString conf = WriteConfig();
    QFile f(conf);
    // The section header is appended first and its keys in a second write, so the file ends with a
    // second [mqtt] section.
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(QStringLiteral("[mqtt]\n").toUtf8());
    f.close();
    // [mqtt] again would be a second section of the same name: allowed, keys still once each.
    QFile f2(conf);
    ASSERT_TRUE(f2.open(QIODevice::Append));
    f2.write(QStringLiteral("username = gw\npassword_file = %1\n").arg(Dir.filePath("password")).toUtf8());
    f2.close();
    ASSERT_TRUE(Gateway->Start({VARTEK_GATEWAY_EXE, "--config", conf.toStdString()}));
    ASSERT_TRUE(StatusIs(1, true, 8000)) << GatewayLog();
    // Stop's result is the exit code; a clean stop returns 0.
    EXPECT_EQ(Gateway->Stop(5000), 0);
    // After a clean stop the gateway status reads "offline".
    EXPECT_EQ(Sub.Last("vartek/gateway/status"), "offline");
    EXPECT_EQ(GatewayLog().find("secret"), std::string::npos);
}
