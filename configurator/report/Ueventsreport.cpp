/*
 * Lays out and paints a table of journal rows as numbered pages, and exports the same table as
 * PDF, HTML, RTF, CSV and XLSX. Layout measures each row's height from its wrapped cells with
 * TCellMeasure, splits the rows into pages and caches the result per page size. PageCount,
 * PageRows, PaintPage, FindPage and Render all go through that layout. Drawing units are 0.1 mm
 * from the paper's corner, and Render scales them to the device page by page. The text exports
 * ignore pagination and write every row, keeping the columns' width proportions where the format
 * has widths.
 */
#include "Ueventsreport.h"

#include <xlsxwriter.h>

#include <QCoreApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QStringConverter>

#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

namespace {

// Page geometry in 0.1 mm.
constexpr double MarginLeft = 100, MarginRight = 100, MarginTop = 100, MarginBottom = 170;
// Heights of the fixed bands in 0.1 mm. Layout reserves them around the rows and PaintPage draws
// in them, so both must agree on them.
constexpr double PageHeaderHeight = 60;
constexpr double TitleHeight = 110;
constexpr double ColumnHeaderHeight = 60;
constexpr double FooterHeight = 70;
// Padding around each cell's text; MinRowHeight keeps a row of short text 5 mm high.
constexpr double CellPadX = 10, CellPadY = 8, MinRowHeight = 50;

// Font sizes in 0.1 mm (1 pt = 3.528 units).
QFont ReportFont(double pt, bool bold = false)
{
    QFont f(TEventsReport::FontFamily());
    // The pixel size is the point size in units of 0.1 mm; for example, 8 pt gives lround(28.224)
    // = 28.
    f.setPixelSize(int(std::lround(pt * 3.528)));
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

const QFont& BodyFont()
{
    // Built once and shared, so Layout measures rows with the same font that PaintPage draws them
    // in.
    static const QFont f = ReportFont(8);
    return f;
}

// Measuring and painting must use the same flags, or measured heights would not match the painted
// text.
constexpr int CellFlags = Qt::TextWordWrap;

// Heights of wrapped cell texts. Laying out every cell of a long journal
// takes most of a second, so a text that plainly fits on one line is not
// laid out: made only of characters the font itself has, it is one line of
// that font, as high as any other. "Plainly" means its width from the
// characters' advances and the kerning of each pair stays an em inside the
// cell. Everything else is laid out, once per distinct text.
class TCellMeasure {
public:
    // FMargin is one em: the pixel size, or the line height for a font without one. FLineHeight is
    // the height of a one-line text, taken from a single digit. FAdvance starts as Unknown and is
    // filled lazily.
    explicit TCellMeasure(const QFont& font)
        : FFm(font), FMargin(font.pixelSize() > 0 ? font.pixelSize() : FFm.height()),
          FLineHeight(FFm.boundingRect(QRectF(0, 0, 1e6, 1e6), CellFlags, QStringLiteral("0")).height())
    {
        FAdvance.fill(Unknown);
    }

    double Height(const QString& text, double width)
    {
        double w = 0;
        // The fast path returns one line's height without layout. For example, in a 200-unit cell
        // with an em of 28, any plain text up to 172 wide takes it.
        if (PlainWidth(text, w) && w <= width - FMargin)
            return FLineHeight;
        // Other texts are cached per exact width and text, so a text repeated in the same column
        // is laid out once.
        auto& known = FLaidOut[width];
        if (auto it = known.constFind(text); it != known.cend())
            return *it;
        const double h = FFm.boundingRect(QRectF(0, 0, width, 1e6), CellFlags, text).height();
        known.insert(text, h);
        return h;
    }

private:
    static constexpr double Unknown = -1;
    // Marks a character the font lacks. Like Unknown it is negative, so the a < 0 test in
    // PlainWidth sends the text to layout.
    static constexpr double Foreign = -2;
    // Printable ASCII and the basic Cyrillic block, 0 .. Chars - 1; -1 for
    // anything else.
    static constexpr int Chars = 95 + 96;
    // For example, 'A' (0x41) maps to 33, and U+0410 maps to 95 + 16 = 111.
    static int Index(char16_t c)
    {
        if (c >= 0x20 && c <= 0x7E)
            return c - 0x20;
        if (c >= 0x400 && c <= 0x45F)
            return 95 + (c - 0x400);
        return -1;
    }

    double Advance(int i, QChar c)
    {
        double& a = FAdvance[size_t(i)];
        // Each character's advance is asked of the font once and stored.
        if (a == Unknown)
            a = FFm.inFont(c) ? FFm.horizontalAdvance(c) : Foreign;
        return a;
    }

    double Kerning(int i, int j, QChar a, QChar b)
    {
        // The pair table, Chars squared entries, is allocated on first use with NaN meaning
        // unknown. Kerning is the pair's width minus both advances, so it can be negative. Only
        // characters already known to be in the font get here.
        if (FKerning.empty())
            FKerning.assign(size_t(Chars * Chars), std::nan(""));
        double& k = FKerning[size_t(i * Chars + j)];
        if (std::isnan(k))
            k = FFm.horizontalAdvance(QString(a) + b) - Advance(i, a) - Advance(j, b);
        return k;
    }

    bool PlainWidth(const QString& text, double& width)
    {
        // An empty text is never plain, so it goes to layout and the cache. A line break lies
        // below 0x20 and so always forces layout.
        if (text.isEmpty())
            return false;
        width = 0;
        int prev = -1;
        QChar prevChar;
        for (QChar c : text) {
            const int i = Index(c.unicode());
            if (i < 0)
                return false;
            const double a = Advance(i, c);
            if (a < 0)
                return false;
            width += a;
            if (prev >= 0)
                width += Kerning(prev, i, prevChar, c);
            prev = i;
            prevChar = c;
        }
        return true;
    }

    QFontMetricsF FFm;
    double FMargin;
    double FLineHeight;
    std::array<double, Chars> FAdvance{};
    std::vector<double> FKerning;
    // One cache of laid-out heights per distinct cell width.
    std::map<double, QHash<QString, double>> FLaidOut;
};

QString CsvField(const QString& s)
{
    // A field is quoted only when it holds ';', a quote or a line break, and inner quotes are
    // doubled; for example, a"b becomes "a""b".
    if (!s.contains(QLatin1Char(';')) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\n')) &&
        !s.contains(QLatin1Char('\r')))
        return s;
    QString q = s;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QByteArray RtfText(const QString& s)
{
    QByteArray out;
    for (QChar c : s) {
        const ushort u = c.unicode();
        // Backslash and braces are escaped, and a line feed becomes an RTF line break. Other
        // control characters, carriage return included, are dropped.
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\n') {
            out += "\\line ";
        } else if (u >= 32 && u < 128) {
            out += char(u);
        } else if (u >= 128) {
            out += "\\u" + QByteArray::number(int(int16_t(u))) + '?';
        }
    }
    return out;
}

}  // namespace

TEventsReport::TEventsReport(TReportTable table) : FTable(std::move(table)) {}

QString TEventsReport::ReportName()
{
    return QCoreApplication::translate("TEventsReport", "Отчет \"Журнал событий\"");
}

QString TEventsReport::SystemTitle()
{
    return QCoreApplication::translate("TEventsReport", "Система контроля доступа VARTEK Easy");
}

QString TEventsReport::Title()
{
    return QCoreApplication::translate("TEventsReport", "ЖУРНАЛ СОБЫТИЙ");
}

QString TEventsReport::FontFamily()
{
    // The same family is named in the HTML style and in the RTF font table.
    return QStringLiteral("DejaVu Sans");
}

QString TEventsReport::DefaultFileName(const QString& suffix)
{
    return QCoreApplication::translate("TEventsReport", "Отчет - Журнал событий.") + suffix;
}

std::vector<double> TEventsReport::ColumnXs(double width) const
{
    // Returns one more x than there are columns, starting at MarginLeft, with width split by each
    // column's share; widths below 1 count as 1. For example, with MarginLeft 100, widths 1 and 3
    // over 400 give 100, 200 and 500. With no columns, only MarginLeft is returned.
    double total = 0;
    for (const TReportColumn& c : FTable.Columns)
        total += std::max(c.Width, 1);
    std::vector<double> xs{MarginLeft};
    double x = MarginLeft;
    for (const TReportColumn& c : FTable.Columns) {
        x += width * std::max(c.Width, 1) / std::max(total, 1.0);
        xs.push_back(x);
    }
    return xs;
}

const TEventsReport::TLayout& TEventsReport::Layout(QSizeF page) const
{
    // The layout is rebuilt only for a different page size; otherwise the cached FLayout is
    // returned.
    if (FLayout.Page == page && !FLayout.Pages.empty())
        return FLayout;
    FLayout = TLayout{};
    FLayout.Page = page;
    const double width = page.width() - MarginLeft - MarginRight;
    const std::vector<double> xs = ColumnXs(width);
    TCellMeasure measure(BodyFont());
    FLayout.RowHeights.reserve(FTable.Rows.size());
    for (const QStringList& row : FTable.Rows) {
        // A row is as tall as its tallest cell plus padding, and never shorter than MinRowHeight.
        // Cells beyond the column count are ignored.
        double h = MinRowHeight;
        for (int c = 0; c < int(FTable.Columns.size()) && c < row.size(); ++c) {
            const double cw = xs[size_t(c + 1)] - xs[size_t(c)] - 2 * CellPadX;
            h = std::max(h, measure.Height(row[c], std::max(cw, 1.0)) + 2 * CellPadY);
        }
        FLayout.RowHeights.push_back(h);
    }
    // Rows may fill down to the top of the footer band.
    const double bottom = page.height() - MarginBottom - FooterHeight;
    int i = 0;
    const int n = int(FTable.Rows.size());
    // The do loop gives even an empty table one page, (0, 0), so its header and footer still
    // print. Only the first page reserves TitleHeight.
    do {
        double y = MarginTop + PageHeaderHeight + (FLayout.Pages.empty() ? TitleHeight : 0) + ColumnHeaderHeight;
        const int first = i;
        // Every page takes at least one row, however tall.
        while (i < n && (i == first || y + FLayout.RowHeights[size_t(i)] <= bottom)) {
            y += FLayout.RowHeights[size_t(i)];
            ++i;
        }
        // Each page is the half-open row range [first, i).
        FLayout.Pages.emplace_back(first, i);
    } while (i < n);
    return FLayout;
}

int TEventsReport::PageCount(QSizeF page) const
{
    return int(Layout(page).Pages.size());
}

std::pair<int, int> TEventsReport::PageRows(QSizeF page, int index) const
{
    const TLayout& l = Layout(page);
    // An index out of range gives the empty range (0, 0).
    if (index < 0 || index >= int(l.Pages.size()))
        return {0, 0};
    return l.Pages[size_t(index)];
}

void TEventsReport::PaintPage(QPainter& p, QSizeF page, int index) const
{
    const TLayout& l = Layout(page);
    if (index < 0 || index >= int(l.Pages.size()))
        return;
    const double left = MarginLeft;
    const double right = page.width() - MarginRight;
    const double width = right - left;
    const std::vector<double> xs = ColumnXs(width);
    QPen thin(Qt::black);
    // A width of 2 units is a 0.2 mm line.
    thin.setWidthF(2);
    p.setPen(thin);
    p.setBrush(Qt::NoBrush);

    // Page header: system title, date and time, a line.
    double y = MarginTop;
    p.setFont(ReportFont(8));
    const QRectF header(left, y, width, PageHeaderHeight - 10);
    p.drawText(header, Qt::AlignLeft | Qt::AlignVCenter, SystemTitle());
    p.drawText(header, Qt::AlignRight | Qt::AlignVCenter,
               FTable.Printed.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("  ") +
                   FTable.Printed.toString(QStringLiteral("hh:mm")));
    y += PageHeaderHeight;
    p.drawLine(QPointF(left, y - 5), QPointF(right, y - 5));

    // Report title on the first page.
    if (index == 0) {
        p.setFont(ReportFont(10));
        p.drawText(QRectF(left, y + 5, width, 40), Qt::AlignLeft | Qt::AlignVCenter, FTable.Controller);
        p.setFont(ReportFont(12, true));
        p.drawText(QRectF(left, y + 50, width, 50), Qt::AlignHCenter | Qt::AlignVCenter, Title());
        y += TitleHeight;
    }

    // Column header, framed and bold.
    p.setFont(ReportFont(8, true));
    for (size_t c = 0; c < FTable.Columns.size(); ++c) {
        const QRectF cell(xs[c], y, xs[c + 1] - xs[c], ColumnHeaderHeight);
        p.drawRect(cell);
        p.drawText(cell.adjusted(CellPadX, 0, -CellPadX, 0), Qt::AlignCenter | Qt::TextWordWrap,
                   FTable.Columns[c].Title);
    }
    y += ColumnHeaderHeight;

    // Rows, each as tall as its tallest cell.
    p.setFont(BodyFont());
    const auto [first, last] = l.Pages[size_t(index)];
    for (int r = first; r < last; ++r) {
        const double h = l.RowHeights[size_t(r)];
        const QStringList& row = FTable.Rows[size_t(r)];
        for (size_t c = 0; c < FTable.Columns.size(); ++c) {
            const QRectF cell(xs[c], y, xs[c + 1] - xs[c], h);
            p.drawRect(cell);
            // The missing cells of a short row are framed but left empty.
            if (int(c) < row.size())
                p.drawText(cell.adjusted(CellPadX, CellPadY, -CellPadX, -CellPadY),
                           int(FTable.Columns[c].Align | Qt::AlignTop) | CellFlags, row[int(c)]);
        }
        y += h;
    }

    // Page footer at the bottom margin.
    const double fy = page.height() - MarginBottom - FooterHeight + 10;
    p.drawLine(QPointF(left, fy), QPointF(right, fy));
    p.setFont(ReportFont(8));
    const QRectF footer(left, fy + 5, width, FooterHeight - 15);
    p.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter, ReportName());
    p.drawText(footer, Qt::AlignRight | Qt::AlignVCenter,
               QCoreApplication::translate("TEventsReport", "Страница %1 из %2").arg(index + 1).arg(l.Pages.size()));
}

