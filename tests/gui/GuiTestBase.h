// Base fixture of every GUI test: settings and side files in a fresh folder,
// a data module on it, the message seam emptied before and after.
#pragma once

#include "Dmappdata.h"
#include "Testappdata.h"
#include "Umessagebox.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

class GuiTestBase : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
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

    template <class T>
    static T* Find(const QObject* parent, const QString& name)
    {
        T* w = parent->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << "no child named " << name.toStdString();
        return w;
    }
};
