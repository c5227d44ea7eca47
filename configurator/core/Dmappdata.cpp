/*
 * Implements the data module's row accessors, its table definitions, the conversion between a
 * controller image (TVrkConfig) and the editable tables, change-mark handling, calculated fields,
 * and the progress and message plumbing. The constructor builds six TRowTable instances from
 * definitions whose CalcFields callbacks fill each row's display fields. It then loads the
 * settings and both side files and builds a default image through NewConfig. LoadConfig pads an
 * image read from a controller before ConfigToTables copies it in, and TablesToConfig writes the
 * tables back into an image for upload. Long walks over cdsCards report through OnProgress and
 * pump events, and they stop once aboutToQuit has set Terminated.
 */
#include "Dmappdata.h"

#include "Sysutils.h"
#include "Uctlvocab.h"
#include "Ucp1251.h"
#include "Vartekconv.h"
#include "Varteklistitem.h"

#include <QCoreApplication>

#include <cmath>

// ---- Rows ------------------------------------------------------------------

int16_t TCardRow::Tzr(int reader) const
{
    // Readers 0, 1 and 2 map to TZR1..TZR3, and any other index falls to TZR4. Both 3 and 7 read
    // TZR4, and so does -1.
    switch (reader) {
    case 0: return TZR1;
    case 1: return TZR2;
    case 2: return TZR3;
    default: return TZR4;
    }
}

void TCardRow::SetTzr(int reader, int16_t value)
{
    // Uses the same mapping as Tzr, so any index other than 0, 1 or 2 writes TZR4.
    switch (reader) {
    case 0: TZR1 = value; break;
    case 1: TZR2 = value; break;
    case 2: TZR3 = value; break;
    default: TZR4 = value; break;
    }
}

const QString& TTimeZoneRow::Int(int n) const
{
    // Returns a reference into this row, so it is valid only while the row lives. Any n other than
    // 0, 1 or 2, including a negative one, gives INT4.
    switch (n) {
    case 0: return INT1;
    case 1: return INT2;
    case 2: return INT3;
    default: return INT4;
    }
}

void TTimeZoneRow::SetInt(int n, const QString& text)
{
    // Uses the same default-to-fourth mapping as Int: n = 5 overwrites INT4.
    switch (n) {
    case 0: INT1 = text; break;
    case 1: INT2 = text; break;
    case 2: INT3 = text; break;
    default: INT4 = text; break;
    }
}

const QString& TTimeZoneRow::IntName(int n) const
{
    // Reads the calculated names that cdsTimeZonesCalcFields fills. Any n other than 0..2 gives
    // Int4Name.
    switch (n) {
    case 0: return Int1Name;
    case 1: return Int2Name;
    case 2: return Int3Name;
    default: return Int4Name;
    }
}

// ---- Creation ----------------------------------------------------------------

