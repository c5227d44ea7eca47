// "Передать конфигурацию": the choice between a full upload and only the
// changes, and whether to leave out the network settings and codes.
#pragma once

#include "Uvrkconfig.h"

#include <QDialog>

#include <memory>

namespace Ui {
class VartekUploadTypeForm;
}

class TVartekUploadTypeForm : public QDialog {
    Q_OBJECT
public:
    // hasChanges: the image holds a change mark ("Только изменения" is
    // offered only then).
    TVartekUploadTypeForm(const TVartekRec& rec, bool hasChanges, QWidget* parent = nullptr);
    ~TVartekUploadTypeForm() override;

    // Read after an ok result.
    bool Full() const;
    bool WithoutNetSettings() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::VartekUploadTypeForm> ui;
    bool FHasChanges = false;
};
