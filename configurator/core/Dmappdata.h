// The configurator's data module: the configuration being edited (four tables
// and five fixed parts), the cardholder list and the controller directory with
// their side files, the program settings and the code-to-text vocabulary.
// QtCore only, so that everything here runs without a display.
#pragma once

#include <algorithm>

#include "Udatatable.h"
#include "Ulinksettings.h"
#include "Uvrkconfig.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class TVartekListItem;

// Field sizes of the text fields (characters).
constexpr int FIO_SIZE = 100;
constexpr int INTERVAL_SIZE = 64;
constexpr int VARTEK_NAME_SIZE = 64;
constexpr int VARTEK_ADDR_SIZE = 20;
constexpr int VARTEK_AUTH_SIZE = 10;
// Serial ports the directory and the settings know: COM 1..16.
constexpr int VRK_COM_PORTS = 16;

// Time-zone rights of a cell.
constexpr int TZ_ANY = 256;  // search forms only
constexpr int TZ_NEVER = 255;
constexpr int TZ_ALWAYS = 254;

struct TCardRow {
    int32_t CELL_NUM = 0;
    int16_t FLAGS = 0;
    int32_t CARD_NUM = 0;
    TDateTime ACTIVATE = 0;
    TDateTime DEACTIVATE = 0;
    int32_t PIN = 0;
    int16_t TZR1 = TZ_NEVER;
    int16_t TZR2 = TZ_NEVER;
    int16_t TZR3 = TZ_NEVER;
    int16_t TZR4 = TZ_NEVER;
    int16_t USE_LIMIT = 255;
    bool IS_CHECKED = false;
    bool IS_CHANGED = false;
    // Lookup and calculated fields, filled by the table.
    QString CardHolderName;
    QString CellStatus;
    QString CardNum;

    // Readers 0..3.
    int16_t Tzr(int reader) const;
    void SetTzr(int reader, int16_t value);
};

struct THolidayRow {
    int16_t H_NUM = 0;
    int16_t H_FLAGS = 0;
    TDateTime H_DATE = 0;
    bool IS_CHECKED = false;
    bool IS_CHANGED = false;
    QString DateName;
    QString Persist;
    QString Type;
    int HolidayNum = 0;
};

struct TTimeZoneRow {
    int16_t TZ_NUM = 0;
    QString INT1;
    QString INT2;
    QString INT3;
    QString INT4;
    bool IS_CHECKED = false;
    bool IS_CHANGED = false;
    int TzNum = 0;
    QString Int1Name;
    QString Int2Name;
    QString Int3Name;
    QString Int4Name;

    // Intervals 0..3.
    const QString& Int(int n) const;
    void SetInt(int n, const QString& text);
    const QString& IntName(int n) const;
};

struct TLinkRow {
    int16_t LINK_NUM = 0;
    int16_t EV_CODE = 255;
    int16_t EV_SOURCE = 0;
    int16_t ACTION = 0;
    int16_t DEVICE = 0;
    int16_t L_DATA = 0;
    int16_t L_FILTER = 0;
    bool IS_CHECKED = false;
    bool IS_CHANGED = false;
    QString EvCodeName;
    QString EvSrcName;
    QString ActionName;
    QString DevName;
    int LinkNumber = 0;
};

struct TUserRow {
    int32_t CARD_NUM = 0;
    QString FIO;
    int16_t CARD_TYPE = 1;
};

struct TVartekRow {
    int16_t VARTEK_ID = 0;
    QString NAME;
    int16_t CON_TYPE = 0;
    QString ADDR;
    int32_t PORT = 0;
    QString AUTH_CODE;
    QString ConTypeName;
};

using TCardsTable = TRowTable<TCardRow>;
using THolidaysTable = TRowTable<THolidayRow>;
using TTimeZonesTable = TRowTable<TTimeZoneRow>;
using TLinksTable = TRowTable<TLinkRow>;
using TUsersTable = TRowTable<TUserRow>;
using TVartekTable = TRowTable<TVartekRow>;

