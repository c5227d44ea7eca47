// Program settings: QSettings in its native form under "Norvix"/"VartekCfg",
// one section per group of values.
#include "Dmappdata.h"

#include "Sysutils.h"
#include "Vartekcapture.h"
#include "Xcommport.h"

#include <QFile>
#include <QSettings>

#include <map>

namespace {

// Shipped default authorization codes. They are settings so that a site can
// replace them without a new build.
const std::array<QString, VRK_AUTHS> kDefaultSlotCodes = {
    QStringLiteral("1234"),
    QStringLiteral("12345"),
    QStringLiteral("123456"),
    QStringLiteral("4321"),
};
// Manual and search entry codes that SetDefaults installs; LoadSettings keeps them when their keys
// are absent.
const QString kDefaultManualEntryCode = QStringLiteral("1234");
const QString kDefaultSearchEntryCode = QStringLiteral("123456");
// Longest code kept: each auth-code setter cuts its text to this many characters, so "123456789"
// is stored as "12345678".
constexpr int kMaxAuthCode = 8;

const QString kCardType = QStringLiteral("Display/CardType");
const QString kInterval = QStringLiteral("Timer/Interval");
const QString kCardholders = QStringLiteral("Data/Cardholders");
const QString kControllers = QStringLiteral("Data/Controllers");
const QString kLocalPort = QStringLiteral("Network/LocalPort");
const QString kReplyPaced = QStringLiteral("Network/ReplyPaced");
const QString kReplyWait = QStringLiteral("Network/ReplyWait");
const QString kSilenceLimit = QStringLiteral("Network/SilenceLimit");
const QString kCaptureFile = QStringLiteral("Network/CaptureFile");
const QString kCaptureAuth = QStringLiteral("Network/CaptureAuth");
// Slot and port keys take a number through arg(): array slot i is stored under Slot(i+1) and port
// n under COM n, so both count from 1 in the store.
const QString kSlotCode = QStringLiteral("AuthDefaults/Slot%1");
const QString kManualCode = QStringLiteral("AuthDefaults/ManualEntry");
const QString kSearchCode = QStringLiteral("AuthDefaults/SearchEntry");
const QString kPortDevice = QStringLiteral("Ports/COM%1");
const QString kSearchAddress = QStringLiteral("Network/SearchAddress");
const QString kSearchPort = QStringLiteral("Network/SearchPort");
const QString kDefaultSearchAddress = QStringLiteral("255.255.255.255");
constexpr int kDefaultSearchPort = 23101;

// Every load and save opens a fresh QSettings with the same format, scope and names, so both see
// the same store.
QSettings OpenSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Norvix"),
                     QStringLiteral("VartekCfg"));
}

QString ValueText(const QVariant& v)
{
    // An unquoted text with commas comes back from an ini file as a list.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

// Integers are read from their number form or from decimal (or hex) text;
// anything else keeps the default.
int ReadInteger(const QSettings& s, const QString& key, int def)
{
    QVariant v = s.value(key);
    if (!v.isValid())
        return def;
    int32_t value = 0;
    // Spaces around the text are trimmed first, so " 42 " reads as 42.
    if (TryStrToInt(Trim(ValueText(v).toStdString()), value))
        return value;
    return def;
}

QString ReadString(const QSettings& s, const QString& key, const QString& def)
{
    QVariant v = s.value(key);
    // A key that exists with an empty text yields the empty text, not the default.
    return v.isValid() ? ValueText(v) : def;
}

}  // namespace

void TAppData::SetDefaults()
{
    // LoadSettings passes the current fields as its defaults, so what is set here is what a
    // missing key leaves in place.
    FCardDisplayType = 1;
    FTimerInterval = TLinkSettings::DefaultPeriod;
    FCardholdersPath.clear();
    FControllersPath.clear();
    FLocalPort = TLinkSettings::DefaultBasePort;
    FReplyPaced = true;
    FReplyWait = TLinkSettings::DefaultReplyWait;
    // The field holds the link value divided by 1000; LinkSettings multiplies it back.
    FSilenceLimit = TLinkSettings::DefaultSilenceLimit / 1000;
    FCaptureFile.clear();
    FCaptureAuth = false;
    FDefCellCount = VRK_MAX_CELLS;
    FDefEventCount = VRK_MAX_EVENTS;
    FDefaultAuthCodes = kDefaultSlotCodes;
    FManualEntryAuthCode = kDefaultManualEntryCode;
    FSearchEntryAuthCode = kDefaultSearchEntryCode;
    FPortDevices = {};
    FSearchAddress = kDefaultSearchAddress;
    FSearchPort = kDefaultSearchPort;
}

