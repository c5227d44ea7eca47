// What the controller operations need of the data module's vocabulary and
// directory, without the data module: error texts, reader mode names and the
// controller list entry a directory record makes.
#pragma once

#include "Uvrkconfig.h"

#include <QLocale>
#include <QString>

#include <memory>

class TVartekListItem;

// Dates and times are written the way of the interface language, whatever
// the system's formats.
QLocale InterfaceLocale();
// The operator's text of a controller's error reply (codes -1..3).
QString VartekErrorText(int code);
// Name of a reader mode 1..8; empty for anything else.
QString ReaderModeText(int mode);
// The registry entry of a directory record; raises for an address that is
// none (Exception, EConvertError).
std::unique_ptr<TVartekListItem> MakeVartekListItem(const TVartekRec& rec);