// The cells AddCards and EnrolCard write: the first card number of a series
// (AddCards) or the card itself (EnrolCard), and what every new cell gets.
struct TCardOptions {
    int CardNum = 0;
    int Count = 0;  // AddCards only
    int Flags = 0;  // cell flags, low 8 bits
    TDateTime Activate = 0;
    TDateTime Deactivate = 0;
    int TzRdr1 = TZ_NEVER;
    int TzRdr2 = TZ_NEVER;
    int TzRdr3 = TZ_NEVER;
    int TzRdr4 = TZ_NEVER;
    int UseLimit = 255;  // 255 = unlimited
};

// What ChangeSelectedCards does to every checked occupied cell. Modes: 0 leave
// as is, 1 clear, 2 set (time zones: only 2 = set; status: only 2 = apply).
struct TCardChangeParams {
    bool ClearCells = false;  // free the cells; every other field is ignored
    int StatusMode = 0;
    int ApbMode = 0;       // bit 2
    int VisitorMode = 0;   // bit 4
    int ActivateMode = 0;  // 1 = not set, 2 = ActivateDate
    int DeactivateMode = 0;
    std::array<int, 4> TzModes{};
    int UseLimitMode = 0;  // 1 = unlimited, 2 = UseLimit
    int Status = 0;        // 0 inactive, 1 active, 2 lost/stolen
    TDateTime ActivateDate = 0;
    TDateTime DeactivateDate = 0;
    std::array<int, 4> TzValues{};
    int UseLimit = 255;
    bool DeleteHolderNames = false;
};

// One choice of a time-zone combo box: the text and the value it stands for.
struct TTzChoice {
    QString Text;
    int Value = 0;
};

class TAppData : public QObject {
    Q_OBJECT
public:
    static QString AppTitle() { return tr("Конфигуратор VARTEK Easy"); }

    // sideDir: where "cardholders.csv" and "controllers.dat" live when their
    // paths are empty; empty = DefaultSideDir(). Loads the settings and both
    // side files and builds the default configuration.
    explicit TAppData(QObject* parent = nullptr, const QString& sideDir = QString());
    // Saves the settings and both side files (not the configuration).
    ~TAppData() override;

    // ---- The configuration -------------------------------------------------
    TCardsTable cdsCards;
    THolidaysTable cdsHolidays;
    TTimeZonesTable cdsTimeZones;
    TLinksTable cdsLinks;
    TUsersTable cdsUsers;
    TVartekTable cdsVartek;

    TVrkCfgRec Cfg;
    std::array<TVrkRdrRec, VRK_READERS> Readers{};
    TVrkNetRec Net;
    std::array<TVrkAuthRec, VRK_AUTHS> Auths{};
    TVrkIpRec IpList;

    QString FileName;
    bool Modified = false;
    QStringList MonthNames;

    // State 0 begin, 1 advanced to Percent, 2 end. Cancel starts false and is
    // not read back.
    // State of OnProgress: a walk begins, steps (with its percent), ends.
    enum TProgressState : int { ProgressBegin = 0, ProgressStep = 1, ProgressEnd = 2 };
    std::function<void(QObject* Sender, int State, bool& Cancel, int Percent)> OnProgress;
    std::function<void(QObject* Sender, bool Editing)> OnEditState;
    // Operator messages (error icon); the window layer shows them as message
    // boxes. Unassigned: written to the Qt log.
    std::function<void(const QString& Caption, const QString& Text)> OnErrorMessage;
    // Used while OnErrorMessage is unassigned, so that the messages of the
    // module's creation (settings, side files) reach the operator too.
    static inline std::function<void(const QString& Caption, const QString& Text)> DefaultErrorMessage;
    // Notes to the operator that are no failure (side files moved at the
    // first start); unassigned: written to the Qt log.
    static inline std::function<void(const QString& Caption, const QString& Text)> DefaultInfoMessage;