bool TEventsReport::Render(QPagedPaintDevice& device) const
{
    // Millimetres times ten give report units. Layout is keyed by this size, so every page paints
    // from the same layout.
    const QSizeF page = device.pageLayout().fullRect(QPageLayout::Millimeter).size() * 10;
    QPainter p;
    if (!p.begin(&device))
        return false;
    // No antialiasing: a 0.2 mm frame is under a pixel on screen, and blended
    // it fades to nothing; drawn plain it stays a one-pixel line. Paper and
    // PDF are not affected.
    p.setRenderHint(QPainter::Antialiasing, false);
    // Our unit is 0.1 mm from the paper's corner.
    const double sx = device.logicalDpiX() / 254.0;
    const double sy = device.logicalDpiY() / 254.0;
    // A printer in full-page mode paints from the paper's corner; other
    // devices from the corner of their margins.
    const auto* printer = dynamic_cast<QPrinter*>(&device);
    const QPointF origin = (printer && printer->fullPage())
                               ? QPointF()
                               : device.pageLayout().paintRect(QPageLayout::Millimeter).topLeft() * 10;
    const int pages = PageCount(page);
    for (int i = 0; i < pages; ++i) {
        if (i > 0 && !device.newPage())
            return false;
        // save and restore keep each page's scale and translation from adding up over pages.
        p.save();
        p.scale(sx, sy);
        p.translate(-origin);
        PaintPage(p, page, i);
        p.restore();
    }
    return p.end();
}

