// Fixtures: settings and side files in a fresh temporary folder, and a data
// module on it. Inline: include it where the configurator's core is
// available.
#pragma once

#include "Dmappdata.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace vtest {

// The whole file; empty when it cannot be read.
inline QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A controller directory file in dir holding one controller of that name.
inline void WriteDirectory(const QString& dir, const QString& name)
{
    ASSERT_TRUE(QDir().mkpath(dir));
    TAppData data(nullptr, dir);
    data.SaveOnDestroy = false;
    TVartekRow row;
    row.VARTEK_ID = 1;
    row.NAME = name;
    row.CON_TYPE = 2;
    row.ADDR = "127.0.0.1";
    row.PORT = 2048;
    ASSERT_TRUE(data.cdsVartek.Append(row));
    ASSERT_TRUE(data.SaveControllers(QString(), false));
}

// Replaces the file's content (a failure fails the test).
inline void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

}  // namespace vtest

// The program's settings (user scope, native and INI) and side files in Dir.
class SettingsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Dir.filePath("config"));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Dir.filePath("config"));
    }

    // A data module of the test's own (settings and side files in Dir).
    std::unique_ptr<TAppData> MakeData() const { return std::make_unique<TAppData>(nullptr, Dir.path()); }

    QString SettingsFile() const { return Dir.filePath("config/Norvix/VartekCfg.conf"); }

    QTemporaryDir Dir;
};

// SettingsFixture with a data module made before each test.
class DataFixture : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        if (!HasFatalFailure())
            Data = MakeData();
    }

    void TearDown() override { Data.reset(); }

    // Destroys the module (saving everything) and creates a new one.
    void Recreate()
    {
        Data.reset();
        Data = MakeData();
    }

    std::unique_ptr<TAppData> Data;
};
