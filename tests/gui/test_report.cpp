// The journal report: page layout, PDF, the text exports, the Excel file's
// sheet and the preview window's exports, find and mail.
#include "GuiTestBase.h"

#include "Ueventsreport.h"
#include "Ueventsreporttable.h"
#include "Ureportpreview.h"

#include <QFile>
#include <QTest>
#include <QGraphicsView>
#include <QScrollBar>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cmath>

namespace {

// A journal of count events with names and card holders, some of them long.
TEventsTable& Journal(TEventsTable& events, int count)
{
    // Two card holders keyed by number; the second name is long enough that the page test expects
    // it to wrap in the holder column.
    QHash<int32_t, QString> users;
    users.insert(5001, QStringLiteral("Иванов Иван Иванович"));
    users.insert(5002, QStringLiteral("Петрова Мария Сергеевна, отдел снабжения и складского учёта, корпус 3"));
    events.SetUsers(users);
    // Event codes repeat every six events, so event i gets codes[i % 6].
    static const int codes[] = {0, 13, 20, 40, 38, 3};
    for (int i = 0; i < count; ++i) {
        TVartekEvent e;
        e.Sn = i + 1;
        // Each event is i/1440 after the first; if the value counts days, as the 1899-based day
        // counts elsewhere do, that spaces events a minute apart, so every timestamp text in the
        // journal differs, which the preview's find check relies on.
        e.EvDateTime = EncodeDate(2026, 12, 1) + i / 1440.0;
        e.EvCode = codes[i % 6];
        e.Device = i % 4;
        // Only codes 0 and 40 carry a holder number, alternating by parity: i = 0 gives code 0 and
        // 5001, i = 3 gives code 40 and 5002; any other event carries i itself, e.g. i = 1 gives
        // code 13 and 1.
        e.EvData = (e.EvCode == 0 || e.EvCode == 40) ? uint32_t(5001 + i % 2) : uint32_t(i);
        events.Append(e);
    }
    // Returned by reference so the filled table can go straight into EventsReportTable.
    return events;
}

// A report table of count journal events for one named site, the input of every test here.
TReportTable SampleTable(int count)
{
    TEventsTable events;
    TReportTable t = EventsReportTable(Journal(events, count), QStringLiteral("Проходная №2"));
    // The print time is pinned to a fixed moment so every run builds the same report.
    t.Printed = QDateTime(QDate(2026, 12, 13), QTime(9, 41));
    return t;
}

// Gives an empty array when the file cannot be opened, so a missing export fails the startsWith
// checks instead of stopping the test.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The text of an RTF: \uN? escapes decoded, control words dropped.
QString RtfPlain(const QByteArray& rtf)
{
    QString out;
    for (int i = 0; i < rtf.size(); ++i) {
        const char c = rtf[i];
        if (c == '\\') {
            int j = i + 1;
            // \\, \{ and \} stand for the literal character.
            if (j < rtf.size() && (rtf[j] == '\\' || rtf[j] == '{' || rtf[j] == '}')) {
                out += QLatin1Char(rtf[j]);
                i = j;
                continue;
            }
            if (j < rtf.size() && rtf[j] == 'u' && j + 1 < rtf.size() &&
                (QChar(rtf[j + 1]).isDigit() || rtf[j + 1] == '-')) {
                int k = j + 2;
                while (k < rtf.size() && QChar(rtf[k]).isDigit())
                    ++k;
                out += QChar(ushort(rtf.mid(j + 1, k - j - 1).toInt()));
                i = k;  // skips the '?' fallback
                continue;
            }
            // Any other control word: its letters and digits and one delimiting space are consumed
            // and the word becomes a single space, so text around \par or \cell stays apart; i is
            // set one short because the loop increments it.
            while (j < rtf.size() && QChar(rtf[j]).isLetterOrNumber())
                ++j;
            if (j < rtf.size() && rtf[j] == ' ')
                ++j;
            i = j - 1;
            out += QLatin1Char(' ');
            continue;
        }
        // Group braces and line breaks carry no text.
        if (c != '{' && c != '}' && c != '\r' && c != '\n')
            out += QLatin1Char(c);
    }
    return out;
}

}  // namespace