int TEventsReport::FindPage(const QString& text, int from, QSizeF page) const
{
    // An empty text finds nothing.
    if (text.isEmpty())
        return -1;
    const TLayout& l = Layout(page);
    // The search starts at page from, with a negative value taken as 0, and ignores case. The
    // controller line counts only on page 0, where it is printed; column titles are not searched.
    for (int i = std::max(from, 0); i < int(l.Pages.size()); ++i) {
        if (i == 0 && FTable.Controller.contains(text, Qt::CaseInsensitive))
            return 0;
        for (int r = l.Pages[size_t(i)].first; r < l.Pages[size_t(i)].second; ++r)
            for (const QString& cell : FTable.Rows[size_t(r)])
                if (cell.contains(text, Qt::CaseInsensitive))
                    return i;
    }
    return -1;
}

bool TEventsReport::ToPdf(const QString& path, QString& error) const
{
    QFile file(path);
    // The file is opened here so that an open error carries the system's text.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = file.errorString();
        return false;
    }
    QPdfWriter pdf(&file);
    pdf.setResolution(600);
    pdf.setTitle(ReportName());
    pdf.setCreator(SystemTitle());
    // Zero margins make the paint rect start at the paper's corner, so Render uses origin 0 and
    // the report draws its own margins.
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0)));
    if (!Render(pdf)) {
        error = QCoreApplication::translate("TEventsReport", "Не удалось построить отчет.");
        return false;
    }
    // Closing flushes the file, and a failed write shows only then.
    file.close();
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    return true;
}

