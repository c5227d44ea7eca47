// A controller's tables as JSON (for the control channel), and its whole
// memory to and from a JSON file.
#pragma once

#include "Datetime.h"
#include "Simjson.h"

#include <string>
#include <vector>

class TSimController;

// Names accepted by SimTableJson.
const std::vector<std::string>& SimTableNames();

// One table; false with error for an unknown name.
bool SimTableJson(TSimController& c, const std::string& table, TJson& out, std::string& error);
// Used cells among cells from..from+count-1 (1-based).
TJson SimCellsJson(TSimController& c, int from, int count);
// Bytes of the memory map as hex text.
bool SimMemoryHex(TSimController& c, uint32_t address, int size, TJson& out, std::string& error);

// Everything a memory file holds.
TJson SimMemoryJson(TSimController& c);
// Takes the parts present in j; nothing changes when it fails.
bool SimLoadMemory(TSimController& c, const TJson& j, std::string& error);

bool SimLoadFile(TSimController& c, const std::string& path, std::string& error);
// Written to a temporary file and renamed, readable by the owner only.
bool SimSaveFile(TSimController& c, const std::string& path, std::string& error);

// "YYYY-MM-DDTHH:MM:SS" and "YYYY-MM-DD".
std::string SimDateTimeText(TDateTime value);
std::string SimDateText(TDateTime value);
bool SimParseDateTime(const std::string& text, TDateTime& value);
bool SimParseDate(const std::string& text, TDateTime& value);
