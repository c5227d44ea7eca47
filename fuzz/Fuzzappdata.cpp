/*
 * Builds one world per process on first use: a QCoreApplication when none exists, a temporary
 * folder, both user-scope settings paths redirected into it, and a TAppData rooted there whose
 * error messages are only counted. Every function here goes through World(), so the first call of
 * any of them builds it, and scratch files and the message counter share that state. An atexit
 * handler releases the data module before the folder.
 */
#include "Fuzzappdata.h"

#include "Fuzzinput.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

struct TFuzzWorld {
    std::unique_ptr<QCoreApplication> App;
    std::unique_ptr<QTemporaryDir> Dir;
    std::unique_ptr<TAppData> Data;
    int Messages = 0;
};

TFuzzWorld& World()
{
    // The world is heap-allocated and never deleted, so static destruction does not touch it; the
    // atexit hook frees its parts.
    static TFuzzWorld* world = [] {
        auto* w = new TFuzzWorld;
        if (!QCoreApplication::instance()) {
            // argc and argv are static because QCoreApplication keeps references to them.
            static int argc = 1;
            static char name[] = "vartek-fuzz";
            static char* argv[] = {name, nullptr};
            w->App = std::make_unique<QCoreApplication>(argc, argv);
        }
        QStandardPaths::setTestModeEnabled(true);
        // /dev/shm is used when writable so that file traffic stays in memory.
        QString base = ::access("/dev/shm", W_OK) == 0 ? QStringLiteral("/dev/shm") : QDir::tempPath();
        w->Dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/vartek-fuzz-XXXXXX"));
        FUZZ_CHECK(w->Dir->isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, w->Dir->filePath("config"));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, w->Dir->filePath("config"));
        w->Data = std::make_unique<TAppData>(nullptr, w->Dir->path());
        w->Data->OnErrorMessage = [w](const QString&, const QString&) { ++w->Messages; };
        // A small configuration keeps the table refreshes of every load short.
        w->Data->NewConfig(VRK_MIN_CELLS, VRK_MIN_CELLS);
        // The folder goes when the process ends normally.
        std::atexit([] {
            TFuzzWorld* ww = &World();
            // Data goes before Dir so the module is gone before its folder is removed.
            ww->Data.reset();
            ww->Dir.reset();
        });
        return w;
    }();
    return *world;
}

}  // namespace

TAppData& FuzzAppData()
{
    return *World().Data;
}

QString FuzzScratch(const QString& name)
{
    return World().Dir->filePath(name);
}

QString FuzzWriteScratch(const QString& name, const uint8_t* data, size_t size)
{
    QString path = FuzzScratch(name);
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A short or failed write aborts through FUZZ_CHECK.
    FUZZ_CHECK(f.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    return path;
}

QByteArray FuzzReadFile(const QString& path)
{
    QFile f(path);
    // An unreadable file yields an empty array, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int FuzzTakeMessages()
{
    int n = World().Messages;
    World().Messages = 0;
    return n;
}
