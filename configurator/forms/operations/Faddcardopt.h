// The template of enrolled cards: flags, dates, time-zone rights, use limit.
#pragma once

#include "Dmappdata.h"

#include <QDialog>

#include <memory>

class QComboBox;
namespace Ui {
class AddCardOptForm;
}

class TAddCardOptForm : public QDialog {
    Q_OBJECT
public:
    explicit TAddCardOptForm(QWidget* parent = nullptr);
    ~TAddCardOptForm() override;

    // The caller copies its template in before showing and reads it back
    // only after ok; fields the dialog does not show are kept.
    void SetOptions(const TCardOptions& options);
    TCardOptions Options() const { return FOptions; }

    void accept() override;

private:
    void ApplyEnabling();

    std::unique_ptr<Ui::AddCardOptForm> ui;
    TCardOptions FOptions;
    QComboBox* FTz[4] = {};
};
