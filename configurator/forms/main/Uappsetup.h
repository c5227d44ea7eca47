// What every run of the configurator's windows sets up first: names,
// the interface language (Qt's standard buttons included), the icon theme and the program icon.
#pragma once

class QApplication;
class QIcon;
class QImage;

void SetupApplication(QApplication& app);
// The icon theme used when the desktop has none or lacks an icon.
inline constexpr const char* kFallbackIconTheme = "Tango";
// The program's icon (the picture of vartekcfg.svg) at any size.
QImage DrawAppIcon(int size);
QIcon AppIcon();
