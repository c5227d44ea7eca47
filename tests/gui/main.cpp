// GUI tests: a widgets application on the offscreen platform, Qt's standard
// paths in test mode, every message box answered by the seam.
#include "Umessagebox.h"

#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // An English system locale: nothing the operator sees may follow it.
    qputenv("LC_ALL", "en_US.UTF-8");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    TMessageBox::SetTestMode(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