// Holds no state of its own; everything comes from GuiTestBase.
class ReportGui : public GuiTestBase {};

TEST_F(ReportGui, PagesHoldEveryRowOnceAndRowsGrowToTheTallestCell)
{
    TEventsReport report(SampleTable(1000));
    const QSizeF a4 = TEventsReport::A4Landscape();
    // A thousand rows must spread over more than ten pages.
    const int pages = report.PageCount(a4);
    ASSERT_GT(pages, 10);
    // PageRows gives a half-open range [first, last); next holds where the following page must
    // start, so contiguous, non-empty ranges ending at 1000 put every row on exactly one page.
    int next = 0;
    for (int p = 0; p < pages; ++p) {
        const auto [first, last] = report.PageRows(a4, p);
        EXPECT_EQ(first, next);
        EXPECT_GT(last, first);
        next = last;
    }
    EXPECT_EQ(next, 1000);
    // The long holder name wraps, so its page holds fewer rows than a page
    // of short rows would; the first page also carries the title.
    TReportTable shortRows = SampleTable(1000);
    // With a one-letter holder in column 4 no row wraps, so the same rows need fewer pages.
    for (auto& row : shortRows.Rows)
        row[4] = QStringLiteral("И");
    TEventsReport shortReport(shortRows);
    EXPECT_LT(shortReport.PageCount(a4), pages);
    // The first page's row count must not exceed the second's, since the title takes room there.
    EXPECT_LT(report.PageRows(a4, 0).second - report.PageRows(a4, 0).first,
              report.PageRows(a4, 1).second - report.PageRows(a4, 1).first + 1);
    // An empty report is one page with the header and title.
    TReportTable empty = SampleTable(0);
    // Zero rows still make one page.
    EXPECT_EQ(TEventsReport(empty).PageCount(a4), 1);
}

// Rows are exactly as tall as laying out each cell makes them, also for
// texts that only just fit or only just wrap: a holder name grows a letter
// at a time across the width of its column (the page less 10 mm margins,
// the column's share of it less 1 mm of padding on either side).
TEST_F(ReportGui, RowHeightsFollowTheLayoutOfEachCell)
{
    const QSizeF a4 = TEventsReport::A4Landscape();
    // Used only for its columns, their shares and the title; it has no rows.
    const TReportTable columns = SampleTable(0);
    // All 300 rows are alike, so the count of rows on page 1, which carries no title, depends only
    // on the height one such row gets.
    auto rowsOnSecondPage = [&](const QString& name) {
        TReportTable t = columns;
        for (int i = 0; i < 300; ++i)
            t.Rows.push_back({QStringLiteral("01.12.26 08:00:00"), TAppData::EventName(0), QStringLiteral("Считыватель 1"),
                              QStringLiteral("1234"), name, QString()});
        TEventsReport report(t);
        const auto [first, last] = report.PageRows(a4, 1);
        return last - first;
    };
    // The two reference counts: a one-line row and a row forced to two lines by the newline.
    const int oneLine = rowsOnSecondPage(QStringLiteral("И"));
    const int twoLines = rowsOnSecondPage(QStringLiteral("И\nИ"));
    ASSERT_GT(oneLine, twoLines);

    // Column widths are relative shares, so a column's width is its share of their sum.
    double shares = 0;
    for (const TReportColumn& c : columns.Columns)
        shares += c.Width;
    // Lengths are in tenths of a millimetre, A4 landscape being 2970 wide: 200 takes the two 10 mm
    // margins and 20 the two 1 mm paddings. If the shares summed to 10 and column 4 had 3, the
    // width would be 2770 * 3 / 10 - 20 = 811.
    const double width = (2970 - 200) * columns.Columns[4].Width / shares - 20;
    // The font is set up here at 28 pixels without hinting; the comparison holds only while the
    // report measures its cells with the same settings.
    QFont font(TEventsReport::FontFamily());
    font.setPixelSize(28);
    font.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetricsF fm(font);
    // The height of one wrapped line, used below to turn a measured height into a line count.
    const double line = fm.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, QStringLiteral("И")).height();
    // Mixed scripts, punctuation and letter pairs that fonts commonly kern or join, so a prefix's
    // width is not a plain sum of letter widths.
    const QString words = QStringLiteral("Петрова-Водкина Мария Сергеевна, AVATAR Ty To Yo; отдел «снабжения» и "
                                         "складского учёта №3 (корпус 12), WAVY fiffl Ёлкина");
    int fits = 0, wraps = 0;
    // Every prefix of words from one letter up; the rounded ratio of heights is its line count.
    for (int n = 1; n <= words.size(); ++n) {
        const QString name = words.left(n);
        const int lines = int(std::lround(
            fm.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, name).height() / line));
        // Only one- and two-line heights are known, so the sweep stops at the first prefix needing
        // three.
        if (lines > 2)
            break;
        (lines == 1 ? fits : wraps)++;
        EXPECT_EQ(rowsOnSecondPage(name), lines == 1 ? oneLine : twoLines) << name.toStdString();
    }
    // Guards the sweep itself: it must have crossed the wrap point with enough prefixes on each
    // side.
    EXPECT_GT(fits, 40);
    EXPECT_GT(wraps, 5);
}

