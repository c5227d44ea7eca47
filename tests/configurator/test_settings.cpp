// Program settings: defaults, clamping setters, persistence and reading.
#include "Testappdata.h"

#include "Vartekcapture.h"

#include <QFile>
#include <QSettings>

#include <sys/stat.h>

namespace {

using SettingsTest = DataFixture;

// These are the values a module shows when the fixture folder holds no stored settings.
TEST_F(SettingsTest, Defaults)
{
    EXPECT_EQ(Data->CardDisplayType(), 1);
    EXPECT_EQ(Data->TimerInterval(), 55);
    EXPECT_TRUE(Data->CardholdersPath().isEmpty());
    EXPECT_TRUE(Data->ControllersPath().isEmpty());
    EXPECT_EQ(Data->LocalPort(), 2018);
    EXPECT_TRUE(Data->ReplyPaced());
    EXPECT_EQ(Data->ReplyWait(), 550);
    EXPECT_EQ(Data->LinkSettings().ReplyWaitTicks(), 10);  // as many ticks as always
    EXPECT_EQ(Data->LinkSettings().SilenceLimitMs, 60000);
    EXPECT_EQ(Data->DefCellCount(), 20000);
    EXPECT_EQ(Data->DefEventCount(), 30000);
    // The four default auth code slots have lengths 4, 5, 6 and 4. Slot 4 lies past them and
    // yields an empty string.
    const int lengths[4] = {4, 5, 6, 4};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Data->DefaultAuthCode(i).size(), lengths[i]);
    EXPECT_EQ(Data->ManualEntryAuthCode().size(), 4);
    EXPECT_EQ(Data->SearchEntryAuthCode().size(), 6);
    EXPECT_TRUE(Data->DefaultAuthCode(4).isEmpty());
    EXPECT_EQ(Data->SearchAddress(), "255.255.255.255");
    EXPECT_EQ(Data->SearchPort(), 23101);
}

TEST_F(SettingsTest, SettersClamp)
{
    // Each case pairs a setter with its getter and with the range the setter clamps to.
    struct Case {
        const char* Name;
        // std::function wraps the member pointers, so Set(data, v) calls data.SetX(v) and
        // Get(data) calls data.X().
        std::function<void(TAppData&, int)> Set;
        std::function<int(const TAppData&)> Get;
        int Low, High;
    };
    const std::vector<Case> cases = {
        {"CardDisplayType", &TAppData::SetCardDisplayType, &TAppData::CardDisplayType, 0, 2},
        {"TimerInterval", &TAppData::SetTimerInterval, &TAppData::TimerInterval, 55, 1100},
        {"LocalPort", &TAppData::SetLocalPort, &TAppData::LocalPort, 1, 65535},
        {"ReplyWait", &TAppData::SetReplyWait, &TAppData::ReplyWait, 1, 30000},
        {"SilenceLimit", &TAppData::SetSilenceLimit, &TAppData::SilenceLimit, 0, 3600},
        {"SearchPort", &TAppData::SetSearchPort, &TAppData::SearchPort, 1, 65535},
        {"DefCellCount", &TAppData::SetDefCellCount, &TAppData::DefCellCount, 1000, 20000},
        {"DefEventCount", &TAppData::SetDefEventCount, &TAppData::DefEventCount, 1000, 30000},
    };
    for (const Case& c : cases) {
        auto check = [&](int in, int expected) {
            c.Set(*Data, in);
            EXPECT_EQ(c.Get(*Data), expected) << c.Name << " " << in;
        };
        // Values below Low, down to INT32_MIN, must come back as Low, so the clamping may not
        // overflow on extreme input.
        for (int v : {c.Low - 1, -1000000, INT32_MIN})
            check(v, c.Low);
        // Values above High, up to INT32_MAX, must come back as High.
        for (int v : {c.High + 1, 1000000, INT32_MAX})
            check(v, c.High);
        // Both ends and the midpoint pass unchanged. For TimerInterval the midpoint is (55 + 1100)
        // / 2 = 577.
        for (int v : {c.Low, c.High, (c.Low + c.High) / 2})
            check(v, v);
    }
    // The manual entry auth code is cut to its first eight characters.
    Data->SetManualEntryAuthCode("123456789");
    EXPECT_EQ(Data->ManualEntryAuthCode(), "12345678");
}