QString TEventsReport::ToHtml() const
{
    QString h;
    h += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>\n")
             .arg(ReportName().toHtmlEscaped());
    h += QStringLiteral("<style>body{font-family:'DejaVu Sans',sans-serif;font-size:9pt}"
                        "table{border-collapse:collapse}td,th{border:1px solid #000;padding:2px 4px;"
                        "vertical-align:top}th{font-weight:bold}.c{text-align:center}</style></head><body>\n");
    h += QStringLiteral("<p>%1 &nbsp; %2</p><hr>\n")
             .arg(SystemTitle().toHtmlEscaped(), FTable.Printed.toString(QStringLiteral("dd.MM.yyyy hh:mm")));
    h += QStringLiteral("<p>%1</p>\n<h2 style=\"text-align:center\">%2</h2>\n<table>\n<tr>")
             .arg(FTable.Controller.toHtmlEscaped(), Title());
    for (const TReportColumn& c : FTable.Columns)
        h += QStringLiteral("<th>%1</th>").arg(c.Title.toHtmlEscaped());
    h += QStringLiteral("</tr>\n");
    for (const QStringList& row : FTable.Rows) {
        h += QStringLiteral("<tr>");
        for (size_t c = 0; c < FTable.Columns.size(); ++c) {
            // Short rows are padded with empty cells, one for each column.
            const QString text = int(c) < row.size() ? row[int(c)] : QString();
            // Centred columns get class c; the others keep the browser's default alignment.
            const bool centred = FTable.Columns[c].Align & Qt::AlignHCenter;
            h += (centred ? QStringLiteral("<td class=\"c\">") : QStringLiteral("<td>")) + text.toHtmlEscaped() +
                 QStringLiteral("</td>");
        }
        h += QStringLiteral("</tr>\n");
    }
    h += QStringLiteral("</table>\n<hr><p>%1</p>\n</body></html>\n").arg(ReportName().toHtmlEscaped());
    return h;
}

