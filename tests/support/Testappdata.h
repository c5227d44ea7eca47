// Fixture: a data module whose settings and side files live in a fresh
// temporary folder. Inline: include it where the configurator's core is
// available.
#pragma once

#include "Dmappdata.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class DataFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Dir.filePath("config"));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Dir.filePath("config"));
        Data = std::make_unique<TAppData>(nullptr, Dir.path());
    }

    void TearDown() override { Data.reset(); }

    // Destroys the module (saving everything) and creates a new one.
    void Recreate()
    {
        Data.reset();
        Data = std::make_unique<TAppData>(nullptr, Dir.path());
    }

    QString SettingsFile() const { return Dir.filePath("config/Norvix/VartekCfg.conf"); }

    QTemporaryDir Dir;
    std::unique_ptr<TAppData> Data;
};
