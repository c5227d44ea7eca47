// "Передать конфигурацию": writes the image into the chosen controller,
// verifies it and reports the result; ok only without a single difference.
#pragma once

#include "Uvartekuploadop.h"

#include <QDialog>

#include <memory>

namespace Ui {
class VartekUploadForm;
}

class TAppData;

class TVartekUploadForm : public QDialog {
    Q_OBJECT
public:
    TVartekUploadForm(TAppData& data, const TVartekRec& rec, QWidget* parent = nullptr);
    ~TVartekUploadForm() override;

    TVartekUploadOp& Op() { return *FOp; }
    // Filled by the caller (TablesToConfig) before the dialog is shown.
    TVrkConfig& Image() { return FOp->Image(); }
    void SetFull(bool full) { FOp->SetFull(full); }
    void SetWithoutNetSettings(bool without) { FOp->SetWithoutNetSettings(without); }

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::VartekUploadForm> ui;
    std::unique_ptr<TVartekUploadOp> FOp;
    bool FStarted = false;
};