namespace {

// Without an ordering a table keeps its rows in append order (cell, time-zone
// and link number order).
template <class Row>
typename TRowTable<Row>::TDef Def(const char* index, std::function<void(Row&)> calc,
                                  std::function<void(Row&)> normalize = {})
{
    // KeyName, Less and Key keep their defaults here. Of the tables built through Def, only
    // HolidaysDef fills them in afterwards.
    typename TRowTable<Row>::TDef d;
    d.IndexName = QString::fromLatin1(index);
    d.CalcFields = std::move(calc);
    d.Normalize = std::move(normalize);
    return d;
}

THolidaysTable::TDef HolidaysDef(std::function<void(THolidayRow&)> calc)
{
    auto d = Def<THolidayRow>("IDX_H_NUM", std::move(calc));
    d.KeyName = d.IndexName;
    // Holidays are ordered and keyed by H_NUM, so the index name also serves as the key name. The
    // key is the number widened to qint64.
    d.Less = [](const THolidayRow& a, const THolidayRow& b) { return a.H_NUM < b.H_NUM; };
    d.Key = [](const THolidayRow& r) { return qint64(r.H_NUM); };
    d.OrderedByKey = true;
    return d;
}

TUsersTable::TDef UsersDef()
{
    TUsersTable::TDef d;
    d.IndexName = d.KeyName = QStringLiteral("IDX_CARD_NUM");
    d.Less = [](const TUserRow& a, const TUserRow& b) { return a.CARD_NUM < b.CARD_NUM; };
    d.Key = [](const TUserRow& r) { return qint64(r.CARD_NUM); };
    d.OrderedByKey = true;
    // Cuts a holder name to FIO_SIZE characters, so a 120-character name keeps its first 100.
    d.Normalize = [](TUserRow& r) { r.FIO.truncate(FIO_SIZE); };
    return d;
}

TVartekTable::TDef VartekDef(std::function<void(TVartekRow&)> calc)
{
    TVartekTable::TDef d;
    // Shown by name; the id is the key.
    d.IndexName = QStringLiteral("IDX_VARTEK");
    d.KeyName = QStringLiteral("PK_VARTEK");
    // Orders by NAME and breaks ties by VARTEK_ID. ("Gate", 5) therefore sorts before ("Gate", 9),
    // which sorts before ("Hall", 1).
    d.Less = [](const TVartekRow& a, const TVartekRow& b) {
        int c = a.NAME.compare(b.NAME);
        return c != 0 ? c < 0 : a.VARTEK_ID < b.VARTEK_ID;
    };
    d.Key = [](const TVartekRow& r) { return qint64(r.VARTEK_ID); };
    d.CalcFields = std::move(calc);
    // Trims each text field to its column size. An 25-character ADDR keeps 20 characters and a
    // 12-character AUTH_CODE keeps 10.
    d.Normalize = [](TVartekRow& r) {
        r.NAME.truncate(VARTEK_NAME_SIZE);
        r.ADDR.truncate(VARTEK_ADDR_SIZE);
        r.AUTH_CODE.truncate(VARTEK_AUTH_SIZE);
    };
    return d;
}

void NormalizeTimeZone(TTimeZoneRow& r)
{
    // Only texts longer than INTERVAL_SIZE are rewritten: a 70-character interval keeps its first
    // 64 characters.
    for (int i = 0; i < VRK_INTERVALS; ++i)
        if (r.Int(i).size() > INTERVAL_SIZE)
            r.SetInt(i, r.Int(i).left(INTERVAL_SIZE));
}

// Range of the date fields: 1 January 1 to 31 December 9999.
constexpr double kMinDay = -693593.0;
constexpr double kMaxDay = 2958465.0;

TDateTime CheckedDate(TDateTime value, const char* what, int index)
{
    // Rejects NaN, infinities and anything outside [kMinDay, kMaxDay + 1). A time late on the last
    // day still passes: kMaxDay + 0.5 is accepted and truncated to kMaxDay. The message counts
    // from 1, so the cell at index 0 is reported as "cell 1".
    if (!std::isfinite(value) || value < kMinDay || value >= kMaxDay + 1)
        throw EConvertError(std::string("Invalid date in ") + what + " " + std::to_string(index + 1));
    return std::trunc(value);
}

void CheckSmallint(int32_t value, int index)
{
    // The row fields are int16_t, so each 32-bit value must fit -32768..32767 before the casts in
    // ConfigToTables. 40000 raises here.
    if (value < INT16_MIN || value > INT16_MAX)
        throw EConvertError("Value out of range in link " + std::to_string(index + 1));
}

}  // namespace