TEST_F(SettingsTest, PersistInTheNativeFileUnderTheirSections)
{
    // The comma and the space in this name check that a path survives the INI format whole.
    const QString holders = Dir.filePath("holders, list.csv");
    const QString controllers = Dir.filePath("dir.dat");
    Data->SetCardDisplayType(2);
    Data->SetTimerInterval(200);
    Data->SetCardholdersPath(holders);
    Data->SetControllersPath(controllers);
    Data->SetLocalPort(65535);
    Data->SetReplyPaced(false);
    Data->SetReplyWait(1200);
    Data->SetSilenceLimit(0);
    Data->SetDefCellCount(5000);  // not stored
    Data->SetDefaultAuthCode(2, "777777");
    Data->SetSearchEntryAuthCode("246810");
    Data->SetSearchAddress("127.255.255.255");
    Data->SetSearchPort(40000);
    // Every value set above except the cell count is written at once to the settings file in the
    // fixture folder.
    Data->SaveSettings();

    {
        // Plain QSettings reads the file here, so the section and key names are checked directly
        // and not through TAppData.
        QSettings raw(SettingsFile(), QSettings::IniFormat);
        EXPECT_EQ(raw.value("Display/CardType").toInt(), 2);
        EXPECT_EQ(raw.value("Timer/Interval").toInt(), 200);
        EXPECT_EQ(raw.value("Data/Cardholders").toString(), holders);
        EXPECT_EQ(raw.value("Data/Controllers").toString(), controllers);
        EXPECT_EQ(raw.value("Network/LocalPort").toInt(), 65535);
        EXPECT_EQ(raw.value("Network/ReplyPaced").toInt(), 0);
        EXPECT_EQ(raw.value("Network/ReplyWait").toInt(), 1200);
        EXPECT_EQ(raw.value("Network/SilenceLimit").toInt(), 0);
        EXPECT_EQ(raw.value("Network/SearchAddress").toString(), "127.255.255.255");
        EXPECT_EQ(raw.value("Network/SearchPort").toInt(), 40000);
        EXPECT_EQ(raw.allKeys().filter("DefCellCount").size(), 0);
    }
    // The settings file must be readable and writable by its owner only, mode 0600.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(SettingsFile()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Recreate builds a new module over the same folder, so the getters below show what was loaded
    // from disk.
    Recreate();
    EXPECT_EQ(Data->CardDisplayType(), 2);
    EXPECT_EQ(Data->TimerInterval(), 200);
    EXPECT_EQ(Data->CardholdersPath(), holders);
    EXPECT_EQ(Data->ControllersPath(), controllers);
    EXPECT_EQ(Data->LocalPort(), 65535);
    EXPECT_FALSE(Data->ReplyPaced());
    EXPECT_EQ(Data->ReplyWait(), 1200);
    EXPECT_EQ(Data->LinkSettings().ReplyWaitMs, 1200);
    EXPECT_EQ(Data->LinkSettings().ReplyWaitTicks(), 6);  // 1200 ms at the 200 ms period
    EXPECT_EQ(Data->LinkSettings().SilenceLimitMs, 0);  // waits until cancelled
    // The 5000 set earlier was not stored, so the new module has the default again.
    EXPECT_EQ(Data->DefCellCount(), 20000);
    EXPECT_EQ(Data->DefaultAuthCode(2), "777777");
    EXPECT_EQ(Data->SearchEntryAuthCode(), "246810");
    EXPECT_EQ(Data->SearchAddress(), "127.255.255.255");
    EXPECT_EQ(Data->SearchPort(), 40000);
    // The first configuration takes the stored slot code.
    EXPECT_EQ(Data->Auths[2].Code, "777777");
    // The side files went to the configured paths.
    EXPECT_TRUE(QFile::exists(holders));
    EXPECT_TRUE(QFile::exists(controllers));
}

