// Loading and saving the configuration as a .vrk file. The whole file is read
// and checked before the tables change, and a save goes to a temporary file
// that replaces the old one only when complete.
#include "Dmappdata.h"

#include "Uatomicfile.h"
#include "Uvrkfile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <memory>

bool TAppData::LoadFromFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    if (!QFileInfo::exists(path)) {
        ShowError(tr("Файл ") + path + tr(" не существует."));
        return false;
    }
    try {
        auto config = std::make_unique<TVrkConfig>();
        {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw Exception("Cannot open: " + file.errorString().toStdString());
            ReadVrkFile(file, *config);
        }
        PadCells(*config);
        // Checks every value before it replaces anything, so a file that
        // cannot be placed leaves the current configuration as it was.
        ConfigToTables(*config);
    } catch (const std::exception& e) {
        if (std::string(e.what()) == VRK_FORMAT_ERROR)
            ShowError(tr("Неверный формат файла!"));
        else
            ShowError(tr("Не могу прочитать данные из файла \"") + path + QStringLiteral("\"!"));
        return false;
    }
    FileName = path;
    Modified = false;
    return true;
}

bool TAppData::SaveToFile(const QString& path)
{
    QString target = path.isEmpty() ? FileName : path;
    if (target.isEmpty())
        return false;
    try {
        QByteArray bytes;
        {
            auto config = std::make_unique<TVrkConfig>();
            TablesToConfig(*config);
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            WriteVrkFile(buffer, *config);
        }
        // Save through a link to the file it points to, and keep the
        // permissions of a file that is replaced. A new file is for its owner
        // only: it carries the controller's authorization codes.
        QFileInfo info(target);
        QString real = target;
        if (info.isSymLink() && !info.canonicalFilePath().isEmpty())
            real = info.canonicalFilePath();
        bool existed = QFileInfo::exists(real);
        QFile::Permissions permissions = existed ? QFile::permissions(real) : QFile::Permissions();
        if (!WriteFileAtomic(real, bytes, true))
            throw Exception("Cannot write the file");
        if (existed)
            QFile::setPermissions(real, permissions);
    } catch (const std::exception&) {
        ShowError(tr("Не могу сохранить данные в файл \"") + target + QStringLiteral("\"!"));
        return false;
    }
    FileName = target;
    Modified = false;
    return true;
}
