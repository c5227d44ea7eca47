// The controller directory and the choice of the controller every controller
// operation talks to: add, change, delete, add from the network search, and
// "Выбрать", which leaves the chosen entry in VartekRec.
#pragma once

#include "Dmappdata.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TCommForm;
}
class TVartekModel;
class TVartekEditForm;
struct TVartekFoundRow;

class TCommForm : public QDialog {
    Q_OBJECT
public:
    explicit TCommForm(TAppData& data, QWidget* parent = nullptr);
    ~TCommForm() override;

    // The last choice; kept between uses, overwritten by every choice.
    TVartekRec VartekRec;

    // Largest identifier in the directory plus one (1 when it is empty).
    int NextVartekId() const;
    // "Изменить", "Удалить", "Выбрать" need at least one entry.
    void UpdateButtons();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void butAddClick();
    void butEditClick();
    void butDeleteClick();
    void butSearchClick();
    void butConnectClick();
    void dbgVartekDblClick();
    // Appends one entry with the next identifier; false (with the message)
    // when the directory refuses it.
    bool AppendEntry(const QString& name, int conType, const QString& addr, int port, const QString& authCode);
    void AddFound(const TVartekFoundRow& found);
    void Error(const QString& text);

    TAppData& FData;
    std::unique_ptr<Ui::TCommForm> ui;
    std::unique_ptr<TVartekModel> FModel;
};
