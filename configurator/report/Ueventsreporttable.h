// The report's table made from the journal's rows as the grid shows them.
// Header only: the report library itself knows nothing of the journal.
#pragma once

#include "Ueventsreport.h"
#include "Ueventstable.h"

#include <QCoreApplication>

inline TReportTable EventsReportTable(const TEventsTable& events, const QString& controller)
{
    TReportTable t;
    t.Controller = controller;
    t.Columns = {
        {QCoreApplication::translate("TEventsReport", "Дата и время"), 330, Qt::AlignLeft},
        {QCoreApplication::translate("TEventsReport", "Сообщение"), 620, Qt::AlignLeft},
        {QCoreApplication::translate("TEventsReport", "Устройство"), 330, Qt::AlignLeft},
        {QCoreApplication::translate("TEventsReport", "Карточка"), 250, Qt::AlignHCenter},
        {QCoreApplication::translate("TEventsReport", "Абонент"), 820, Qt::AlignLeft},
        {QCoreApplication::translate("TEventsReport", "Данные"), 420, Qt::AlignLeft},
    };
    t.Rows.reserve(size_t(events.VisibleCount()));
    for (int i = 0; i < events.VisibleCount(); ++i) {
        const TEventRow& r = events.Visible(i);
        t.Rows.push_back({EventReportDateTime(r.EV_DATETIME), r.EvMessage, r.DevName, r.CardNumber, r.UserName,
                          r.EV_DATA ? QString::number(*r.EV_DATA) : QString()});
    }
    return t;
}
