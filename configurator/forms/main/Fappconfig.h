// Program settings dialog: card number display, polling period, local UDP
// port and the two side files.
#pragma once

#include <QDialog>

#include <memory>

class TAppData;

namespace Ui {
class TAppConfigForm;
}

class TAppConfigForm : public QDialog {
    Q_OBJECT
public:
    TAppConfigForm(TAppData& data, QWidget* parent = nullptr);
    ~TAppConfigForm() override;

private:
    void FormShow();
    void butOkClick();
    void butCardholdersPathClick();
    void butControllersPathClick();

    TAppData& FData;
    std::unique_ptr<Ui::TAppConfigForm> ui;
};
