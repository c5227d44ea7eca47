// Controller records and image elements: the conversion of a reply's record
// into the image element of the same meaning (download), and the rules by
// which an echoed record equals what was sent (upload verification).
#pragma once

#include "Uvrkconfig.h"
#include "Vartektypes.h"

// Record -> image element, every field copied, the element's index taken
// from the record and its change mark cleared.
TVrkCellRec VrkCell(int cellNum, const TVartekCellData& d);
TVrkHolidayRec VrkHoliday(const TVartekHolidayData& d);
TVrkTzRec VrkTimeZone(const TVartekTzData& d);
TVrkLinkRec VrkLink(const TVartekLinkData& d);
TVrkRdrRec VrkReader(const TVartekRdrCfgData& d);
TVrkCfgRec VrkCfg(const TVartekCfgData& d);
TVrkNetRec VrkNet(const TVartekNetData& d);
TVrkAuthRec VrkAuth(const TVartekAuthData& d);
TVrkIpRec VrkIpList(const TVartekIpList& d);

// The 24 interval bytes of a time zone in wire order.
void VrkZoneBytes(const TVrkTzRec& zone, int out[24]);

// An address text as the controller gives it back ("10.0.0.01" and
// "10.0.0.1" are one address; an empty text is 0.0.0.0). A text that is no
// address is returned as it is.
QString VrkNormalIp(const QString& text);

// Equality of an echoed record with the image element it confirms.
bool SameCfg(const TVrkCfgRec& image, const TVartekCfgData& echo);
bool SameReader(const TVrkRdrRec& image, const TVartekRdrCfgData& echo);
bool SameHoliday(const TVrkHolidayRec& image, const TVartekHolidayData& echo);
bool SameTimeZone(const TVrkTzRec& image, const TVartekTzData& echo);
bool SameLink(const TVrkLinkRec& image, const TVartekLinkData& echo);
bool SameCell(const TVrkCellRec& image, const TVartekCellData& echo);
bool SameAuth(const TVrkAuthRec& image, const TVartekAuthData& echo);
bool SameIpList(const TVrkIpRec& image, const TVartekIpList& echo);
// withGateway: the controller keeps a gateway (new network format); one that
// does not cannot give it back, so it is not compared then.
bool SameNet(const TVrkNetRec& image, const TVartekNetData& echo, bool withGateway);

// An image element as text for a report of what read back different: its
// fields, name=value, separated by spaces. Authorization codes are never
// shown.
QString VrkRecordText(const TVrkCellRec& r);
QString VrkRecordText(const TVrkHolidayRec& r);
QString VrkRecordText(const TVrkTzRec& r);
QString VrkRecordText(const TVrkLinkRec& r);
QString VrkRecordText(const TVrkRdrRec& r);
QString VrkRecordText(const TVrkCfgRec& r);
QString VrkRecordText(const TVrkNetRec& r);
QString VrkRecordText(const TVrkAuthRec& r);
QString VrkRecordText(const TVrkIpRec& r);