TEST_F(SettingsTest, IntegersAreReadFromEitherFormAndTakenAsStored)
{
    // The module is released before the file is written by hand, so the new module below loads
    // exactly these bytes.
    Data.reset();
    {
        QFile f(SettingsFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[Display]\nCardType=7\n"        // beyond the setter's range: kept
                "[Timer]\nInterval=\" 300 \"\n"  // text form
                "[Network]\nLocalPort=not a number\n"
                "[Data]\nCardholders=a,b.csv\n");  // unquoted comma
    }
    Data = std::make_unique<TAppData>(nullptr, Dir.path());
    // Loaded values are not clamped: 7 is kept though the setter caps it at 2. The quoted " 300 "
    // parses as 300. The unreadable LocalPort falls back to its default 2018.
    EXPECT_EQ(Data->CardDisplayType(), 7);
    EXPECT_EQ(Data->TimerInterval(), 300);
    EXPECT_EQ(Data->LocalPort(), 2018);
    // An unquoted comma stays part of the stored path.
    EXPECT_EQ(Data->CardholdersPath(), "a,b.csv");
    Data->SetCardholdersPath(QString());  // the module saves its list on destruction
}

}  // namespace

namespace {

TEST_F(SettingsTest, SerialPortMapPersistsAndReachesTheProtocolLibrary)
{
    // The variable is cleared so that PortDeviceName shows the library's own default name for
    // COM3.
    unsetenv("VARTEK_COM3");
    EXPECT_EQ(TAppData::PortDeviceName(3), "/dev/ttyS2");
    // The device text is trimmed before it is stored. COM numbers outside 1..16 are dropped.
    Data->SetPortDevice(3, " /dev/serial/by-id/usb-rs485-if00 ");
    Data->SetPortDevice(17, "/dev/ttyUSB7");  // outside COM 1..16: ignored
    EXPECT_TRUE(Data->PortDevice(17).isEmpty());
    // SetPortDevice only records the map. ApplyPortMap hands it to the protocol library, and only
    // then does PortDeviceName change.
    Data->ApplyPortMap();
    EXPECT_EQ(TAppData::PortDeviceName(3), "/dev/serial/by-id/usb-rs485-if00");

    // No SaveSettings call comes before Recreate, yet the map comes back, is applied on load and
    // appears in the file.
    Recreate();
    EXPECT_EQ(Data->PortDevice(3), "/dev/serial/by-id/usb-rs485-if00");
    EXPECT_EQ(TAppData::PortDeviceName(3), "/dev/serial/by-id/usb-rs485-if00") << "loading applies the map";
    QSettings s(SettingsFile(), QSettings::IniFormat);
    EXPECT_EQ(s.value("Ports/COM3").toString(), "/dev/serial/by-id/usb-rs485-if00");
    // Only ports that have a device get a key under Ports.
    EXPECT_FALSE(s.contains("Ports/COM4"));

    // An empty device removes the mapping, and after a reload COM3 has its default name again.
    Data->SetPortDevice(3, QString());
    Recreate();
    EXPECT_EQ(TAppData::PortDeviceName(3), "/dev/ttyS2");
}

// The capture file is a stored setting that every controller link of the
// process picks up at once; emptying it switches the capture off.
TEST_F(SettingsTest, CaptureFileIsStoredAndHandedToTheProtocolLibrary)
{
    // With no capture file there is no process-wide capture object.
    EXPECT_TRUE(Data->CaptureFile().isEmpty());
    EXPECT_EQ(TVartekCapture::ProcessDefault(), nullptr);
    const QString file = Dir.filePath("frames.pcapng");
    Data->SetCaptureFile(file);
    Data->SaveSettings();
    Recreate();
    EXPECT_EQ(Data->CaptureFile(), file);
    EXPECT_FALSE(Data->CaptureAuth());
    // Loading the stored path creates the capture object for the whole process, with auth codes
    // hidden and the file created.
    auto capture = TVartekCapture::ProcessDefault();
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->GetPath(), file.toStdString());
    EXPECT_FALSE(capture->GetShowAuth());
    EXPECT_TRUE(QFile::exists(file));
    capture.reset();

    // A path of blanks counts as empty and switches the capture off at once, before any save.
    Data->SetCaptureFile("  ");
    EXPECT_EQ(TVartekCapture::ProcessDefault(), nullptr);
    Data->SaveSettings();
    Recreate();
    EXPECT_TRUE(Data->CaptureFile().isEmpty());
    EXPECT_EQ(TVartekCapture::ProcessDefault(), nullptr);
}

}  // namespace