QByteArray TEventsReport::ToRtf() const
{
    // Twips: 56.7 a millimetre; A4 landscape with the report's margins.
    QByteArray r = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1{\\fonttbl{\\f0\\fswiss\\fcharset204 DejaVu Sans;}}\r\n"
                   "\\paperw16838\\paperh11906\\landscape\\margl567\\margr567\\margt567\\margb964\r\n";
    r += "{\\pard\\fs16 " + RtfText(SystemTitle()) + "\\tab " +
         RtfText(FTable.Printed.toString(QStringLiteral("dd.MM.yyyy hh:mm"))) + "\\par}\r\n";
    r += "{\\pard\\fs20 " + RtfText(FTable.Controller) + "\\par}\r\n";
    r += "{\\pard\\qc\\b\\fs24 " + RtfText(Title()) + "\\par}\r\n";
    // The usable width in mm is the 297 mm landscape width minus two 10 mm margins. Cell right
    // edges are cumulative and given in twips; for example, a column ending at 138.5 mm gives
    // \cellx7853.
    const double width = 297 - 20;
    double total = 0;
    for (const TReportColumn& c : FTable.Columns)
        total += std::max(c.Width, 1);
    // The same row definition, with all four cell borders, comes before every row, the header
    // included.
    QByteArray rowDef = "\\trowd\\trgaph57";
    double x = 0;
    for (const TReportColumn& c : FTable.Columns) {
        x += width * std::max(c.Width, 1) / std::max(total, 1.0);
        rowDef += "\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx" +
                  QByteArray::number(int(std::lround(x * 56.7)));
    }
    rowDef += "\r\n";
    r += rowDef + "\\pard\\intbl\\b\\fs16 ";
    for (const TReportColumn& c : FTable.Columns)
        r += RtfText(c.Title) + "\\cell ";
    // \b0 turns off the header's bold before the body rows.
    r += "\\b0\\row\r\n";
    for (const QStringList& row : FTable.Rows) {
        r += rowDef + "\\pard\\intbl\\fs16 ";
        for (size_t c = 0; c < FTable.Columns.size(); ++c) {
            const bool centred = FTable.Columns[c].Align & Qt::AlignHCenter;
            r += QByteArray(centred ? "\\qc " : "\\ql ") + RtfText(int(c) < row.size() ? row[int(c)] : QString()) +
                 "\\cell ";
        }
        r += "\\row\r\n";
    }
    r += "{\\pard\\fs16 " + RtfText(ReportName()) + "\\par}\r\n}\r\n";
    return r;
}

