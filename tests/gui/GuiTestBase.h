// Base fixture of every GUI test: settings and side files in a fresh folder,
// a data module on it, the message seam emptied before and after.
#pragma once

#include "Dmappdata.h"
#include "Umessagebox.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

class GuiTestBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Dir.filePath("config"));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Dir.filePath("config"));
        ClearSeams();
    }

    void TearDown() override
    {
        EXPECT_FALSE(TModal::HasPendingHandler()) << "a scripted dialog was never opened";
        ClearSeams();
    }

    static void ClearSeams()
    {
        TMessageBox::ClearHistory();
        TFileDialog::ClearHistory();
        TModal::ClearHistory();
    }

    // A data module of the test's own (settings and side files in Dir).
    std::unique_ptr<TAppData> MakeData() { return std::make_unique<TAppData>(nullptr, Dir.path()); }

    template <class T>
    static T* Find(const QObject* parent, const QString& name)
    {
        T* w = parent->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << "no child named " << name.toStdString();
        return w;
    }

    QTemporaryDir Dir;
};