TEST_F(ReportGui, ThousandEventsRenderToPdf)
{
    TEventsReport report(SampleTable(1000));
    // The default file name with a pdf suffix, placed in the test's directory.
    const QString path = Dir.filePath(TEventsReport::DefaultFileName("pdf"));
    QString error;
    ASSERT_TRUE(report.ToPdf(path, error)) << error.toStdString();
    const QByteArray pdf = ReadAll(path);
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    // Counts page objects; [^s] keeps the /Pages tree node out of the count.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
    // fromLatin1 maps each byte to one character, so binary streams cannot upset the matching.
    EXPECT_EQ(int(QString::fromLatin1(pdf).count(page)), report.PageCount(TEventsReport::A4Landscape()));
    EXPECT_TRUE(pdf.contains("DejaVu")) << "the Cyrillic font is embedded";
    // The subdirectory "none" is not created here, so the write fails and ToPdf returns false.
    EXPECT_FALSE(report.ToPdf(Dir.filePath("none/x.pdf"), error));
}

TEST_F(ReportGui, HtmlAndRtfHoldTheRows)
{
    TReportTable t = SampleTable(30);
    // HTML special characters, RTF braces and a backslash in one cell test escaping in both
    // formats.
    t.Rows[2][4] = QStringLiteral("<Тест & \"кавычки\"> {скобки} \\");
    TEventsReport report(t);
    const QString html = report.ToHtml();
    EXPECT_TRUE(html.contains("<meta charset=\"utf-8\">"));
    EXPECT_TRUE(html.contains("ЖУРНАЛ СОБЫТИЙ"));
    EXPECT_TRUE(html.contains("Проходная №2"));
    EXPECT_TRUE(html.contains("&lt;Тест &amp; &quot;кавычки&quot;&gt;"));
    // One header row and 30 event rows.
    EXPECT_EQ(html.count("<tr>"), 31);
    for (const QStringList& row : t.Rows)
        for (const QString& cell : row)
            EXPECT_TRUE(html.contains(cell.toHtmlEscaped())) << cell.toStdString();

    const QByteArray rtf = report.ToRtf();
    // The RTF declares the Windows-1251 code page.
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1251"));
    EXPECT_TRUE(rtf.contains("\\landscape"));
    // As in the HTML, 31 rows: the header and 30 events.
    EXPECT_EQ(rtf.count("\\row"), 31);
    const QString plain = RtfPlain(rtf);
    EXPECT_TRUE(plain.contains("ЖУРНАЛ СОБЫТИЙ"));
    EXPECT_TRUE(plain.contains("<Тест & \"кавычки\"> {скобки} \\"));
    for (const QStringList& row : t.Rows)
        for (const QString& cell : row)
            EXPECT_TRUE(plain.contains(cell)) << cell.toStdString();
}

