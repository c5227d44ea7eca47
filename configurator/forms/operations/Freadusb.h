// Enrolment of cards typed by a desktop USB reader (a keyboard to us).
#pragma once

#include "Dmappdata.h"

#include <QDialog>
#include <QTimer>

#include <memory>

namespace Ui {
class ReadUSBForm;
}

class TReadUSBForm : public QDialog {
    Q_OBJECT
public:
    explicit TReadUSBForm(TAppData& data, QWidget* parent = nullptr);
    ~TReadUSBForm() override;

    TCardOptions& Options() { return FOptions; }
    // The prompt timer (3 s, one-shot); tests fire it by hand.
    QTimer& PromptTimer() { return FTimer2; }
    void PromptTimeout();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CardEntered();
    void EditOptions();
    void SetInfo(const QString& text);

    std::unique_ptr<Ui::ReadUSBForm> ui;
    TAppData& FData;
    TCardOptions FOptions;
    QTimer FTimer2;
};
