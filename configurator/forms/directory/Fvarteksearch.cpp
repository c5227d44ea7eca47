/*
 * Dialog that runs a network search while it is shown and lists the controllers that answer in the
 * local table FFound, one row per MAC. showEvent starts TVartekSearchThread once, and its OnFound
 * callback passes each answer to VartekFound, which filters it and appends it. Each insert, the
 * start and any stop refresh the status line through FShowStatus. Hiding by the program, or
 * destruction, stops the search. After Accepted, the caller reads Found and SelectedRows.
 */
#include "Fvarteksearch.h"

#include "ui_Fvarteksearch.h"

#include "Udirectorygrid.h"
#include "Ugridmodels.h"
#include "Umessagebox.h"
#include "Uvarteksearchthread.h"

#include <QCoreApplication>
#include <QHideEvent>
#include <QShowEvent>

#include <algorithm>

namespace {

TVartekFoundTable::TDef FoundDef()
{
    TVartekFoundTable::TDef d;
    d.IndexName = QStringLiteral("PK_MAC");
    // Shown in the order of the MAC text; uniqueness is checked on arrival.
    d.Less = [](const TVartekFoundRow& a, const TVartekFoundRow& b) { return a.MacAddr < b.MacAddr; };
    d.CalcFields = [](TVartekFoundRow& r) { r.VartekTypeName = TVartekSearchForm::VartekTypeName(r.VartekType); };
    d.Normalize = [](TVartekFoundRow& r) {
        r.MacAddr.truncate(20);
        r.IpAddr.truncate(20);
    };
    return d;
}

const Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;

}  // namespace

TVartekSearchForm::TVartekSearchForm(TAppData& data, QWidget* parent)
    : QDialog(parent), FData(data), ui(std::make_unique<Ui::TVartekSearchForm>()),
      FFound(QStringLiteral("cdsFound"), FoundDef())
{
    ui->setupUi(this);
    FModel = std::make_unique<TTableModel<TVartekFoundRow>>(
        FFound,
        std::vector<TGridColumn<TVartekFoundRow>>{
            {QStringLiteral("MacAddr"), QCoreApplication::translate("Fvarteksearch", "MAC-адрес"), 175, kLeft,
             [](const TVartekFoundRow& r) { return QVariant(r.MacAddr); }},
            {QStringLiteral("IpAddr"), QCoreApplication::translate("Fvarteksearch", "IP-адрес"), 110, kLeft,
             [](const TVartekFoundRow& r) { return QVariant(r.IpAddr); }},
            {QStringLiteral("IpPort"), QCoreApplication::translate("Fvarteksearch", "Порт"), 0, kLeft,
             [](const TVartekFoundRow& r) { return QVariant(r.IpPort); }},
            {QStringLiteral("VartekTypeName"), QCoreApplication::translate("Fvarteksearch", "Тип контроллера"), 0,
             kLeft, [](const TVartekFoundRow& r) { return QVariant(r.VartekTypeName); }},
        },
        TTableModel<TVartekFoundRow>::TStyle{});
    BindDirectoryGrid(ui->dbgVartek, FModel.get(), FFound);
    // The operator sees that the search runs, where it asks and what it found.
    const auto status = [this] {
        ui->lblSearch->setText(
            QCoreApplication::translate("Fvarteksearch", "%1 Адрес %2, порт %3. Найдено контроллеров: %4")
                .arg(FThread && !FStopping ? QCoreApplication::translate("Fvarteksearch", "Идет поиск контроллеров...")
                                           : QCoreApplication::translate("Fvarteksearch", "Поиск остановлен."))
                .arg(FData.SearchAddress())
                .arg(FData.SearchPort())
                .arg(FFound.RecordCount()));
        ui->pbSearch->setVisible(FThread && !FStopping);
    };
    // Stored so that showEvent and StopSearch can refresh the same status.
    FShowStatus = status;
    connect(&FFound, &TDataTable::inserted, this, status);
    connect(ui->butAddSelected, &QPushButton::clicked, this, &TVartekSearchForm::butAddSelectedClick);
    connect(ui->butClose, &QPushButton::clicked, this, &QDialog::reject);
}

TVartekSearchForm::~TVartekSearchForm()
{
    // StopSearch runs while the thread object still exists, since FThread is destroyed only after
    // this body.
    StopSearch();
    // The view lets go of the model before the model and the table go.
    ui->dbgVartek->setModel(nullptr);
}

QString TVartekSearchForm::VartekTypeName(int type)
{
    // Codes 1 to 3 have names; any other code gives an empty string.
    switch (type) {
    case 1: return QStringLiteral("MORVEL");
    case 2: return QStringLiteral("MORVEL Easy");
    case 3: return QStringLiteral("VARTEK Easy");
    default: return QString();
    }
}

void TVartekSearchForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Started once per form. Once a search has stopped, FStopping stays true, so showing the form
    // again neither restarts it nor lists new answers.
    if (FThread)
        return;
    FThread = std::make_unique<TVartekSearchThread>();
    FThread->SetBroadcastAddress(FData.SearchAddress());
    FThread->SetRemotePort(FData.SearchPort());
    FThread->SetLogDir(FData.SideDir());
    FThread->OnFound = [this](QObject* sender, const QString& mac, const QString& ip, int port, int type) {
        VartekFound(sender, mac, ip, port, type);
    };
    FThread->start();
    FShowStatus();
}

void TVartekSearchForm::hideEvent(QHideEvent* event)
{
    // A minimised window goes on searching; a closed one stops.
    if (!event->spontaneous())
        StopSearch();
    QDialog::hideEvent(event);
}

void TVartekSearchForm::StopSearch()
{
    // An answer handed over while the search ends is not listed: the caller
    // reads the list and its current row as the operator left them.
    FStopping = true;
    if (FThread)
        FThread->Stop();
    if (FShowStatus)
        FShowStatus();
}

void TVartekSearchForm::VartekFound(QObject*, const QString& MacAddr, const QString& IpAddr, int IpPort, int VartekType)
{
    // Only answers of type VartekEasyType are listed.
    if (VartekType != VartekEasyType || FStopping)
        return;
    // The first answer of a MAC stays, even if its address changes later.
    if (FFound.IndexOf([&](const TVartekFoundRow& r) { return r.MacAddr == MacAddr; }) >= 0)
        return;
    TVartekFoundRow row;
    row.MacAddr = MacAddr;
    row.IpAddr = IpAddr;
    row.IpPort = IpPort;
    row.VartekType = VartekType;
    FFound.Append(row);
}

QList<int> TVartekSearchForm::SelectedRows() const
{
    QList<int> rows;
    // Without a selection model, no rows count as selected.
    if (!ui->dbgVartek->selectionModel())
        return rows;
    // Only rows selected in full are returned, in ascending order, so the caller adds them in grid
    // order.
    for (const QModelIndex& i : ui->dbgVartek->selectionModel()->selectedRows())
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TVartekSearchForm::butAddSelectedClick()
{
    // An empty list keeps the dialog open. A non-empty list accepts even with nothing selected,
    // and the caller then falls back to the current row.
    if (FFound.IsEmpty()) {
        TMessageBox::Critical(this, windowTitle(), tr("Не выбрано ни одного контроллера!"));
        return;
    }
    accept();
}