TEST_F(ReportGui, CsvUsesSemicolonsAndTheWindowsCodePage)
{
    TReportTable t = SampleTable(3);
    // A semicolon and quotes in one cell force CSV quoting.
    t.Rows[1][4] = QStringLiteral("А;Б \"В\"");
    const QByteArray csv = TEventsReport(t).ToCsv();
    auto decode = QStringDecoder("windows-1251");
    // Decoded as Windows-1251; UTF-8 bytes would not decode to the expected header.
    const QString text = decode.decode(csv);
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // Header, three rows and the empty piece after the final CRLF.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "Дата и время;Сообщение;Устройство;Карточка;Абонент;Данные");
    // Row 0 holds no separator or quote, so it is the plain join.
    EXPECT_EQ(lines[1], t.Rows[0].join(';'));
    // The cell is wrapped in quotes and its own quotes are doubled.
    EXPECT_TRUE(lines[2].contains(";\"А;Б \"\"В\"\"\";"));
    EXPECT_EQ(lines[4], "");
    EXPECT_FALSE(csv.contains("\xd0")) << "no UTF-8 lead bytes of Cyrillic";
}

TEST_F(ReportGui, ExcelSheetHoldsTheRows)
{
    TReportTable t = SampleTable(40);
    const QString path = Dir.filePath("j.xlsx");
    QString error;
    ASSERT_TRUE(TEventsReport(t).ToXlsx(path, error)) << error.toStdString();
    // The sheet's XML is read with the external unzip tool, -p writing one entry to stdout, so the
    // test needs unzip on the PATH.
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("xl/worksheets/sheet1.xml")});
    // Up to 10 seconds for unzip.
    ASSERT_TRUE(unzip.waitForFinished(10000));
    ASSERT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardError().toStdString();
    const QString sheet = QString::fromUtf8(unzip.readAllStandardOutput());
    EXPECT_TRUE(sheet.contains("Проходная №2"));
    EXPECT_TRUE(sheet.contains("ЖУРНАЛ СОБЫТИЙ"));
    EXPECT_TRUE(sheet.contains("Абонент"));
    for (const QStringList& row : t.Rows)
        for (const QString& cell : row) {
            // Empty cells are skipped, since any text contains the empty string.
            if (!cell.isEmpty()) {
                // toHtmlEscaped gives the escaped form the cell text is expected to take in the
                // sheet's XML.
                EXPECT_TRUE(sheet.contains(cell.toHtmlEscaped())) << cell.toStdString();
            }
        }
    // Header on row 4, the last event on row 44.
    EXPECT_TRUE(sheet.contains("<row r=\"44\""));
    // Forty events on rows 5 to 44 leave no row 45.
    EXPECT_FALSE(sheet.contains("<row r=\"45\""));
    // The same missing subdirectory makes the Excel export fail too.
    EXPECT_FALSE(TEventsReport(t).ToXlsx(Dir.filePath("none/j.xlsx"), error));
}