TAppData::TAppData(QObject* parent, const QString& sideDir)
    : QObject(parent), cdsCards(QStringLiteral("cdsCards"),
                                Def<TCardRow>("IDX_CELL_NUM", [this](TCardRow& r) { cdsCardsCalcFields(r); }), this),
      cdsHolidays(QStringLiteral("cdsHolidays"), HolidaysDef([this](THolidayRow& r) { cdsHolidaysCalcFields(r); }),
                  this),
      cdsTimeZones(QStringLiteral("cdsTimeZones"),
                   Def<TTimeZoneRow>("IDX_TZ_NUM", &TAppData::cdsTimeZonesCalcFields, &NormalizeTimeZone), this),
      cdsLinks(QStringLiteral("cdsLinks"), Def<TLinkRow>("IDX_LINK_NUM", &TAppData::cdsLinksCalcFields), this),
      cdsUsers(QStringLiteral("cdsUsers"), UsersDef(), this),
      cdsVartek(QStringLiteral("cdsVartek"), VartekDef(&TAppData::cdsVartekCalcFields), this)
{
    setObjectName(QStringLiteral("AppData"));
    QStringList moved;
    // An empty sideDir means DefaultSideDir, which writes notes about moved side files into moved.
    // Those notes are shown once, after SetDefaults.
    FSideDir = sideDir.isEmpty() ? DefaultSideDir(&moved) : sideDir;
    MonthNames = {
        tr("января"), tr("февраля"), tr("марта"),    tr("апреля"),  tr("мая"),    tr("июня"),
        tr("июля"),   tr("августа"), tr("сентября"), tr("октября"), tr("ноября"), tr("декабря"),
    };
    // Only when an application object exists: its aboutToQuit sets Terminated, which ends the
    // walks through ProcessMessages.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { Terminated = true; });
    // The order matters. Defaults come first so that LoadSettings can override them. The settings
    // come next because the side-file paths and the default cell and event counts used below are
    // read from them.
    SetDefaults();
    if (!moved.isEmpty())
        ShowInfo(moved.join(QLatin1Char('\n')));
    LoadSettings();
    LoadCardholders(FCardholdersPath, false);
    LoadControllers(FControllersPath, false);
    NewConfig(FDefCellCount, FDefEventCount);
}

TAppData::~TAppData()
{
    // With SaveOnDestroy cleared (the command-line tool does this), nothing is written. The
    // configuration itself is never saved here.
    if (!SaveOnDestroy)
        return;
    SaveSettings();
    SaveCardholders(FCardholdersPath, false);
    SaveControllers(FControllersPath, false);
}

// ---- Configuration ---------------------------------------------------------

