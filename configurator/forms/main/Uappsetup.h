// What every run of the configurator's windows sets up first: names,
// Russian texts of Qt's standard buttons, the icon theme and the program icon.
#pragma once

class QApplication;
class QIcon;

void SetupApplication(QApplication& app);
// The icon theme used when the desktop has none or lacks an icon.
inline constexpr const char* kFallbackIconTheme = "Tango";
QIcon AppIcon();
