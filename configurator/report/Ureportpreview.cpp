/*
 * Shows the report in a print preview whose pages come from paintRequested, Paint and
 * TEventsReport::Render on the dialog's own printer, set to A4 landscape with no margins. The
 * toolbar gains an export button with a menu and a find field. Every export asks for a path
 * through AskName and reports failures through Error, which only call the AskFileName and
 * ShowError hooks, so an export with no hook set behaves as a cancel. Find turns the printer's
 * page into 0.1 mm and asks the report for the page holding the text. FReport is a reference, so
 * the report must outlive the dialog.
 */
#include "Ureportpreview.h"

#include <QCoreApplication>
#include <QAction>
#include <QDir>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>

TReportPreview::TReportPreview(const TEventsReport& report, QWidget* parent)
    : QPrintPreviewDialog(parent), FReport(report)
{
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(TEventsReport::ReportName());
    resize(1100, 760);
    // The default printer, A4 landscape; the report draws its own margins.
    QPrinter* p = printer();
    // Together with setFullPage below, painting starts at the paper's corner, which is where
    // Render places the margins it draws itself.
    p->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0)));
    p->setFullPage(true);
    p->setDocName(TEventsReport::ReportName());

    // This is the default launcher; callers can replace the std::function before SendMail runs.
    StartProgram = [](const QString& program, const QStringList& args) {
        return QProcess::startDetached(program, args);
    };
    // findChild finds the preview widget inside the dialog; it can be null, so each use checks it
    // first.
    FWidget = findChild<QPrintPreviewWidget*>();
    connect(this, &QPrintPreviewDialog::paintRequested, this, &TReportPreview::Paint);
    // The preview caches each page as a pixmap of the view; zoomed in, that
    // pixmap holds only what was visible, so scrolling or zooming further shows
    // blank or half-drawn pages. The pages are drawn afresh instead.
    if (FWidget)
        connect(FWidget, &QPrintPreviewWidget::previewChanged, this, [this] {
            // previewChanged fires after every re-layout, which can create new page items, so the
            // cache mode is switched off each time rather than once.
            if (auto* view = FWidget->findChild<QGraphicsView*>(); view && view->scene())
                for (QGraphicsItem* item : view->scene()->items())
                    item->setCacheMode(QGraphicsItem::NoCache);
        });

    // The dialog's own toolbar is reused when there is one; otherwise a new bar becomes the
    // layout's menu bar.
    QToolBar* bar = findChild<QToolBar*>();
    if (!bar) {
        bar = new QToolBar(this);
        if (layout())
            layout()->setMenuBar(bar);
    }
    bar->addSeparator();
    auto* exportMenu = new QMenu(QCoreApplication::translate("Ureportpreview", "Экспорт"), this);
    exportMenu->setObjectName(QStringLiteral("mnuExport"));
    // Each action is named so it can be found by object name, and its triggered signal calls the
    // member through the pointer; the bool result is dropped.
    const auto add = [this, exportMenu](const char* name, const QString& text, bool (TReportPreview::*fn)()) {
        QAction* a = exportMenu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, fn] { (this->*fn)(); });
        return a;
    };
    QAction* pdf =
        add("actExportPdf", QCoreApplication::translate("Ureportpreview", "Файл PDF..."), &TReportPreview::ExportPdf);
    add("actExportHtml", QCoreApplication::translate("Ureportpreview", "Документ HTML..."),
        &TReportPreview::ExportHtml);
    add("actExportRtf", QCoreApplication::translate("Ureportpreview", "Документ RTF..."), &TReportPreview::ExportRtf);
    add("actExportXlsx", QCoreApplication::translate("Ureportpreview", "Таблица Excel..."),
        &TReportPreview::ExportXlsx);
    add("actExportCsv", QCoreApplication::translate("Ureportpreview", "Файл CSV..."), &TReportPreview::ExportCsv);
    exportMenu->addSeparator();
    add("actSendMail", QCoreApplication::translate("Ureportpreview", "Отправить по почте..."),
        &TReportPreview::SendMail);
    auto* exportButton = new QToolButton(bar);
    exportButton->setObjectName(QStringLiteral("butExport"));
    exportButton->setText(QCoreApplication::translate("Ureportpreview", "Экспорт"));
    exportButton->setMenu(exportMenu);
    exportButton->setPopupMode(QToolButton::MenuButtonPopup);
    // With MenuButtonPopup, a click on the button's body triggers its default action, the PDF
    // export, and the arrow opens the menu.
    exportButton->setDefaultAction(pdf);
    exportButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // After any trigger the default action is set back to PDF, so the body of the button always
    // exports PDF.
    connect(exportButton, &QToolButton::triggered, exportButton,
            [exportButton, pdf] { exportButton->setDefaultAction(pdf); });
    bar->addWidget(exportButton);
    bar->addSeparator();
    FFind = new QLineEdit(bar);
    FFind->setObjectName(QStringLiteral("edFind"));
    FFind->setPlaceholderText(QCoreApplication::translate("Ureportpreview", "Найти"));
    FFind->setMaximumWidth(180);
    bar->addWidget(FFind);
    QAction* find = bar->addAction(QCoreApplication::translate("Ureportpreview", "Найти"));
    find->setObjectName(QStringLiteral("actFind"));
    connect(find, &QAction::triggered, this, [this] { FindNext(); });
    connect(FFind, &QLineEdit::returnPressed, this, [this] { FindNext(); });
    // The pages are built only now, once paintRequested is connected to Paint.
    if (FWidget)
        FWidget->updatePreview();
}