void TAppData::NewConfig(int cellCount, int eventCount)
{
    // Any exception thrown while building the image or inside ConfigToTables is swallowed. When
    // that happens, Modified and FileName keep their previous values.
    try {
        auto config = std::make_unique<TVrkConfig>();
        TVrkConfig& c = *config;
        c.Cfg.Facility = 0;
        c.Cfg.PinDigits = 3;
        c.Cfg.DuressOffset = 1;
        c.Cfg.ReaderPresence = 3;
        c.Cfg.InputsButtons = 0;
        c.Cfg.InputTypes = 0;
        c.Cfg.BroadcastCount = 0;
        c.Cfg.FacilityFirstBit = 16;
        c.Cfg.FacilityBitCount = 0;
        c.Cfg.CardFirstBit = 0;
        c.Cfg.CardBitCount = 24;
        c.Cfg.TotalCards = static_cast<uint16_t>(cellCount);
        c.Cfg.TotalEvents = static_cast<uint16_t>(eventCount);
        for (int n = 0; n < VRK_READERS; ++n) {
            TVrkRdrRec& r = c.Readers[size_t(n)];
            r.Num = n;
            r.Type = 1;
            r.Program = 0;
            r.Valid = 1;
            r.Flags = 0x42;
            r.HoldTimeout = 10;
            r.LockTime = 5;
            r.LockDelay = 0;
            // Even readers enter area 2 and exit area 1, and odd readers do the reverse. Reader 0
            // gives entry 2, exit 1; reader 1 gives entry 1, exit 2.
            r.EntryArea = (n % 2 == 0) ? 2 : 1;
            r.ExitArea = (n % 2 == 0) ? 1 : 2;
        }
        c.Net.IpAddr = QStringLiteral("192.168.20.55");
        c.Net.SubnetMask = QStringLiteral("255.255.255.0");
        c.Net.UdpPort = 2048;
        c.Net.SerialAddr = 32;
        c.Net.NetFlags = 1;
        c.Net.Gateway = QStringLiteral("0.0.0.0");
        for (int n = 0; n < VRK_AUTHS; ++n) {
            c.Auths[size_t(n)].Num = n;
            c.Auths[size_t(n)].Level = n;
            // Each authorization slot takes the default code of the same slot, and its Level
            // equals the slot number.
            c.Auths[size_t(n)].Code = FDefaultAuthCodes[size_t(n)];
        }
        for (auto& a : c.IpList.Addr)
            a = QStringLiteral("0.0.0.0");
        // The image holds at most VRK_MAX_CELLS cells.
        c.CellCount = std::clamp(cellCount, 0, VRK_MAX_CELLS);
        for (int i = 0; i < c.CellCount; ++i) {
            TVrkCellRec& cell = c.Cells[size_t(i)];
            cell.CellNum = i + 1;
            // A new cell denies access on every reader (TZ_NEVER) and has UseLimit 255, which
            // means unlimited.
            cell.Tzr = {TZ_NEVER, TZ_NEVER, TZ_NEVER, TZ_NEVER};
            cell.UseLimit = 255;
        }
        for (int n = 0; n < VRK_HOLIDAYS; ++n)
            c.Holidays[size_t(n)].Num = static_cast<uint8_t>(n);
        for (int n = 0; n < VRK_TIMEZONES; ++n)
            c.TimeZones[size_t(n)].Num = n;
        for (int n = 0; n < VRK_LINKS; ++n) {
            c.Links[size_t(n)].Num = n;
            // EvCode 255 marks an unused link, and cdsLinksCalcFields blanks all its names.
            c.Links[size_t(n)].EvCode = 255;
        }
        ConfigToTables(c);
        Modified = false;
        FileName.clear();
    } catch (const std::exception&) {
        // A default configuration that cannot be built leaves what there is.
    }
}

void TAppData::LoadConfig(TVrkConfig& config)
{
    // Padding first means the tables always receive the full cell range. The padded cells carry
    // Changed marks. Conversion errors from ConfigToTables propagate to the caller.
    PadCells(config);
    ConfigToTables(config);
    Modified = false;
    FileName.clear();
}