QString TAppData::PortDevice(int port) const
{
    // Ports count from 1, so port 1 is slot 0; any port outside 1..VRK_COM_PORTS reads as an empty
    // text.
    if (port < 1 || port > VRK_COM_PORTS)
        return QString();
    return FPortDevices[size_t(port - 1)];
}

void TAppData::SetPortDevice(int port, const QString& device)
{
    // Out-of-range ports are ignored, and the device text is stored trimmed, so " dev " becomes
    // "dev".
    if (port >= 1 && port <= VRK_COM_PORTS)
        FPortDevices[size_t(port - 1)] = device.trimmed();
}

void TAppData::ApplyPortMap() const
{
    // Builds a map of only the ports that have a device text and hands it whole to TXCommPort, so
    // a cleared entry is left out.
    std::map<int, std::string> map;
    for (int n = 1; n <= VRK_COM_PORTS; ++n)
        if (!FPortDevices[size_t(n - 1)].isEmpty())
            map[n] = FPortDevices[size_t(n - 1)].toStdString();
    TXCommPort::SetPortMap(map);
}

QString TAppData::PortDeviceName(int port)
{
    // Static lookup of the name TXCommPort gives for a port number; it does not read this object's
    // entries.
    return QString::fromStdString(TXCommPort::DeviceName(port));
}

void TAppData::SetCardDisplayType(int value)
{
    // Limited to 0..2, the forms CardNumToStr knows; the card fields are recalculated only when
    // the value really changes.
    value = std::clamp(value, 0, 2);
    if (value == FCardDisplayType)
        return;
    FCardDisplayType = value;
    cdsCards.RefreshCalcFields();
}

void TAppData::SetTimerInterval(int value)
{
    // The default period is the lowest value allowed; the top is 1100.
    FTimerInterval = std::clamp(value, TLinkSettings::DefaultPeriod, 1100);
}

TLinkSettings TAppData::LinkSettings() const
{
    TLinkSettings link;
    link.BasePort = FLocalPort;
    link.Period = FTimerInterval;
    link.ReplyPaced = FReplyPaced;
    // Clamped again here because LoadSettings stores the reply wait as read, without the setter's
    // limits.
    link.ReplyWaitMs = std::clamp(FReplyWait, TLinkSettings::MinReplyWait, TLinkSettings::MaxReplyWait);
    // A stored limit of 5 gives 5000.
    link.SilenceLimitMs = FSilenceLimit * 1000;
    link.LogDir = QFile::encodeName(FSideDir).toStdString();
    return link;
}

void TAppData::SetReplyWait(int ms)
{
    FReplyWait = std::clamp(ms, TLinkSettings::MinReplyWait, TLinkSettings::MaxReplyWait);
}

void TAppData::SetLocalPort(int value)
{
    // A value outside 1..65535 is pulled to the nearer end, so 0 becomes 1 and 70000 becomes
    // 65535.
    FLocalPort = std::clamp(value, 1, 65535);
}

void TAppData::SetCaptureFile(const QString& path, bool showAuth)
{
    FCaptureFile = path.trimmed();
    FCaptureAuth = showAuth;
    // Also pushes the path, encoded for the file system, and the flag to TVartekCapture as the
    // process default.
    TVartekCapture::SetProcessDefault(QFile::encodeName(FCaptureFile).toStdString(), FCaptureAuth);
}

void TAppData::SetDefCellCount(int value)
{
    FDefCellCount = std::clamp(value, 1000, VRK_MAX_CELLS);
}

void TAppData::SetDefEventCount(int value)
{
    FDefEventCount = std::clamp(value, 1000, VRK_MAX_EVENTS);
}

QString TAppData::DefaultAuthCode(int slot) const
{
    // Slots count from 0 here, while their settings keys count from 1.
    if (slot < 0 || slot >= VRK_AUTHS)
        return QString();
    return FDefaultAuthCodes[size_t(slot)];
}

void TAppData::SetDefaultAuthCode(int slot, const QString& code)
{
    if (slot >= 0 && slot < VRK_AUTHS)
        FDefaultAuthCodes[size_t(slot)] = code.left(kMaxAuthCode);
}

void TAppData::SetManualEntryAuthCode(const QString& code)
{
    FManualEntryAuthCode = code.left(kMaxAuthCode);
}