TReportPreview::~TReportPreview() = default;

void TReportPreview::Paint(QPrinter* printer)
{
    // The bool from Render is ignored; the preview shows whatever was drawn.
    FReport.Render(*printer);
}

QString TReportPreview::AskName(const QString& caption, const QString& suffix, const QString& filter)
{
    // With no hook the result is an empty name, which every export treats as a cancel.
    if (!AskFileName)
        return QString();
    return AskFileName(caption, TEventsReport::DefaultFileName(suffix), filter, suffix);
}

void TReportPreview::Error(const QString& text)
{
    if (ShowError)
        ShowError(text);
}

bool TReportPreview::ExportPdf()
{
    // Every export follows the same pattern: an empty path returns false with no message, and a
    // failed write shows its error text and returns false.
    const QString path = AskName(tr("Экспорт в PDF"), QStringLiteral("pdf"), tr("Файлы PDF (*.pdf)"));
    if (path.isEmpty())
        return false;
    QString error;
    if (!FReport.ToPdf(path, error)) {
        Error(error);
        return false;
    }
    return true;
}

bool TReportPreview::ExportHtml()
{
    const QString path = AskName(tr("Экспорт в HTML"), QStringLiteral("htm"), tr("Документы HTML (*.htm *.html)"));
    if (path.isEmpty())
        return false;
    QString error;
    // HTML is written as UTF-8 bytes; RTF and CSV already come from the report as bytes.
    if (!TEventsReport::WriteFile(path, FReport.ToHtml().toUtf8(), error)) {
        Error(error);
        return false;
    }
    return true;
}

bool TReportPreview::ExportRtf()
{
    const QString path = AskName(tr("Экспорт в RTF"), QStringLiteral("rtf"), tr("Документы RTF (*.rtf)"));
    if (path.isEmpty())
        return false;
    QString error;
    if (!TEventsReport::WriteFile(path, FReport.ToRtf(), error)) {
        Error(error);
        return false;
    }
    return true;
}

bool TReportPreview::ExportXlsx()
{
    const QString path = AskName(tr("Экспорт в Excel"), QStringLiteral("xlsx"), tr("Таблицы Excel (*.xlsx)"));
    if (path.isEmpty())
        return false;
    QString error;
    if (!FReport.ToXlsx(path, error)) {
        Error(error);
        return false;
    }
    return true;
}

bool TReportPreview::ExportCsv()
{
    const QString path = AskName(tr("Экспорт в CSV"), QStringLiteral("csv"), tr("Файлы CSV (*.csv)"));
    if (path.isEmpty())
        return false;
    QString error;
    if (!TEventsReport::WriteFile(path, FReport.ToCsv(), error)) {
        Error(error);
        return false;
    }
    return true;
}

bool TReportPreview::SendMail()
{
    // The PDF goes into a folder of its own that outlives the window, since
    // the mail client reads it later.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/vartek-report-XXXXXX"));
    if (!dir.isValid()) {
        Error(dir.errorString());
        return false;
    }
    // The folder is kept after dir goes out of scope at return, and nothing here deletes it.
    dir.setAutoRemove(false);
    const QString pdf = dir.filePath(TEventsReport::DefaultFileName(QStringLiteral("pdf")));
    QString error;
    if (!FReport.ToPdf(pdf, error)) {
        Error(error);
        return false;
    }
    // A missing launcher gives the same message as a launch that failed.
    if (!StartProgram || !StartProgram(QStringLiteral("xdg-email"), TEventsReport::MailArguments(pdf))) {
        Error(tr("Не удалось запустить почтовую программу (xdg-email)."));
        return false;
    }
    return true;
}

bool TReportPreview::FindNext()
{
    if (!FWidget || !FFind)
        return false;
    // The full page rect in mm times 10 gives 0.1 mm; A4 landscape, 297 by 210 mm, becomes 2970 by
    // 2100, the same as A4Landscape, so FindPage uses the layout for that size.
    const QSizeF page = printer()->pageLayout().fullRect(QPageLayout::Millimeter).size() * 10;
    // The widget counts pages from 1 while FindPage counts from 0, so passing current starts the
    // search one page after the one shown: with page 3 on screen, from is 3, the fourth page.
    const int current = FWidget->currentPage();  // 1-based
    int found = FReport.FindPage(FFind->text(), current, page);
    if (found < 0)
        found = FReport.FindPage(FFind->text(), 0, page);
    if (found < 0) {
        // An empty search text fails silently.
        if (!FFind->text().isEmpty() && ShowInfo)
            ShowInfo(tr("Текст \"%1\" не найден.").arg(FFind->text()));
        return false;
    }
    // The 0-based result goes back to the widget's 1-based count.
    FWidget->setCurrentPage(found + 1);
    return true;
}
