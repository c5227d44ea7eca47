// Program settings dialog: card number display, polling period, reply
// wait, local UDP port and the two side files; the device of each serial
// port COM 1..16.
#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

class QComboBox;
class TAppData;

namespace Ui {
class TAppConfigForm;
}

class TAppConfigForm : public QDialog {
    Q_OBJECT
public:
    TAppConfigForm(TAppData& data, QWidget* parent = nullptr);
    ~TAppConfigForm() override;

    // Serial devices present under the device folder: serial/by-id/* first,
    // then ttyUSB*, ttyACM*, ttyS*, each group in natural order.
    static QStringList SerialDevices();
    // The device folder (default /dev); tests point it at a fake one.
    static void SetDeviceRoot(const QString& root);
    static QString DeviceRoot();

private:
    void FormShow();
    void butOkClick();
    void butCardholdersPathClick();
    void butControllersPathClick();
    void CreatePortControls();

    QList<QComboBox*> FPortBoxes;

    TAppData& FData;
    std::unique_ptr<Ui::TAppConfigForm> ui;
};
