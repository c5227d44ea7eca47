// TDateTime: days since 30 December 1899 as a double, the fraction being the
// time of day. Checked encoders raise EConvertError for impossible values.
#pragma once

#include <cstdint>
#include <string>

using TDateTime = double;

bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int minute, int second, int msec);

// Raise EConvertError ("Invalid argument to date encode" / "... time encode").
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec = 0);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);

// Decoding accepts any finite value within years 1..9999; others raise
// EConvertError so that garbage from a caller never becomes a wrong date.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second, int& msec);

// Local time of the C library.
TDateTime Now();
TDateTime Date();

// Controller forms: day, month, year - 2000 and hour, minute, second.
// The year byte keeps only year mod 100, as the controller counts from 2000.
void DateToBytes(TDateTime value, uint8_t out[3]);
void TimeToBytes(TDateTime value, uint8_t out[3]);
// Raise EConvertError for a date or time that does not exist.
TDateTime BytesToDate(uint8_t day, uint8_t month, uint8_t year);
TDateTime BytesToTime(uint8_t hour, uint8_t minute, uint8_t second);

// ISO 8601 with the host's offset from UTC at that local time, as in
// "2024-05-01T10:00:00+03:00"; empty for a value that is no date.
std::string FormatIsoLocal(TDateTime value);