TEST_F(ReportGui, PreviewExportsFindsAndMails)
{
    TEventsReport report(SampleTable(300));
    TReportPreview preview(report);
    QStringList asked;
    QString nextName;
    // The stub records each suggested file name and answers with nextName, which holds no text for
    // the first call.
    preview.AskFileName = [&](const QString&, const QString& name, const QString&, const QString&) {
        asked << name;
        return nextName;
    };
    QStringList errors;
    // Errors are collected instead of shown.
    preview.ShowError = [&](const QString& text) { errors << text; };

    // Cancelled: nothing written.
    EXPECT_FALSE(preview.ExportPdf());
    // Each export as a member-function pointer, its file suffix and the bytes its file must start
    // with.
    struct Export {
        bool (TReportPreview::*fn)();
        const char* suffix;
        const char* magic;
    };
    const Export exports[] = {
        {&TReportPreview::ExportPdf, "pdf", "%PDF-"},
        {&TReportPreview::ExportHtml, "htm", "<!DOCTYPE html>"},
        {&TReportPreview::ExportRtf, "rtf", "{\\rtf1"},
        {&TReportPreview::ExportXlsx, "xlsx", "PK"},
        {&TReportPreview::ExportCsv, "csv", "\xc4\xe0\xf2\xe0"},  // "Дата" in Windows-1251
    };
    for (const Export& e : exports) {
        // Each export writes its own file in the test directory.
        nextName = Dir.filePath(QStringLiteral("out.") + e.suffix);
        EXPECT_TRUE((preview.*e.fn)()) << e.suffix;
        // The files start with their format's signature, the xlsx being a zip archive.
        EXPECT_TRUE(ReadAll(nextName).startsWith(e.magic)) << e.suffix;
    }
    // Six prompts: the cancelled PDF and the five exports, each suggesting the report's default
    // name with its suffix.
    EXPECT_EQ(asked,
              (QStringList{"Отчет - Журнал событий.pdf", "Отчет - Журнал событий.pdf", "Отчет - Журнал событий.htm",
                           "Отчет - Журнал событий.rtf", "Отчет - Журнал событий.xlsx", "Отчет - Журнал событий.csv"}));
    EXPECT_TRUE(errors.isEmpty());
    // A file in the missing subdirectory makes ExportHtml fail and report one error.
    nextName = Dir.filePath("none/out.htm");
    EXPECT_FALSE(preview.ExportHtml());
    EXPECT_EQ(errors.size(), 1);

    // Mail: the PDF is written first and handed over as an argument list.
    QString program;
    QStringList args;
    // Captures the launch instead of starting a program.
    preview.StartProgram = [&](const QString& p, const QStringList& a) {
        program = p;
        args = a;
        return true;
    };
    EXPECT_TRUE(preview.SendMail());
    EXPECT_EQ(program, "xdg-email");
    // Only the subject and the attachment are checked: args[2] is the subject, args[4] the PDF's
    // path.
    ASSERT_EQ(args.size(), 5);
    EXPECT_EQ(args[2], "Отчет \"Журнал событий\"");
    EXPECT_EQ(args[3], "--attach");
    EXPECT_TRUE(args[4].endsWith("/Отчет - Журнал событий.pdf"));
    EXPECT_TRUE(ReadAll(args[4]).startsWith("%PDF-"));
    // The PDF and the directory it was written in are removed after the check.
    QFile::remove(args[4]);
    QDir().rmdir(QFileInfo(args[4]).absolutePath());
    // A launcher that fails makes SendMail return false and show a second error.
    preview.StartProgram = [](const QString&, const QStringList&) { return false; };
    EXPECT_FALSE(preview.SendMail());
    EXPECT_EQ(errors.size(), 2);

    // Find: the page of a row, then nothing for text that is not there.
    ASSERT_NE(preview.PreviewWidget(), nullptr);
    // The preview is shown and rendered before searching, so its pages exist.
    preview.show();
    preview.PreviewWidget()->updatePreview();
    const TReportTable& t = report.Table();
    const QSizeF a4 = TEventsReport::A4Landscape();
    const int lastPage = report.PageCount(a4) - 1;
    ASSERT_GT(lastPage, 1);
    // Timestamps are a minute apart, so the last row's date text appears only on the last page.
    preview.FindEdit()->setText(t.Rows.back()[0]);
    EXPECT_TRUE(preview.FindNext());
    // currentPage counts from 1, so the last page is lastPage + 1; pageCount matches the report's.
    EXPECT_EQ(preview.PreviewWidget()->currentPage(), lastPage + 1);
    EXPECT_EQ(preview.PreviewWidget()->pageCount(), lastPage + 1);
    QStringList infos;
    preview.ShowInfo = [&](const QString& text) { infos << text; };
    preview.FindEdit()->setText(QStringLiteral("нет такого текста"));
    EXPECT_FALSE(preview.FindNext());
    EXPECT_EQ(infos, QStringList{"Текст \"нет такого текста\" не найден."});
    // A failed search leaves the page where it was.
    EXPECT_EQ(preview.PreviewWidget()->currentPage(), lastPage + 1);
}

