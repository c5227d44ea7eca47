// The journal report: A4 landscape pages drawn with QPainter (page header
// with date and time, the title with the controller's name, a framed column
// header, framed rows as tall as their tallest cell, "Страница N из M"), and
// the same rows as PDF, HTML, RTF, Excel and CSV.
#pragma once

#include <QDateTime>
#include <QPageLayout>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <vector>

class QPainter;
class QPagedPaintDevice;

struct TReportColumn {
    QString Title;
    int Width = 100;  // share of the line, in 0.1 mm on a landscape A4 page
    Qt::Alignment Align = Qt::AlignLeft;
};

struct TReportTable {
    QString Controller;
    QDateTime Printed = QDateTime::currentDateTime();
    std::vector<TReportColumn> Columns;
    std::vector<QStringList> Rows;
};

class TEventsReport {
public:
    explicit TEventsReport(TReportTable table);

    static QString ReportName();   // Отчет "Журнал событий"
    static QString SystemTitle();  // left of the page header
    static QString Title();        // ЖУРНАЛ СОБЫТИЙ
    static QString FontFamily();
    static QString DefaultFileName(const QString& suffix);  // "Отчет - Журнал событий." + suffix

    const TReportTable& Table() const { return FTable; }

    // Pages for a page of this size (0.1 mm); kept until the size changes.
    int PageCount(QSizeF pageSize01mm) const;
    // Rows [first, last) of a page.
    std::pair<int, int> PageRows(QSizeF pageSize01mm, int page) const;
    // Draws one page; the painter's unit is 0.1 mm from the page's corner.
    void PaintPage(QPainter& painter, QSizeF pageSize01mm, int page) const;
    // Every page on a paged device (printer, PDF writer) laid out with no
    // margins of its own: our margins are drawn.
    bool Render(QPagedPaintDevice& device) const;
    // First page (0-based) holding text, from page `from` on; -1 when none.
    int FindPage(const QString& text, int from, QSizeF pageSize01mm) const;

    bool ToPdf(const QString& path, QString& error) const;
    QString ToHtml() const;
    QByteArray ToRtf() const;
    QByteArray ToCsv() const;  // ";" separated, Windows-1251, CR LF
    bool ToXlsx(const QString& path, QString& error) const;
    static bool WriteFile(const QString& path, const QByteArray& bytes, QString& error);

    // The mail client's arguments for sending the PDF.
    static QStringList MailArguments(const QString& pdfPath);

    static QSizeF A4Landscape() { return QSizeF(2970, 2100); }

private:
    struct TLayout {
        QSizeF Page;
        std::vector<double> RowHeights;
        std::vector<std::pair<int, int>> Pages;
    };
    const TLayout& Layout(QSizeF page) const;
    std::vector<double> ColumnXs(double width) const;

    TReportTable FTable;
    mutable TLayout FLayout;
};