void TAppData::ConfigToTables(const TVrkConfig& config)
{
    // Everything the tables cannot hold raises here, before any table changes.
    if (config.CellCount < 0 || config.CellCount > VRK_MAX_CELLS)
        throw EConvertError("Cell count out of range: " + std::to_string(config.CellCount));
    // Both dates of every used cell are checked, but only for range; their values are not kept
    // here.
    for (int i = 0; i < config.CellCount; ++i) {
        CheckedDate(config.Cells[size_t(i)].Activate, "cell", i);
        CheckedDate(config.Cells[size_t(i)].Deactivate, "cell", i);
    }
    for (int i = 0; i < VRK_HOLIDAYS; ++i)
        CheckedDate(config.Holidays[size_t(i)].Date, "holiday", i);
    for (int i = 0; i < VRK_LINKS; ++i) {
        const TVrkLinkRec& l = config.Links[size_t(i)];
        // All seven link fields are checked, because each one is narrowed to int16_t below.
        for (int32_t v : {l.Num, l.EvCode, l.EvSource, l.Action, l.Device, l.Data, l.Filter})
            CheckSmallint(v, i);
    }
    for (int i = 0; i < VRK_TIMEZONES; ++i)
        CheckSmallint(config.TimeZones[size_t(i)].Num, i);

    // The fixed parts are replaced only after every check has passed.
    Cfg = config.Cfg;
    Readers = config.Readers;
    Net = config.Net;
    Auths = config.Auths;
    IpList = config.IpList;

    // Controls stay disabled during the bulk fill. Reserve sizes the table once for all the cells.
    cdsCards.DisableControls();
    cdsCards.Clear();
    cdsCards.Reserve(config.CellCount);
    BeginProgress();
    for (int i = 0; i < config.CellCount; ++i) {
        const TVrkCellRec& c = config.Cells[size_t(i)];
        TCardRow r;
        r.CELL_NUM = c.CellNum;
        r.FLAGS = c.Flags;
        r.CARD_NUM = c.CardNum;
        // trunc keeps the day and drops the time of day. The range was already checked above.
        r.ACTIVATE = std::trunc(c.Activate);
        r.DEACTIVATE = std::trunc(c.Deactivate);
        r.PIN = c.Pin;
        r.TZR1 = c.Tzr[0];
        r.TZR2 = c.Tzr[1];
        r.TZR3 = c.Tzr[2];
        r.TZR4 = c.Tzr[3];
        r.USE_LIMIT = c.UseLimit;
        r.IS_CHANGED = c.Changed;
        cdsCards.Append(std::move(r));
        // Reports on every tenth row (0, 10, 20, ...). The percent is computed in qint64 so that i
        // * 100 cannot overflow: row 500 of 1000 gives 50. A true return from WalkStep stops the
        // fill, leaving only the rows appended so far.
        if (i % 10 == 0 && WalkStep(int(qint64(i) * 100 / config.CellCount)))
            break;
    }
    EndProgress();
    cdsCards.First();
    cdsCards.EnableControls();

    cdsHolidays.DisableControls();
    cdsHolidays.Clear();
    for (const TVrkHolidayRec& h : config.Holidays) {
        THolidayRow r;
        r.H_NUM = h.Num;
        r.H_FLAGS = h.Flags;
        r.H_DATE = std::trunc(h.Date);
        r.IS_CHANGED = h.Changed;
        cdsHolidays.Append(std::move(r));  // a repeated number is dropped
    }
    cdsHolidays.First();
    cdsHolidays.EnableControls();

    cdsTimeZones.DisableControls();
    cdsTimeZones.Clear();
    for (const TVrkTzRec& t : config.TimeZones) {
        TTimeZoneRow r;
        // This narrowing is exact, because the checks above rejected any number outside the
        // int16_t range.
        r.TZ_NUM = static_cast<int16_t>(t.Num);
        for (int k = 0; k < VRK_INTERVALS; ++k)
            r.SetInt(k, IntervalToStr(t.Intervals[size_t(k)]));
        r.IS_CHANGED = t.Changed;
        cdsTimeZones.Append(std::move(r));
    }
    cdsTimeZones.First();
    cdsTimeZones.EnableControls();

    cdsLinks.DisableControls();
    cdsLinks.Clear();
    for (const TVrkLinkRec& l : config.Links) {
        TLinkRow r;
        r.LINK_NUM = static_cast<int16_t>(l.Num);
        r.EV_CODE = static_cast<int16_t>(l.EvCode);
        r.EV_SOURCE = static_cast<int16_t>(l.EvSource);
        r.ACTION = static_cast<int16_t>(l.Action);
        r.DEVICE = static_cast<int16_t>(l.Device);
        r.L_DATA = static_cast<int16_t>(l.Data);
        r.L_FILTER = static_cast<int16_t>(l.Filter);
        r.IS_CHANGED = l.Changed;
        cdsLinks.Append(std::move(r));
    }
    cdsLinks.First();
    cdsLinks.EnableControls();
}