void TAppData::SetSearchEntryAuthCode(const QString& code)
{
    FSearchEntryAuthCode = code.left(kMaxAuthCode);
}

void TAppData::SetSearchPort(int value)
{
    FSearchPort = std::clamp(value, 1, 65535);
}

void TAppData::LoadSettings()
{
    QSettings s = OpenSettings();
    // Taken as stored: the setters' limits apply only to what the program sets.
    int displayType = ReadInteger(s, kCardType, FCardDisplayType);
    // Compared before the field is overwritten, so the card fields are recalculated at the end
    // only if the display type changed.
    bool refresh = displayType != FCardDisplayType;
    FCardDisplayType = displayType;
    FTimerInterval = ReadInteger(s, kInterval, FTimerInterval);
    FCardholdersPath = ReadString(s, kCardholders, FCardholdersPath);
    FControllersPath = ReadString(s, kControllers, FControllersPath);
    FLocalPort = ReadInteger(s, kLocalPort, FLocalPort);
    // Booleans are stored as 1/0, and any nonzero integer reads as true.
    FReplyPaced = ReadInteger(s, kReplyPaced, FReplyPaced ? 1 : 0) != 0;
    FReplyWait = ReadInteger(s, kReplyWait, FReplyWait);
    // Silence limit and capture file go through their setters, so loading also pushes the capture
    // default to TVartekCapture.
    SetSilenceLimit(ReadInteger(s, kSilenceLimit, FSilenceLimit));
    SetCaptureFile(ReadString(s, kCaptureFile, FCaptureFile), ReadInteger(s, kCaptureAuth, FCaptureAuth) != 0);
    for (int i = 0; i < VRK_AUTHS; ++i)
        FDefaultAuthCodes[size_t(i)] = ReadString(s, kSlotCode.arg(i + 1), FDefaultAuthCodes[size_t(i)]);
    FManualEntryAuthCode = ReadString(s, kManualCode, FManualEntryAuthCode);
    FSearchEntryAuthCode = ReadString(s, kSearchCode, FSearchEntryAuthCode);
    for (int n = 1; n <= VRK_COM_PORTS; ++n)
        FPortDevices[size_t(n - 1)] = ReadString(s, kPortDevice.arg(n), FPortDevices[size_t(n - 1)]).trimmed();
    ApplyPortMap();
    FSearchAddress = ReadString(s, kSearchAddress, FSearchAddress);
    FSearchPort = ReadInteger(s, kSearchPort, FSearchPort);
    if (refresh)
        cdsCards.RefreshCalcFields();
}

void TAppData::SaveSettings()
{
    QSettings s = OpenSettings();
    // Each field is written as held, with booleans as 1/0 so that ReadInteger can read them back.
    s.setValue(kCardType, FCardDisplayType);
    s.setValue(kInterval, FTimerInterval);
    s.setValue(kCardholders, FCardholdersPath);
    s.setValue(kControllers, FControllersPath);
    s.setValue(kLocalPort, FLocalPort);
    s.setValue(kReplyPaced, FReplyPaced ? 1 : 0);
    s.setValue(kReplyWait, FReplyWait);
    s.setValue(kSilenceLimit, FSilenceLimit);
    s.setValue(kCaptureFile, FCaptureFile);
    s.setValue(kCaptureAuth, FCaptureAuth ? 1 : 0);
    for (int i = 0; i < VRK_AUTHS; ++i)
        s.setValue(kSlotCode.arg(i + 1), FDefaultAuthCodes[size_t(i)]);
    s.setValue(kManualCode, FManualEntryAuthCode);
    s.setValue(kSearchCode, FSearchEntryAuthCode);
    for (int n = 1; n <= VRK_COM_PORTS; ++n) {
        // An empty device removes its key instead of storing an empty text, so the store keeps
        // only mapped ports.
        if (FPortDevices[size_t(n - 1)].isEmpty())
            s.remove(kPortDevice.arg(n));
        else
            s.setValue(kPortDevice.arg(n), FPortDevices[size_t(n - 1)]);
    }
    s.setValue(kSearchAddress, FSearchAddress);
    s.setValue(kSearchPort, FSearchPort);
    // Flushed first so the file exists before its permissions are set.
    s.sync();
    // It holds authorization codes: owner only.
    QFile::setPermissions(s.fileName(), QFile::ReadOwner | QFile::WriteOwner);
}