QByteArray TEventsReport::ToCsv() const
{
    // Fields are separated by semicolons with CRLF line ends and encoded as windows-1251. If that
    // codec is not valid here, the text is returned as UTF-8 instead.
    auto encoder = QStringEncoder("windows-1251", QStringEncoder::Flag::Default);
    QString text;
    QStringList head;
    for (const TReportColumn& c : FTable.Columns)
        head << CsvField(c.Title);
    text += head.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    for (const QStringList& row : FTable.Rows) {
        QStringList fields;
        for (size_t c = 0; c < FTable.Columns.size(); ++c)
            fields << CsvField(int(c) < row.size() ? row[int(c)] : QString());
        text += fields.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    }
    if (encoder.isValid())
        return encoder.encode(text);
    return text.toUtf8();
}

bool TEventsReport::ToXlsx(const QString& path, QString& error) const
{
    // Constant memory mode writes rows in order with the strings inline.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    const QByteArray file = path.toUtf8();
    lxw_workbook* wb = workbook_new_opt(file.constData(), &options);
    if (!wb) {
        error = QCoreApplication::translate("TEventsReport", "Не удалось создать файл %1").arg(path);
        return false;
    }
    const QByteArray sheet = QCoreApplication::translate("TEventsReport", "Журнал событий").toUtf8();
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.constData());
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    format_set_border(bold, LXW_BORDER_THIN);
    format_set_text_wrap(bold);
    lxw_format* big = workbook_add_format(wb);
    format_set_bold(big);
    format_set_font_size(big, 12);
    lxw_format* cell = workbook_add_format(wb);
    format_set_border(cell, LXW_BORDER_THIN);
    format_set_text_wrap(cell);
    format_set_align(cell, LXW_ALIGN_VERTICAL_TOP);
    lxw_format* centred = workbook_add_format(wb);
    format_set_border(centred, LXW_BORDER_THIN);
    format_set_align(centred, LXW_ALIGN_CENTER);
    format_set_align(centred, LXW_ALIGN_VERTICAL_TOP);
    // Each column's width is the table's width divided by 12.
    for (size_t c = 0; c < FTable.Columns.size(); ++c)
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), FTable.Columns[c].Width / 12.0, nullptr);
    worksheet_write_string(ws, 0, 0, FTable.Controller.toUtf8().constData(), nullptr);
    worksheet_write_string(ws, 1, 0, Title().toUtf8().constData(), big);
    // Row 0 holds the controller and row 1 the title; row 2 stays empty, row 3 is the header, and
    // data starts at row 4.
    lxw_row_t row = 3;
    for (size_t c = 0; c < FTable.Columns.size(); ++c)
        worksheet_write_string(ws, row, lxw_col_t(c), FTable.Columns[c].Title.toUtf8().constData(), bold);
    for (const QStringList& r : FTable.Rows) {
        ++row;
        for (size_t c = 0; c < FTable.Columns.size(); ++c) {
            const QByteArray text = (int(c) < r.size() ? r[int(c)] : QString()).toUtf8();
            // Centred columns use a format without text wrap; the others wrap and align to the
            // top.
            lxw_format* f = (FTable.Columns[c].Align & Qt::AlignHCenter) ? centred : cell;
            // Empty texts are written as blank cells so that they still get the bordered format.
            if (text.isEmpty())
                worksheet_write_blank(ws, row, lxw_col_t(c), f);
            else
                worksheet_write_string(ws, row, lxw_col_t(c), text.constData(), f);
        }
    }
    // workbook_close writes the file and frees the workbook, and its code is the only one checked.
    const lxw_error rc = workbook_close(wb);
    if (rc != LXW_NO_ERROR) {
        error = QString::fromUtf8(lxw_strerror(rc));
        return false;
    }
    return true;
}

bool TEventsReport::WriteFile(const QString& path, const QByteArray& bytes, QString& error)
{
    QFile file(path);
    // A short write counts as a failure, and close is checked for errors that show only when the
    // file is flushed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        error = file.errorString();
        return false;
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    return true;
}

QStringList TEventsReport::MailArguments(const QString& pdfPath)
{
    // Arguments for an external mail program: UTF-8 mode, the report name as subject, and the PDF
    // attached.
    return {QStringLiteral("--utf8"), QStringLiteral("--subject"), ReportName(), QStringLiteral("--attach"), pdfPath};
}
