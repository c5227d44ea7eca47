// Screenshots of the windows with a sample configuration (vartek-shots).
// A window joins with one function `QWidget* Shot_<Name>(TShotContext&)` in
// its feature's file here (Shots_<feature>.cpp) and one line in
// VARTEK_SHOT_LIST; <Name>.png is written.
#pragma once

#include "Uvrkconfig.h"

#include <QString>

class QWidget;
class TAppData;
class TMainForm;

struct TShotContext {
    TAppData& Data;         // holds the sample configuration
    TMainForm& MainForm;    // shown, with CardsForm docked
    TVartekRec Controller;  // a sample directory entry (also in cdsVartek)
};

// Fills the data module with a small sample configuration.
void FillSampleConfig(TAppData& data);

// One line per window, in the order they are written.
#define VARTEK_SHOT_LIST(X) \
    X(MainForm)             \
    X(AppConfigForm)        \
    X(AboutForm)            \
    X(VartekEventsForm)     \
    X(EventFilterForm)      \
    X(CardsForm)            \
    X(CardEditForm)         \
    X(AddCardsForm)         \
    X(MultiCardsForm)       \
    X(CardsFindForm)        \
    X(VartekTimeForm)       \
    X(RdrModeForm)          \
    X(RestartForm)          \
    X(VartekUpgradeForm)    \
    X(ReadCardsForm)        \
    X(SetCardReadForm)      \
    X(AddCardOptForm)       \
    X(ReadUSBForm)          \
    X(VartekDownloadForm)   \
    X(VartekUploadTypeForm) \
    X(VartekUploadForm)     \
    X(ReadersForm)          \
    X(VartekCfgForm)        \
    X(AuthForm)             \
    X(NetCfgForm)           \
    X(HolidaysForm)         \
    X(HolidayEditForm)      \
    X(AddHolidaysForm)      \
    X(MultiHolidaysForm)    \
    X(TimeZonesForm)        \
    X(TzEditForm)           \
    X(LinksForm)            \
    X(LinkEditForm)         \
    X(CommForm)             \
    X(VartekEditForm)       \
    X(VartekSearchForm)     \
    /* one line per window above */
