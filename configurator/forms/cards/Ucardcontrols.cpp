/*
 * Helpers for the card windows: time-zone lists whose items carry their values as item data,
 * conversions between TDateTime day counts and QDate, and a field's validity kept in its Base
 * palette colour.
 */
#include "Ucardcontrols.h"

#include "Dmappdata.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPalette>

#include <cmath>

namespace CardControls {

void FillTz(QComboBox* combo, bool withAny)
{
    combo->clear();
    // Storing the value with each item lets SelectTz and TzValue work by value, whatever the order
    // of the list.
    for (const TTzChoice& c : TAppData::FillTzCombo(withAny))
        combo->addItem(c.Text, c.Value);
}

bool SelectTz(QComboBox* combo, int value)
{
    int i = combo->findData(value);
    if (i < 0)
        return false;
    combo->setCurrentIndex(i);
    return true;
}

int TzValue(const QComboBox* combo, int fallback)
{
    if (combo->currentIndex() < 0)
        return fallback;
    bool ok = false;
    // Item data that is not an integer also gives the fallback.
    int v = combo->currentData().toInt(&ok);
    return ok ? v : fallback;
}

QDate ToQDate(TDateTime value)
{
    if (value == 0 || !std::isfinite(value))
        return {};
    int y = 0, m = 0, d = 0;
    try {
        DecodeDate(value, y, m, d);
    } catch (const std::exception&) {
        return {};
    }
    return QDate(y, m, d);
}

TDateTime FromQDate(const QDate& date)
{
    TDateTime out = 0;
    // 0 is also what ToQDate reads as not set, so an invalid date comes back invalid after the
    // round trip.
    if (!date.isValid() || !TryEncodeDate(date.year(), date.month(), date.day(), out))
        return 0;
    return out;
}

void SetFieldValid(QLineEdit* edit, bool valid)
{
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, valid ? QApplication::palette(edit).color(QPalette::Base) : kInvalidField);
    edit->setPalette(pal);
}

bool FieldValid(const QLineEdit* edit)
{
    // Validity is read back from the colour, so the answer holds only while the Base colour is set
    // by SetFieldValid.
    return edit->palette().color(QPalette::Base) != kInvalidField;
}

}  // namespace CardControls
