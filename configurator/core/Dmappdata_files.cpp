// Side files of the program: the cardholder list ("cardholders.csv", text in
// Windows-1251) and the controller directory ("controllers.dat", binary).
// Both are built in memory and written to a temporary file that replaces the
// old one only when complete, so that a failed save leaves the previous file.
#include "Dmappdata.h"

#include "Sysutils.h"
#include "Uatomicfile.h"
#include "Ucp1251.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// ChooseSideDir looks for all three names when moving files out of an installed program's folder.
const QString kCardholdersName = QStringLiteral("cardholders.csv");
const QString kControllersName = QStringLiteral("controllers.dat");
const QString kLogName = QStringLiteral("vartek.log");
// A file of this name beside the executable keeps the side files there.
const QString kPortableMarker = QStringLiteral("portable");
// The most bytes ReadCsvLine consumes for one line, CR and LF included.
constexpr int kMaxCsvLine = 32768;
// LoadCardholders skips the first line whatever it holds, so this header is never checked.
const QByteArray kCsvHeader = QByteArrayLiteral("CARD_NUM;FIO;CARD_TYPE;\r\n");

// controllers.dat: magic, format version, row count, then the six fields of
// each row.
const QByteArray kDirMagic = QByteArrayLiteral("VRKDIR");
// LoadControllers accepts only this version, so a file written with any other value fails to load.
constexpr quint16 kDirVersion = 1;

QString ExecutableDir()
{
    // Without a Qt application object, the folder of the resolved /proc/self/exe link is used.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

bool ParseSmallint(const QString& text, int16_t& value)
{
    int32_t v = 0;
    // Accepts only whole numbers in the int16 range. For example, 40000 fails and leaves value
    // unchanged.
    if (!TryStrToInt(text.toStdString(), v) || v < INT16_MIN || v > INT16_MAX)
        return false;
    value = static_cast<int16_t>(v);
    return true;
}

}  // namespace

QString TAppData::DefaultSideDir(QStringList* notes)
{
    // When ProgramDirOverride is set, it replaces the executable folder, and ProgramDirInstalled
    // replaces the system-folder check.
    const QString program = ProgramDirOverride.isEmpty() ? ExecutableDir() : ProgramDirOverride;
    const bool installed = ProgramDirOverride.isEmpty() ? IsSystemProgramDir(program) : ProgramDirInstalled;
    return ChooseSideDir(program, installed,
                         QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), notes);
}