void TAppData::TablesToConfig(TVrkConfig& config) const
{
    // Copies the fixed parts, then each section up to the smaller of its row count and its
    // capacity. Slots beyond a table's row count keep whatever config already held.
    config.Cfg = Cfg;
    config.Readers = Readers;
    config.Net = Net;
    config.Auths = Auths;
    config.IpList = IpList;

    int cells = std::min(cdsCards.RecordCount(), VRK_MAX_CELLS);
    config.CellCount = cells;
    for (int i = 0; i < cells; ++i) {
        const TCardRow& r = cdsCards.At(i);
        TVrkCellRec& c = config.Cells[size_t(i)];
        c.CellNum = r.CELL_NUM;
        // The narrowing casts keep only the low bits: FLAGS 0x1FF becomes 0xFF. The TZ values 254
        // and 255 fit uint8_t unchanged.
        c.Flags = static_cast<uint8_t>(r.FLAGS);
        c.CardNum = r.CARD_NUM;
        c.Activate = r.ACTIVATE;
        c.Deactivate = r.DEACTIVATE;
        c.Pin = static_cast<uint16_t>(r.PIN);
        c.Tzr = {uint8_t(r.TZR1), uint8_t(r.TZR2), uint8_t(r.TZR3), uint8_t(r.TZR4)};
        c.UseLimit = static_cast<uint8_t>(r.USE_LIMIT);
        c.Changed = r.IS_CHANGED;
    }
    int holidays = std::min(cdsHolidays.RecordCount(), VRK_HOLIDAYS);
    for (int i = 0; i < holidays; ++i) {
        const THolidayRow& r = cdsHolidays.At(i);
        TVrkHolidayRec& h = config.Holidays[size_t(i)];
        h.Num = static_cast<uint8_t>(r.H_NUM);
        h.Flags = static_cast<uint8_t>(r.H_FLAGS);
        h.Date = r.H_DATE;
        h.Changed = r.IS_CHANGED;
    }
    int zones = std::min(cdsTimeZones.RecordCount(), VRK_TIMEZONES);
    for (int i = 0; i < zones; ++i) {
        const TTimeZoneRow& r = cdsTimeZones.At(i);
        TVrkTzRec& t = config.TimeZones[size_t(i)];
        t.Num = r.TZ_NUM;
        for (int k = 0; k < VRK_INTERVALS; ++k)
            t.Intervals[size_t(k)] = StrToInterval(r.Int(k));
        t.Changed = r.IS_CHANGED;
    }
    int links = std::min(cdsLinks.RecordCount(), VRK_LINKS);
    for (int i = 0; i < links; ++i) {
        const TLinkRow& r = cdsLinks.At(i);
        TVrkLinkRec& l = config.Links[size_t(i)];
        l.Num = r.LINK_NUM;
        l.EvCode = r.EV_CODE;
        l.EvSource = r.EV_SOURCE;
        l.Action = r.ACTION;
        l.Device = r.DEVICE;
        l.Data = r.L_DATA;
        l.Filter = r.L_FILTER;
        l.Changed = r.IS_CHANGED;
    }
}

void TAppData::PadCells(TVrkConfig& config)
{
    // TotalCards and TotalEvents are set to their maxima even when no padding is needed. A
    // negative CellCount is treated as 0, so every cell is rebuilt.
    config.Cfg.TotalCards = VRK_MAX_CELLS;
    config.Cfg.TotalEvents = VRK_MAX_EVENTS;
    if (config.CellCount >= VRK_MAX_CELLS)
        return;
    for (int i = std::max(config.CellCount, 0); i < VRK_MAX_CELLS; ++i) {
        TVrkCellRec& cell = config.Cells[size_t(i)];
        // Each padded cell starts from a default record and gets its 1-based number. With
        // CellCount 1000, index 1000 becomes cell 1001. Changed is marked on the cells and on Cfg
        // so that an upload sends them.
        cell = TVrkCellRec();
        cell.CellNum = i + 1;
        cell.Tzr = {TZ_NEVER, TZ_NEVER, TZ_NEVER, TZ_NEVER};
        cell.UseLimit = 255;
        cell.Changed = true;
    }
    config.CellCount = VRK_MAX_CELLS;
    config.Cfg.Changed = true;
}

