// The entry editor of the controller directory: name, connection, address,
// port and authorization code with its confirmation, checked on "Принять".
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class TVartekEditForm;
}

class TVartekEditForm : public QDialog {
    Q_OBJECT
public:
    explicit TVartekEditForm(QWidget* parent = nullptr);
    ~TVartekEditForm() override;

    // Filled by the caller before the dialog is shown, read back after ok.
    QString VartekName;
    int ConType = 2;  // 1 serial, 2 Ethernet
    QString Addr;
    int Port = 0;
    QString AuthCode;

    // The checks of "Принять", in their order; true when all pass (then the
    // fields hold the values typed). A failure shows its message and puts
    // the focus on the control at fault.
    bool Validate();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void butOkClick();
    void Fail(QWidget* control, const QString& text);

    std::unique_ptr<Ui::TVartekEditForm> ui;
};
