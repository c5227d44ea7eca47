// The network search dialog: runs the search thread while it is shown and
// lists every VARTEK Easy controller that answers, once per MAC address.
#pragma once

#include "Dmappdata.h"
#include "Udatatable.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class TVartekSearchForm;
}
class TVartekSearchThread;
template <class Row>
class TTableModel;

// A controller found by the search.
struct TVartekFoundRow {
    QString MacAddr;
    QString IpAddr;
    int IpPort = 0;  // a UDP port: the full 16 bits, unsigned
    int VartekType = 0;
    QString VartekTypeName;
};

using TVartekFoundTable = TRowTable<TVartekFoundRow>;

class TVartekSearchForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int VartekEasyType = 3;

    // The search goes to the data module's search address and port and logs
    // into vartek.log of its side-file folder.
    explicit TVartekSearchForm(TAppData& data, QWidget* parent = nullptr);
    ~TVartekSearchForm() override;

    // What the caller reads after an ok result.
    TVartekFoundTable& Found() { return FFound; }
    // Rows selected in the grid, in table order.
    QList<int> SelectedRows() const;

    // Handler of the thread's OnFound (main thread).
    void VartekFound(QObject* Sender, const QString& MacAddr, const QString& IpAddr, int IpPort, int VartekType);
    static QString VartekTypeName(int type);

    // Null before the dialog is first shown.
    TVartekSearchThread* SearchThread() const { return FThread.get(); }
    // Ends the search (waits for the thread); also done on close.
    void StopSearch();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void butAddSelectedClick();

    TAppData& FData;
    std::unique_ptr<Ui::TVartekSearchForm> ui;
    TVartekFoundTable FFound;
    std::unique_ptr<TTableModel<TVartekFoundRow>> FModel;
    std::unique_ptr<TVartekSearchThread> FThread;
    bool FStopping = false;
    std::function<void()> FShowStatus;
};
