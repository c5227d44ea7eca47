// The commands of the tool, one function each.
#pragma once

#include "Datetime.h"

#include <QString>

class TCli;

int CmdInfo(TCli& cli);
int CmdTime(TCli& cli);
int CmdModes(TCli& cli);
int CmdRestart(TCli& cli);
int CmdFirmware(TCli& cli);
int CmdEvents(TCli& cli);
int CmdEnrol(TCli& cli);
int CmdDownload(TCli& cli);
int CmdUpload(TCli& cli);
int CmdSearch(TCli& cli);
int CmdRelay(TCli& cli);

// "YYYY-MM-DD hh:mm:ss": the form every command prints and reads.
QString FormatCliTime(TDateTime value);
// The same time in JSON: ISO 8601 with the host's UTC offset at that moment
// (the controller's clock is local time), "YYYY-MM-DDThh:mm:ss+hh:mm".
QString FormatCliTimeJson(TDateTime value);
// Also takes "YYYY-MM-DDThh:mm:ss" and a date alone; false when not a time.
bool ParseCliTime(const QString& text, TDateTime& out);
