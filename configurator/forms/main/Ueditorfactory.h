// The docked editors of the main window, made by form name ("CardsForm",
// "ReadersForm", "VartekCfgForm", "HolidaysForm", "TimeZonesForm",
// "LinksForm", "AuthForm", "NetCfgForm"). An editor not built yet is a
// placeholder that says so in its own window.
#pragma once

#include <QString>

class QWidget;
class TAppData;
class TEditorForm;

TEditorForm* CreateEditorForm(const QString& formName, TAppData& data, QWidget* parent);