    // Long walks stop early once this is set (the program is ending); set
    // automatically when the application is about to quit.
    bool Terminated = false;
    // A reader of the files (the command-line tool) leaves settings and side
    // files as they are when it ends.
    bool SaveOnDestroy = true;

    void NewConfig(int cellCount, int eventCount);
    // The .vrk file. A failed load leaves the configuration, FileName and
    // Modified as they were; a failed save leaves the old file in place.
    // Both report failures through OnErrorMessage.
    bool LoadFromFile(const QString& path);
    // Empty path = FileName; false without a message when both are empty.
    bool SaveToFile(const QString& path);
    bool HasFileName() const { return !FileName.isEmpty(); }
    // A configuration read from a controller: padded, loaded, not modified, no file.
    void LoadConfig(TVrkConfig& config);
    // Raises the conversion error of a malformed interval text.
    void TablesToConfig(TVrkConfig& config) const;
    // Checks the whole image first, so that a value the tables cannot hold
    // raises before anything is replaced.
    void ConfigToTables(const TVrkConfig& config);
    static void PadCells(TVrkConfig& config);
    static bool ConfigHasChanges(const TVrkConfig& config);
    void ClearChanges();

    // ---- Selection and bulk changes -------------------------------------------
    // Set IS_CHECKED of every row; never touch Modified.
    void CheckAllCards(bool value);
    void CheckAllHolidays(bool value);
    void CheckAllTimeZones(bool value);
    void CheckAllLinks(bool value);
    bool AnyCardChecked() const;
    bool AnyHolidayChecked() const;
    bool AnyTimeZoneChecked() const;
    bool AnyLinkChecked() const;
    // Fills free cells (FLAGS 0) from the current row on with CardNum,
    // CardNum + 1, ...; stops at the end of the table. The last cell filled
    // becomes current.
    void AddCards(const TCardOptions& options);
    // 0: the card is already in some cell; 1: written into the first free cell
    // from the current row on, which becomes current; -1: no such cell.
    int EnrolCard(const TCardOptions& options);
    void ChangeSelectedCards(const TCardChangeParams& params);
    // Checked defined holidays: clear, or modes 1/2 for one-time (bit 1) and
    // type 2 (bit 2).
    void ChangeSelectedHolidays(bool clear, int persistMode, int typeMode);
    void ClearSelectedLinks();
    void ClearSelectedTimeZones();
    // Grows or shrinks cdsCards to count cells (kept within 1000..20000, what
    // a controller and the file hold). Leaves Modified to the caller.
    void ResizeCells(int count);

    // ---- Vocabulary ----------------------------------------------------------
    QString CardNumToStr(int32_t card) const { return CardNumToStr(card, FCardDisplayType); }
    static QString CardNumToStr(int32_t card, int displayType);
    // -1 for anything that is not a card number (and for the card 0xFFFFFFFF).
    static int32_t StrToCardNum(const QString& text);
    static std::vector<TTzChoice> FillTzCombo(bool withAny);
    // Index of the choice with that value, -1 when there is none.
    static int SelectTzCombo(const std::vector<TTzChoice>& items, int value);
    static QString EventName(int code);
    static QString EventSourceName(int code, int source);
    static QString ActionName(int action);
    static QString DeviceName(int action, int device);
    static QString ReaderModeName(int mode);
    static QString ErrorText(int code);
    static QString ConTypeName(int conType);
    static QString CellStatusName(int flags);
    QString DateName(TDateTime date, bool oneTime) const;
    static QString IntervalToStr(const TVrkInterval& interval);
    // Raises EConvertError for a missing comma or a part that is not a number.
    static TVrkInterval StrToInterval(const QString& text);
    // Empty for an unused interval and for any text that is not a valid one.
    static QString IntervalName(const QString& text);

