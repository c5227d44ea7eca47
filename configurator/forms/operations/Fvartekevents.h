// The journal window: reads one controller's whole journal, shows it
// colour-coded, filters it, prints it as a report and writes it as CSV.
#pragma once

#include "Dmappdata.h"
#include "Ueventstable.h"
#include "Uvartekeventsop.h"

#include <QDialog>

#include <memory>

namespace Ui {
class VartekEventsForm;
}
class TEventsModel;
struct TReportTable;

class TVartekEventsForm : public QDialog {
    Q_OBJECT
public:
    TVartekEventsForm(TAppData& data, const TVartekRec& rec, QWidget* parent = nullptr);
    ~TVartekEventsForm() override;

    TVartekEventsOp* Op() { return FOp.get(); }
    TEventsModel* Model() { return FModel; }
    const TEventFilterData& Filter() const { return FFilter; }
    // The report's rows: what the grid shows, in its order.
    TReportTable ReportTable() const;

    void FilterClick();
    void PrintClick();
    void ExportCsvClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void UpdateControls();
    void UpdateCount();

    std::unique_ptr<Ui::VartekEventsForm> ui;
    TAppData& FData;
    TVartekRec FRec;
    std::unique_ptr<TVartekEventsOp> FOp;
    TEventsModel* FModel = nullptr;
    TEventFilterData FFilter = TEventFilterData::Default();
    bool FStarted = false;
};
