// Writes the report of a sample journal of 1000 events as PDF, for looking at
// its pages: vartek-report-sample OUT.pdf [COUNT]
#include "Ueventsreport.h"
#include "Ueventsreporttable.h"

#include <QGuiApplication>
#include <QHash>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: vartek-report-sample OUT.pdf [COUNT]\n");
        return 2;
    }
    // atoi gives 0 for text that is not a number, so a bad COUNT makes an empty journal.
    const int count = argc > 2 ? std::atoi(argv[2]) : 1000;
    TEventsTable events;
    QHash<int32_t, QString> users;
    users.insert(1001, QStringLiteral("Иванов Иван Иванович"));
    users.insert(1002, QStringLiteral("Петрова Мария Сергеевна, отдел снабжения и складского учёта"));
    events.SetUsers(users);
    const TDateTime start = EncodeDate(2026, 12, 1);
    static const int codes[] = {0, 3, 13, 14, 20, 21, 26, 27, 38, 40, 12, 11, 33, 34, 17, 18};
    for (int i = 0; i < count; ++i) {
        TVartekEvent e;
        e.Sn = i + 1;
        // Each event comes 1/96 of a TDateTime unit after the previous one.
        e.EvDateTime = start + i / 96.0;
        // The 16 codes repeat in turn, so each code recurs every 16 events.
        e.EvCode = codes[i % 16];
        e.Device = i % 4;
        // For codes 0, 3 and 40 the data is 1001, 1002 or 1003; users names only the first two.
        e.EvData = (e.EvCode == 0 || e.EvCode == 3 || e.EvCode == 40) ? uint32_t(1001 + i % 3) : uint32_t(i % 7);
        events.Append(e);
    }
    TEventsReport report(EventsReportTable(events, QStringLiteral("Проходная, корпус 2")));
    QString error;
    if (!report.ToPdf(QString::fromLocal8Bit(argv[1]), error)) {
        std::fprintf(stderr, "vartek-report-sample: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    // The count is for A4 landscape pages in 0.1 mm.
    std::printf("%d pages\n", report.PageCount(TEventsReport::A4Landscape()));
    return 0;
}
