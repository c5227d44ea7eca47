// "Получить конфигурацию": reads the whole configuration of the chosen
// controller. Ends with ok only after the last cell; the caller then takes
// the image.
#pragma once

#include "Uvartekdownloadop.h"

#include <QDialog>

#include <memory>

namespace Ui {
class VartekDownloadForm;
}

class TAppData;

class TVartekDownloadForm : public QDialog {
    Q_OBJECT
public:
    TVartekDownloadForm(TAppData& data, const TVartekRec& rec, QWidget* parent = nullptr);
    ~TVartekDownloadForm() override;

    TVartekDownloadOp& Op() { return *FOp; }
    // The configuration read; complete only after an ok result.
    TVrkConfig& Image() { return FOp->Image(); }

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::VartekDownloadForm> ui;
    std::unique_ptr<TVartekDownloadOp> FOp;
    bool FStarted = false;
};