    // A registry entry for the chosen controller; the caller owns it. Raises
    // "Wrong IP!" (or a conversion error) for an address that is not one.
    static std::unique_ptr<TVartekListItem> MakeListItem(const TVartekRec& rec);
    // The directory row at index of cdsVartek (the current row by default).
    TVartekRec VartekRec(int index = -1) const;

    void BeginProgress();
    void StepProgress(int percent);
    void EndProgress();
    void SetEditState(bool editing);

    // ---- Settings ------------------------------------------------------------
    int CardDisplayType() const { return FCardDisplayType; }
    void SetCardDisplayType(int value);
    int TimerInterval() const { return FTimerInterval; }
    void SetTimerInterval(int value);
    QString CardholdersPath() const { return FCardholdersPath; }
    void SetCardholdersPath(const QString& value) { FCardholdersPath = value; }
    QString ControllersPath() const { return FControllersPath; }
    void SetControllersPath(const QString& value) { FControllersPath = value; }
    int LocalPort() const { return FLocalPort; }
    void SetLocalPort(int value);
    // Bulk transfers paced by the controller's replies, not by the timer.
    bool ReplyPaced() const { return FReplyPaced; }
    void SetReplyPaced(bool on) { FReplyPaced = on; }
    // How long a request waits for its reply, in ms.
    int ReplyWait() const { return FReplyWait; }
    void SetReplyWait(int ms);
    // Seconds a transfer waits for a lost controller (0: until cancelled).
    int SilenceLimit() const { return FSilenceLimit; }
    void SetSilenceLimit(int seconds) { FSilenceLimit = std::clamp(seconds, 0, MaxSilenceLimit); }
    static constexpr int MaxSilenceLimit = 3600;
    // Packet capture of every controller link (empty: none), handed to the
    // protocol library at once; authorization bytes kept only on request.
    QString CaptureFile() const { return FCaptureFile; }
    void SetCaptureFile(const QString& path, bool showAuth = false);
    bool CaptureAuth() const { return FCaptureAuth; }
    // Every controller link of the program takes these (port, period,
    // pacing, reply wait, log folder).
    TLinkSettings LinkSettings() const;
    int DefCellCount() const { return FDefCellCount; }
    void SetDefCellCount(int value);
    int DefEventCount() const { return FDefEventCount; }
    void SetDefEventCount(int value);
    // Codes a new configuration gives its four authorization slots (0..3).
    QString DefaultAuthCode(int slot) const;
    void SetDefaultAuthCode(int slot, const QString& code);
    // Codes of directory entries added by hand and from the network search.
    QString ManualEntryAuthCode() const { return FManualEntryAuthCode; }
    void SetManualEntryAuthCode(const QString& code);
    QString SearchEntryAuthCode() const { return FSearchEntryAuthCode; }
    void SetSearchEntryAuthCode(const QString& code);
    // Where the network search sends its request: the broadcast address
    // (dotted text) and the controllers' search port.
    QString SearchAddress() const { return FSearchAddress; }
    void SetSearchAddress(const QString& value) { FSearchAddress = value; }
    int SearchPort() const { return FSearchPort; }
    void SetSearchPort(int value);

    // The device each serial port COM 1..16 stands for (empty: the library's
    // default, $VARTEK_COM<n> or /dev/ttyS<n-1>). Loading the settings hands
    // the map to the protocol library; so does ApplyPortMap after a change.
    QString PortDevice(int port) const;
    void SetPortDevice(int port, const QString& device);
    void ApplyPortMap() const;
    // The device port n opens now (map, environment or default).
    static QString PortDeviceName(int port);

    void LoadSettings();
    void SaveSettings();

