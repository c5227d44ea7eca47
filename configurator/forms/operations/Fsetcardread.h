// Which reader to switch to card reading.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class SetCardReadForm;
}

class TSetCardReadForm : public QDialog {
    Q_OBJECT
public:
    explicit TSetCardReadForm(QWidget* parent = nullptr);
    ~TSetCardReadForm() override;

    // The chosen reader, 0..3.
    int Reader() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::SetCardReadForm> ui;
};