namespace {

// Rows of the image's middle whose dark pixels run across it: the frame
// lines of the table's rows (the middle keeps the page's shadow and header
// line out).
int FrameLines(const QImage& img)
{
    // The middle three fifths across and half down: for a 1000 x 800 image, x 200 to 799 and y 200
    // to 599.
    const QRect middle(img.width() / 5, img.height() / 4, img.width() * 3 / 5, img.height() / 2);
    int lines = 0;
    for (int y = middle.top(); y <= middle.bottom(); ++y) {
        int dark = 0;
        for (int x = middle.left(); x <= middle.right(); ++x)
            dark += qGray(img.pixel(x, y)) < 170 ? 1 : 0;
        // A row counts as a frame line when at least nine tenths of its middle pixels are darker
        // than gray 170.
        if (dark >= middle.width() * 9 / 10)
            ++lines;
    }
    return lines;
}

// How many of n horizontal bands of the image hold a dark pixel.
int BandsWithInk(const QImage& img, int n)
{
    // Bands come from integer division of the height: with 800 rows and n = 8, band b spans rows
    // 100b to 100b + 99.
    int bands = 0;
    for (int b = 0; b < n; ++b) {
        bool ink = false;
        // The scan of a band stops at its first pixel darker than gray 100.
        for (int y = b * img.height() / n; !ink && y < (b + 1) * img.height() / n; ++y)
            for (int x = 0; !ink && x < img.width(); ++x)
                ink = qGray(img.pixel(x, y)) < 100;
        bands += ink ? 1 : 0;
    }
    return bands;
}

}  // namespace

TEST_F(ReportGui, PreviewDrawsFramesAndEveryAreaAtEveryZoom)
{
    TEventsReport report(SampleTable(300));
    TReportPreview preview(report);
    // A fixed size so the zoom and scroll positions below do not depend on the screen.
    preview.resize(1100, 760);
    preview.show();
    // The window must be exposed before its viewport can be grabbed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    QPrintPreviewWidget* w = preview.PreviewWidget();
    ASSERT_NE(w, nullptr);
    // The pages are drawn in the QGraphicsView inside QPrintPreviewWidget.
    auto* view = w->findChild<QGraphicsView*>();
    ASSERT_NE(view, nullptr);
    QCoreApplication::processEvents();
    // Pending events are processed first so the grab shows the latest repaint; RGB32 makes every
    // pixel readable by qGray.
    const auto shot = [view] {
        QCoreApplication::processEvents();
        return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    // Fitted: the frames of the rows show as lines across the table.
    const QImage fitted = shot();
    // More than ten frame lines must cross the middle of the fitted page.
    EXPECT_GT(FrameLines(fitted), 10);

    // Zoomed in and scrolled into the table: every part of the view is drawn.
    for (int i = 0; i < 6; ++i)
        w->zoomIn();
    // Taken after six zoom steps in.
    QImage zoomed = shot();
    // All eight bands hold ink, so no strip of the view is left blank.
    EXPECT_EQ(BandsWithInk(zoomed, 8), 8) << "zoom " << w->zoomFactor();
    for (int step = 1; step <= 4; ++step) {
        // Scrolled to 10 % to 40 % of the height and half the width, each position grabbed again.
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() * step / 10);
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum() / 2);
        zoomed = shot();
        EXPECT_EQ(BandsWithInk(zoomed, 8), 8) << "scrolled to " << view->verticalScrollBar()->value();
    }
}