bool TAppData::ConfigHasChanges(const TVrkConfig& config)
{
    // Returns true at the first changed mark in any section. Cells are checked only up to the
    // clamped CellCount, so marks beyond it are ignored. A false result lets upload --changes-only
    // stop with nothing to send.
    if (config.Cfg.Changed || config.Net.Changed || config.IpList.Changed)
        return true;
    for (const auto& r : config.Readers)
        if (r.Changed)
            return true;
    for (const auto& h : config.Holidays)
        if (h.Changed)
            return true;
    for (const auto& t : config.TimeZones)
        if (t.Changed)
            return true;
    for (const auto& a : config.Auths)
        if (a.Changed)
            return true;
    for (const auto& l : config.Links)
        if (l.Changed)
            return true;
    int cells = std::clamp(config.CellCount, 0, VRK_MAX_CELLS);
    for (int i = 0; i < cells; ++i)
        if (config.Cells[size_t(i)].Changed)
            return true;
    return false;
}

void TAppData::ClearChanges()
{
    cdsCards.DisableControls();
    BeginProgress();
    int count = cdsCards.RecordCount();
    for (int i = 0; i < count; ++i) {
        // Only marked rows are copied and posted back with the mark cleared. Unmarked rows are
        // left untouched.
        if (cdsCards.At(i).IS_CHANGED) {
            TCardRow r = cdsCards.At(i);
            r.IS_CHANGED = false;
            cdsCards.PostAt(i, std::move(r));
        }
        // This uses the same every-tenth-row progress as ConfigToTables. The loop is not entered
        // when count is 0, so there is no division by zero. A stop ends only this walk: the other
        // tables and the fixed parts are still cleared below.
        if (i % 10 == 0 && WalkStep(int(qint64(i) * 100 / count)))
            break;
    }
    EndProgress();
    cdsCards.EnableControls();

    // This generic lambda serves any table whose rows have IS_CHANGED. These smaller tables report
    // no progress.
    auto clearRows = [](auto& table) {
        table.DisableControls();
        for (int i = 0; i < table.RecordCount(); ++i) {
            if (table.At(i).IS_CHANGED) {
                auto r = table.At(i);
                r.IS_CHANGED = false;
                table.PostAt(i, std::move(r));
            }
        }
        table.EnableControls();
    };
    clearRows(cdsHolidays);
    clearRows(cdsTimeZones);
    clearRows(cdsLinks);

    Cfg.Changed = false;
    for (auto& r : Readers)
        r.Changed = false;
    Net.Changed = false;
    for (auto& a : Auths)
        a.Changed = false;
    IpList.Changed = false;
    Modified = false;
}

// ---- Calculated fields -----------------------------------------------------

void TAppData::cdsCardsCalcFields(TCardRow& row) const
{
    // The card number text is shown only when bit 0 of FLAGS is set. The holder name is looked up
    // for every row.
    row.CellStatus = CellStatusName(row.FLAGS);
    if (row.FLAGS & 1)
        row.CardNum = CardNumToStr(row.CARD_NUM);
    else
        row.CardNum.clear();
    row.CardHolderName = GetCardholderName(row.CARD_NUM);
}

void TAppData::cdsHolidaysCalcFields(THolidayRow& row) const
{
    // The display number is 1-based. Bit 0 marks a defined holiday, bit 1 a one-time holiday and
    // bit 2 type 2. H_FLAGS 3 is a one-time holiday of type 1; H_FLAGS 0 clears all three texts.
    row.HolidayNum = row.H_NUM + 1;
    if (row.H_FLAGS & 1) {
        bool oneTime = (row.H_FLAGS & 2) != 0;
        row.DateName = DateName(row.H_DATE, oneTime);
        row.Persist = oneTime ? tr("Однократный") : tr("Ежегодный");
        row.Type = (row.H_FLAGS & 4) ? tr("Тип 2") : tr("Тип 1");
    } else {
        row.DateName.clear();
        row.Persist.clear();
        row.Type.clear();
    }
}

