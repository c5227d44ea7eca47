// Small helpers the card windows share: time-zone lists, dates between the
// data module's day counts and the date pickers, and the light red of a
// search field that finds nothing.
#pragma once

#include "Datetime.h"

#include <QColor>
#include <QDate>

class QComboBox;
class QLineEdit;

namespace CardControls {

inline const QColor kInvalidField(255, 224, 224);

// FillTzCombo's choices, each item carrying its value.
void FillTz(QComboBox* combo, bool withAny);
// False (and no change) when the list has no item of that value.
bool SelectTz(QComboBox* combo, int value);
// Value of the selected item; fallback when nothing is selected.
int TzValue(const QComboBox* combo, int fallback);

// A day count of 0 (not set) and anything undecodable give an invalid QDate.
QDate ToQDate(TDateTime value);
TDateTime FromQDate(const QDate& date);

// Window colour when valid, light red otherwise.
void SetFieldValid(QLineEdit* edit, bool valid);
bool FieldValid(const QLineEdit* edit);

}  // namespace CardControls