bool TAppData::IsSystemProgramDir(const QString& dir)
{
    if (dir.isEmpty())
        return false;
    QStringList system = {QStringLiteral("/usr/bin"),  QStringLiteral("/usr/local/bin"),  QStringLiteral("/bin"),
                          QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"), QStringLiteral("/sbin")};
#ifdef VARTEK_INSTALL_BINDIR
    system.append(QStringLiteral(VARTEK_INSTALL_BINDIR));
#endif
    // Matches literally or after resolving both sides to canonical paths, so a symlink to /usr/bin
    // also counts. A path that does not exist has an empty canonical path and can only match
    // literally.
    const QString canonical = QFileInfo(dir).canonicalFilePath();
    for (const QString& s : system) {
        if (dir == s || (!canonical.isEmpty() && canonical == QFileInfo(s).canonicalFilePath()))
            return true;
    }
    return false;
}

QString TAppData::ChooseSideDir(const QString& programDir, bool installed, const QString& dataDir,
                                QStringList* notes)
{
    const QStringList names = {kCardholdersName, kControllersName, kLogName};
    const QDir program(programDir);
    auto has = [&](const QString& name) { return QFileInfo(program.filePath(name)).isFile(); };
    // A non-system program folder keeps the side files if it holds the marker, a cardholder file
    // or a controller file. A log file alone does not count.
    if (!programDir.isEmpty() && !installed &&
        (has(kPortableMarker) || has(kCardholdersName) || has(kControllersName)))
        return programDir;
    QDir().mkpath(dataDir);
    // Only an installed program goes on to move old files; every other case uses the data folder.
    if (!installed || programDir.isEmpty())
        return dataDir;
    // Files an earlier version left beside an installed program (run as root
    // from /usr/bin): the data folder's own copy wins, nothing is removed
    // before its copy is complete.
    const QDir data(dataDir);
    for (const QString& name : names) {
        const QString from = program.filePath(name), to = data.filePath(name);
        // A file is moved only if it sits beside the program and the data folder has no file of
        // that name, so an existing copy there is never overwritten.
        if (!has(name) || QFileInfo::exists(to))
            continue;
        QString note;
        // Copies first and removes second. Each outcome adds one note when notes is given.
        if (!QFile::copy(from, to)) {
            note = tr("Не могу перенести файл %1 в папку данных %2; он остаётся на месте и не используется.")
                       .arg(from, dataDir);
        } else if (!QFile::remove(from)) {
            note = tr("Файл %1 скопирован в %2; старый файл удалить не удалось, он остаётся на месте.").arg(from, to);
        } else {
            note = tr("Файл %1 перенесён в %2.").arg(from, to);
        }
        if (notes)
            notes->append(note);
    }
    return dataDir;
}

QString TAppData::CardholdersFile(const QString& path) const
{
    // An empty path means the default file in FSideDir; any other path is used as given.
    return path.isEmpty() ? QDir(FSideDir).filePath(kCardholdersName) : path;
}

QString TAppData::ControllersFile(const QString& path) const
{
    return path.isEmpty() ? QDir(FSideDir).filePath(kControllersName) : path;
}

// ---- Cardholder list -----------------------------------------------------------

QByteArray TAppData::ReadCsvLine(QIODevice& stream, int max)
{
    QByteArray line;
    bool cr = false;
    char c = 0;
    // A line ends only at an LF that comes after some CR. Lone LFs and every CR are dropped, so
    // the bytes a, CR, b, LF give "ab". Reading also stops after max bytes or at end of stream.
    for (int consumed = 0; consumed < max && stream.getChar(&c); ++consumed) {
        if (c == '\r') {
            cr = true;
        } else if (c == '\n') {
            if (cr)
                break;
        } else {
            line.append(c);
        }
    }
    return line;
}

QStringList TAppData::SplitCsvLine(const QString& line, int n)
{
    QStringList fields;
    QString pending;
    bool quoted = false;
    for (QChar c : line) {
        // Once n fields are complete, the rest of the line is ignored.
        if (fields.size() >= n)
            break;
        if (c == QLatin1Char(';') && !quoted) {
            fields.append(TrimText(pending));
            pending.clear();
        } else {
            // Quotes only toggle whether semicolons split fields and stay in the text. For
            // example, 7;"A; B";1 with n = 3 gives 7, A; B and 1 after the stripping below.
            if (c == QLatin1Char('"'))
                quoted = !quoted;
            pending.append(c);
        }
    }
    // Text after the last separator becomes the final field only if there is room for it. Missing
    // fields are padded with empty strings up to exactly n.
    if (fields.size() < n && !pending.isEmpty())
        fields.append(TrimText(pending));
    while (fields.size() < n)
        fields.append(QString());
    for (QString& f : fields) {
        // Only one leading and one trailing quote are removed, and only from fields longer than
        // one character.
        if (f.size() > 1) {
            if (f.startsWith(QLatin1Char('"')))
                f.remove(0, 1);
            if (f.endsWith(QLatin1Char('"')))
                f.chop(1);
            f = TrimText(f);
        }
    }
    return fields;
}

bool TAppData::LoadCardholders(const QString& path, bool quiet)
{
    QString file = CardholdersFile(path);
    cdsUsers.DisableControls();
    // The list is emptied even when the file is missing. A missing file is not an error and leaves
    // the list empty.
    cdsUsers.Clear();
    bool ok = true;
    if (QFileInfo::exists(file)) {
        QFile f(file);
        ok = f.open(QIODevice::ReadOnly);
        if (ok) {
            ReadCsvLine(f, kMaxCsvLine);  // header
            for (;;) {
                QByteArray line = ReadCsvLine(f, kMaxCsvLine);
                // An empty result ends the load, including a blank line in the middle of the file.
                if (line.isEmpty())
                    break;
                QStringList fields = SplitCsvLine(Cp1251ToQString(line), 3);
                // Rows with a blank name are skipped, as are rows whose card number or type does
                // not parse.
                if (TrimText(fields[1]).isEmpty())
                    continue;
                TUserRow row;
                int32_t card = 0;
                if (!TryStrToInt(fields[0].toStdString(), card) || !ParseSmallint(fields[2], row.CARD_TYPE))
                    continue;  // a bad row is dropped, the rest still loads
                row.CARD_NUM = card;
                row.FIO = fields[1];
                cdsUsers.Append(std::move(row));  // a repeated card number is refused
            }
            // A read error discards everything loaded, so a partly read file leaves an empty list.
            ok = f.error() == QFileDevice::NoError;
        }
        if (!ok)
            cdsUsers.Clear();
    }
    cdsUsers.First();
    cdsUsers.EnableControls();
    // Calculated fields of the card rows are recomputed after every load, whether or not it
    // succeeded.
    RefreshCardholderLookup();
    if (!ok && !quiet)
        ShowError(tr("Не могу загрузить список владельцев карт!\nИмя файла: ") + file);
    return ok;
}

bool TAppData::SaveCardholders(const QString& path, bool quiet)
{
    QString file = CardholdersFile(path);
    QByteArray data = kCsvHeader;
    for (int i = 0; i < cdsUsers.RecordCount(); ++i) {
        const TUserRow& r = cdsUsers.At(i);
        // Nameless rows are not written; LoadCardholders would skip them anyway.
        if (r.FIO.isEmpty())
            continue;
        // The name goes between quotes as it is: the format has no escapes.
        data += QByteArray::number(r.CARD_NUM) + ";\"" + QStringToCp1251(r.FIO) + "\";" +
                QByteArray::number(r.CARD_TYPE) + ";\r\n";
    }
    // Writes with default permissions, unlike SaveControllers.
    bool ok = WriteFileAtomic(file, data);
    if (!ok && !quiet)
        ShowError(tr("Не могу сохранить список владельцев карт!\nИмя файла: ") + file);
    return ok;
}

void TAppData::ChangeCardholdersPath(const QString& path)
{
    // Saves quietly to the old path, then loads the new one with errors shown. If that load fails,
    // the list is left empty.
    if (path == FCardholdersPath)
        return;
    SaveCardholders(FCardholdersPath, true);
    FCardholdersPath = path;
    LoadCardholders(FCardholdersPath, false);
}

void TAppData::StoreCardholder(int32_t card, const QString& name)
{
    // For an existing number, only the name changes and CARD_TYPE is kept. For a new number, a row
    // with CARD_TYPE 1 is appended.
    int at = cdsUsers.FindKey(card);
    if (at >= 0) {
        TUserRow row = cdsUsers.At(at);
        row.FIO = name;
        cdsUsers.PostAt(at, std::move(row));
        return;
    }
    TUserRow row;
    row.CARD_NUM = card;
    row.FIO = name;
    row.CARD_TYPE = 1;
    cdsUsers.Append(std::move(row));
}

void TAppData::DeleteCardholder(int32_t card)
{
    int at = cdsUsers.FindKey(card);
    if (at >= 0)
        cdsUsers.DeleteAt(at);
}

QString TAppData::GetCardholderName(int32_t card) const
{
    int at = cdsUsers.FindKey(card);
    return at >= 0 ? cdsUsers.At(at).FIO : QString();
}

void TAppData::UpdateCardholder(int newFlags, int32_t newCard, const QString& newName)
{
    // With no current card row, the old flags and card are 0, so the new name is always stored.
    int oldFlags = 0;
    int32_t oldCard = 0;
    if (cdsCards.CurrentIndex() >= 0) {
        oldFlags = cdsCards.Current().FLAGS;
        oldCard = cdsCards.Current().CARD_NUM;
    }
    // Compares bit 0 of the current cell's flags before and after the edit. Off before: store the
    // new name. Turned off: delete the old holder. On on both sides with a changed number: the
    // holder moves, and the new row gets CARD_TYPE 1.
    if (!(oldFlags & 1)) {
        StoreCardholder(newCard, newName);
    } else if (!(newFlags & 1)) {
        DeleteCardholder(oldCard);
    } else {
        if (newCard != oldCard)
            DeleteCardholder(oldCard);
        StoreCardholder(newCard, newName);
    }
    RefreshCardholderLookup();
}

void TAppData::RefreshCardholderLookup()
{
    cdsCards.RefreshCalcFields();
}

// ---- Controller directory ------------------------------------------------------

bool TAppData::LoadControllers(const QString& path, bool quiet)
{
    QString file = ControllersFile(path);
    cdsVartek.DisableControls();
    cdsVartek.Clear();
    bool ok = true;
    if (QFileInfo::exists(file)) {
        QFile f(file);
        ok = f.open(QIODevice::ReadOnly);
        if (ok) {
            QDataStream in(&f);
            // The stream version is pinned to match SaveControllers, so QString and integer
            // encodings agree.
            in.setVersion(QDataStream::Qt_6_0);
            QByteArray magic(kDirMagic.size(), '\0');
            quint16 version = 0;
            quint32 count = 0;
            // The file must begin with the magic bytes and carry a matching version; otherwise no
            // row is read and the load fails.
            ok = in.readRawData(magic.data(), int(magic.size())) == magic.size() && magic == kDirMagic;
            if (ok) {
                in >> version >> count;
                ok = in.status() == QDataStream::Ok && version == kDirVersion;
            }
            // count comes from the file itself. Reading stops at the first row the stream cannot
            // decode.
            for (quint32 i = 0; ok && i < count; ++i) {
                TVartekRow row;
                // Fields are read into fixed-size integers in the order SaveControllers writes
                // them, then copied into the row.
                qint16 id = 0;
                qint16 conType = 0;
                qint32 port = 0;
                in >> id >> row.NAME >> conType >> row.ADDR >> port >> row.AUTH_CODE;
                ok = in.status() == QDataStream::Ok;
                if (!ok)
                    break;  // the rows read so far stay
                row.VARTEK_ID = id;
                row.CON_TYPE = conType;
                row.PORT = port;
                cdsVartek.Append(std::move(row));  // a repeated id is refused
            }
        }
    }
    cdsVartek.First();
    cdsVartek.EnableControls();
    if (!ok && !quiet)
        ShowError(tr("Не могу загрузить список контроллеров!\nИмя файла: ") + file);
    return ok;
}

bool TAppData::SaveControllers(const QString& path, bool quiet)
{
    QString file = ControllersFile(path);
    QByteArray data;
    {
        // The stream lives in its own block, so it is finished with data before the bytes are
        // written out.
        QDataStream out(&data, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out.writeRawData(kDirMagic.constData(), int(kDirMagic.size()));
        // The count is the table's full row count, one entry for each row written below.
        out << kDirVersion << quint32(cdsVartek.RecordCount());
        for (int i = 0; i < cdsVartek.RecordCount(); ++i) {
            const TVartekRow& r = cdsVartek.At(i);
            out << qint16(r.VARTEK_ID) << r.NAME << qint16(r.CON_TYPE) << r.ADDR << qint32(r.PORT) << r.AUTH_CODE;
        }
    }
    // The rows carry authorization codes: readable by the owner only.
    bool ok = WriteFileAtomic(file, data, true);
    if (!ok && !quiet)
        ShowError(tr("Не могу сохранить список контроллеров!\nИмя файла: ") + file);
    return ok;
}

void TAppData::ChangeControllersPath(const QString& path)
{
    // Uses the same order as ChangeCardholdersPath: quiet save to the old path, switch, then a
    // load with errors shown.
    if (path == FControllersPath)
        return;
    SaveControllers(FControllersPath, true);
    FControllersPath = path;
    LoadControllers(FControllersPath, false);
}