void TAppData::cdsTimeZonesCalcFields(TTimeZoneRow& row)
{
    // The display number is 1-based: TZ_NUM 0 is shown as 1. Each interval name is derived from
    // its own text.
    row.TzNum = row.TZ_NUM + 1;
    row.Int1Name = IntervalName(row.INT1);
    row.Int2Name = IntervalName(row.INT2);
    row.Int3Name = IntervalName(row.INT3);
    row.Int4Name = IntervalName(row.INT4);
}

void TAppData::cdsLinksCalcFields(TLinkRow& row)
{
    row.LinkNumber = row.LINK_NUM + 1;
    // For an unused link (EV_CODE 255), LinkNumber is still set while all four names are cleared.
    if (row.EV_CODE == 255) {
        row.EvCodeName.clear();
        row.EvSrcName.clear();
        row.ActionName.clear();
        row.DevName.clear();
        return;
    }
    row.EvCodeName = EventName(row.EV_CODE);
    row.EvSrcName = EventSourceName(row.EV_CODE, row.EV_SOURCE);
    row.ActionName = ActionName(row.ACTION);
    row.DevName = DeviceName(row.ACTION, row.DEVICE);
}

void TAppData::cdsVartekCalcFields(TVartekRow& row)
{
    row.ConTypeName = ConTypeName(row.CON_TYPE);
}

// ---- Registry entry of the chosen controller ---------------------------------


std::unique_ptr<TVartekListItem> TAppData::MakeListItem(const TVartekRec& rec)
{
    return MakeVartekListItem(rec);
}

TVartekRec TAppData::VartekRec(int index) const
{
    // A negative index selects the current row. The fields are copied into the returned record, so
    // later table edits do not affect it.
    if (index < 0)
        index = cdsVartek.CurrentIndex();
    const TVartekRow& r = cdsVartek.At(index);
    return TVartekRec{r.VARTEK_ID, r.NAME, r.CON_TYPE, r.ADDR, r.PORT, r.AUTH_CODE};
}

// ---- Progress and edit state -------------------------------------------------

void TAppData::RaiseProgress(int state, int percent)
{
    // Without a handler, progress reports are simply skipped.
    if (!OnProgress)
        return;
    bool cancel = false;
    OnProgress(this, state, cancel, percent);
}

void TAppData::BeginProgress()
{
    RaiseProgress(ProgressBegin, 0);
}

void TAppData::StepProgress(int percent)
{
    RaiseProgress(ProgressStep, percent);
}

void TAppData::EndProgress()
{
    RaiseProgress(ProgressEnd, 0);
}

bool TAppData::WalkStep(int percent)
{
    // Reports first, then pumps events so the handler's update can be painted. It returns
    // Terminated, which aboutToQuit may set during that pumping.
    StepProgress(percent);
    return ProcessMessages();
}

void TAppData::SetEditState(bool editing)
{
    if (OnEditState)
        OnEditState(this, editing);
}

bool TAppData::ProcessMessages()
{
    // Without an application object no events are pumped, but Terminated is still returned.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    return Terminated;
}

void TAppData::ShowInfo(const QString& text) const
{
    // Uses DefaultInfoMessage when it is assigned. Otherwise the note goes to the Qt log at info
    // level.
    if (DefaultInfoMessage)
        DefaultInfoMessage(AppTitle(), text);
    else
        qInfo("%s", qUtf8Printable(text));
}

void TAppData::ShowError(const QString& text) const
{
    // The fallback order is OnErrorMessage, then the static DefaultErrorMessage, then qWarning.
    if (OnErrorMessage)
        OnErrorMessage(AppTitle(), text);
    else if (DefaultErrorMessage)
        DefaultErrorMessage(AppTitle(), text);
    else
        qWarning("%s", qUtf8Printable(text));
}
