// The report's preview window: print, zoom, page navigation and page setup
// of the print preview, plus find and the exports (PDF, HTML, RTF, Excel,
// CSV, e-mail with the PDF attached).
#pragma once

#include "Ueventsreport.h"

#include <QPrintPreviewDialog>

#include <functional>
#include <memory>

class QLineEdit;
class QPrinter;
class QPrintPreviewWidget;

class TReportPreview : public QPrintPreviewDialog {
    Q_OBJECT
public:
    explicit TReportPreview(const TEventsReport& report, QWidget* parent = nullptr);
    ~TReportPreview() override;

    // Where the window asks for a file name (caption, default name, filter,
    // default suffix; empty = cancelled) and shows an error. The journal
    // window passes its file-dialog and message seam.
    std::function<QString(const QString&, const QString&, const QString&, const QString&)> AskFileName;
    std::function<void(const QString&)> ShowError;
    std::function<void(const QString&)> ShowInfo;
    // Starts the mail client; by default detached.
    std::function<bool(const QString&, const QStringList&)> StartProgram;

    QPrintPreviewWidget* PreviewWidget() const { return FWidget; }
    QLineEdit* FindEdit() const { return FFind; }

    // Each returns false when cancelled or failed (after the error was shown).
    bool ExportPdf();
    bool ExportHtml();
    bool ExportRtf();
    bool ExportXlsx();
    bool ExportCsv();
    bool SendMail();
    // Next page from the current one holding the find text; false (and says
    // so) when none.
    bool FindNext();

private:
    void Paint(QPrinter* printer);
    QString AskName(const QString& caption, const QString& suffix, const QString& filter);
    void Error(const QString& text);

    const TEventsReport& FReport;
    QPrintPreviewWidget* FWidget = nullptr;
    QLineEdit* FFind = nullptr;
};