    // ---- Side files ----------------------------------------------------------
    // Where "cardholders.csv", "controllers.dat" and "vartek.log" live:
    // ChooseSideDir for the executable's folder and the user's data folder
    // (QStandardPaths::AppDataLocation). Notes of files moved are appended
    // to notes when given.
    static QString DefaultSideDir(QStringList* notes = nullptr);
    // The executable's folder when it is a portable installation: not a
    // system program folder, and holding a file "portable" or one of the
    // side files. Otherwise dataDir (created when missing); from an
    // installed program's folder the side files the data folder lacks are
    // moved into it first (copied, then removed; one that cannot be removed
    // stays), each move or failure described in notes.
    static QString ChooseSideDir(const QString& programDir, bool installed, const QString& dataDir,
                                 QStringList* notes);
    // Whether dir is a folder programs are installed into (the build's
    // install folder for programs, /usr/bin and the like).
    static bool IsSystemProgramDir(const QString& dir);
    // Test seam: when not empty, stands for the executable's folder, a
    // system one when ProgramDirInstalled.
    static inline QString ProgramDirOverride;
    static inline bool ProgramDirInstalled = false;
    QString SideDir() const { return FSideDir; }
    // The file a path setting stands for (empty = default name in SideDir).
    QString CardholdersFile(const QString& path) const;
    QString ControllersFile(const QString& path) const;

    bool LoadCardholders(const QString& path, bool quiet);
    bool SaveCardholders(const QString& path, bool quiet);
    bool LoadControllers(const QString& path, bool quiet);
    bool SaveControllers(const QString& path, bool quiet);
    void ChangeCardholdersPath(const QString& path);
    void ChangeControllersPath(const QString& path);

    // Called while cdsCards stands on the cell being edited, before its new
    // values are posted.
    void UpdateCardholder(int newFlags, int32_t newCard, const QString& newName);
    void StoreCardholder(int32_t card, const QString& name);
    void DeleteCardholder(int32_t card);
    QString GetCardholderName(int32_t card) const;
    // Refreshes the holder names shown in cdsCards.
    void RefreshCardholderLookup();

    // One line of the cardholder file: CR is dropped; LF ends the line only
    // after a CR; at most max bytes are consumed.
    static QByteArray ReadCsvLine(QIODevice& stream, int max);
    // n fields split at semicolons outside double quotes, trimmed and with
    // one pair of enclosing quotes removed.
    static QStringList SplitCsvLine(const QString& line, int n);

    // Leading and trailing blanks and control characters removed.
    static QString TrimText(const QString& text);

private:
    void cdsCardsCalcFields(TCardRow& row) const;
    void cdsHolidaysCalcFields(THolidayRow& row) const;
    static void cdsTimeZonesCalcFields(TTimeZoneRow& row);
    static void cdsLinksCalcFields(TLinkRow& row);
    static void cdsVartekCalcFields(TVartekRow& row);

    void SetDefaults();
    void RaiseProgress(int state, int percent);
    // Lets the window breathe during a walk; true when the walk must stop.
    bool ProcessMessages();
    // One step of a walk: its progress, then ProcessMessages.
    bool WalkStep(int percent);
    void ShowError(const QString& text) const;
    void ShowInfo(const QString& text) const;

    QString FSideDir;
    int FCardDisplayType = 1;
    int FTimerInterval = TLinkSettings::DefaultPeriod;
    QString FCardholdersPath;
    QString FControllersPath;
    int FLocalPort = TLinkSettings::DefaultBasePort;
    bool FReplyPaced = true;
    int FReplyWait = TLinkSettings::DefaultReplyWait;
    int FSilenceLimit = TLinkSettings::DefaultSilenceLimit / 1000;
    QString FCaptureFile;
    bool FCaptureAuth = false;
    int FDefCellCount = VRK_MAX_CELLS;
    int FDefEventCount = VRK_MAX_EVENTS;
    std::array<QString, VRK_AUTHS> FDefaultAuthCodes;
    QString FManualEntryAuthCode;
    QString FSearchEntryAuthCode;
    std::array<QString, VRK_COM_PORTS> FPortDevices;
    QString FSearchAddress;
    int FSearchPort = 23101;
};
