/*
 * Dialog over the controller directory table cdsVartek in TAppData, shown in a grid through
 * TVartekModel. Add and the network search append rows through AppendEntry, each with the next
 * free identifier. Edit writes its row back after finding it again by identifier, and Delete
 * removes the current row after a Yes. Each action runs its dialog through TModal::Exec or
 * TMessageBox, so tests can answer it, and refreshes the buttons afterwards. The "choose" button
 * copies the current record into VartekRec and accepts, while Close rejects and leaves VartekRec
 * as it was.
 */
#include "Fcomm.h"

#include "ui_Fcomm.h"

#include "Fvartekedit.h"
#include "Fvarteksearch.h"
#include "Udirectorygrid.h"
#include "Ugridmodels.h"
#include "Umessagebox.h"

#include <QCoreApplication>
#include <QShowEvent>

#include <limits>

namespace {

// Connection type code written to CON_TYPE; the editor reads 2 as Ethernet and 1 as serial.
constexpr int kEthernet = 2;
// Proposed for new entries; it lies inside the editor's Ethernet port range of 1000 to 65535.
constexpr int kDefaultPort = 2048;

QString EntryName(int id)
{
    // For example, identifier 3 gives the translated prefix followed by "3".
    return QCoreApplication::translate("Fcomm", "Контроллер ") + QString::number(id);
}

}  // namespace

TCommForm::TCommForm(TAppData& data, QWidget* parent)
    : QDialog(parent), FData(data), ui(std::make_unique<Ui::TCommForm>())
{
    ui->setupUi(this);
    FModel = std::make_unique<TVartekModel>(FData);
    BindDirectoryGrid(ui->dbgVartek, FModel.get(), FData.cdsVartek, true);
    connect(ui->butAdd, &QPushButton::clicked, this, &TCommForm::butAddClick);
    connect(ui->butEdit, &QPushButton::clicked, this, &TCommForm::butEditClick);
    connect(ui->butDelete, &QPushButton::clicked, this, &TCommForm::butDeleteClick);
    connect(ui->butSearch, &QPushButton::clicked, this, &TCommForm::butSearchClick);
    connect(ui->butConnect, &QPushButton::clicked, this, &TCommForm::butConnectClick);
    connect(ui->butClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->dbgVartek, &QAbstractItemView::doubleClicked, this, &TCommForm::dbgVartekDblClick);
    UpdateButtons();
}

TCommForm::~TCommForm()
{
    // Members are destroyed in reverse order, so FModel goes before ui. Detaching the view first
    // keeps the grid from holding a destroyed model.
    ui->dbgVartek->setModel(nullptr);
}

void TCommForm::showEvent(QShowEvent* event)
{
    // Refreshed on every show, since the directory can change between uses of the form.
    UpdateButtons();
    QDialog::showEvent(event);
}

void TCommForm::UpdateButtons()
{
    const bool any = !FData.cdsVartek.IsEmpty();
    ui->butEdit->setEnabled(any);
    ui->butDelete->setEnabled(any);
    ui->butConnect->setEnabled(any);
}

int TCommForm::NextVartekId() const
{
    // Identifiers at or below 0 never raise the result, and gaps are not reused. For example,
    // identifiers 1, 4 and 2 give 5.
    int top = 0;
    const TVartekTable& t = FData.cdsVartek;
    for (int i = 0; i < t.RecordCount(); ++i)
        top = std::max(top, int(t.At(i).VARTEK_ID));
    return top + 1;
}

void TCommForm::Error(const QString& text)
{
    TMessageBox::Critical(this, windowTitle(), text);
}

bool TCommForm::AppendEntry(const QString& name, int conType, const QString& addr, int port, const QString& authCode)
{
    // The identifier is computed again here, so it reflects the table as it is when the row is
    // added.
    const int id = NextVartekId();
    TVartekRow row;
    row.VARTEK_ID = static_cast<int16_t>(id);
    row.NAME = name;
    row.CON_TYPE = static_cast<int16_t>(conType);
    row.ADDR = addr;
    row.PORT = port;
    row.AUTH_CODE = authCode;
    // An identifier past the field's range would wrap onto a negative one.
    if (id > std::numeric_limits<int16_t>::max() || !FData.cdsVartek.Append(row)) {
        Error(tr("Не могу добавить параметры контроллера!"));
        return false;
    }
    return true;
}

void TCommForm::butAddClick()
{
    TVartekEditForm editor(this);
    editor.setWindowTitle(tr("Добавление"));
    // Used only for the proposed name; AppendEntry picks the identifier again once the editor has
    // closed.
    const int id = NextVartekId();
    editor.VartekName = EntryName(id);
    editor.ConType = kEthernet;
    editor.Addr.clear();
    editor.Port = kDefaultPort;
    editor.AuthCode = FData.ManualEntryAuthCode();
    if (TModal::Exec(&editor) == QDialog::Accepted)
        AppendEntry(editor.VartekName, editor.ConType, editor.Addr, editor.Port, editor.AuthCode);
    UpdateButtons();
}

void TCommForm::butEditClick()
{
    TVartekTable& t = FData.cdsVartek;
    if (t.CurrentIndex() < 0)
        return;
    // A copy, not a reference, so the original values and the identifier survive changes to the
    // table while the editor is open.
    const TVartekRow current = t.Current();
    TVartekEditForm editor(this);
    editor.setWindowTitle(tr("Редактирование"));
    editor.VartekName = current.NAME;
    editor.ConType = current.CON_TYPE;
    editor.Addr = current.ADDR;
    editor.Port = current.PORT;
    editor.AuthCode = current.AUTH_CODE;
    if (TModal::Exec(&editor) == QDialog::Accepted) {
        // Starting from the copy keeps VARTEK_ID and any fields the editor does not show.
        TVartekRow row = current;
        row.NAME = editor.VartekName;
        row.CON_TYPE = static_cast<int16_t>(editor.ConType);
        row.ADDR = editor.Addr;
        row.PORT = editor.Port;
        row.AUTH_CODE = editor.AuthCode;
        // The row may have moved while the editor was open: find it by id.
        int at = t.FindKey(current.VARTEK_ID);
        // A row that is gone, or a refused write, gives the same error, and nothing is changed.
        if (at < 0 || !t.PostAt(at, row))
            Error(tr("Не могу сохранить параметры контроллера!"));
    }
    UpdateButtons();
}

void TCommForm::butDeleteClick()
{
    TVartekTable& t = FData.cdsVartek;
    if (t.CurrentIndex() < 0)
        return;
    const QString question = tr("Удалить параметры контроллера '") + t.Current().NAME + QStringLiteral("'?");
    if (TMessageBox::Question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
        // Deletes the current row, the one named in the question.
        if (!t.Delete())
            Error(tr("Не могу удалить параметры контроллера!"));
    }
    UpdateButtons();
}

void TCommForm::AddFound(const TVartekFoundRow& found)
{
    // Each found controller becomes an Ethernet entry with its own address and port, under a
    // default name, with the authorization code TAppData gives for search entries.
    AppendEntry(EntryName(NextVartekId()), kEthernet, found.IpAddr, found.IpPort, FData.SearchEntryAuthCode());
}

void TCommForm::butSearchClick()
{
    {
        // The inner block destroys the search form, whose destructor stops the search, before the
        // buttons are refreshed.
        TVartekSearchForm search(FData, this);
        if (TModal::Exec(&search) == QDialog::Accepted) {
            TVartekFoundTable& found = search.Found();
            QList<int> rows = search.SelectedRows();
            // With nothing selected, the found list's current row is taken instead.
            if (rows.isEmpty() && found.CurrentIndex() >= 0)
                rows << found.CurrentIndex();
            for (int r : rows) {
                // Rows that cannot be reached are skipped. The rest are appended in row order,
                // each with a fresh identifier; two rows added to an empty directory get 1 and 2.
                if (!found.MoveTo(r))
                    continue;
                AddFound(found.Current());
            }
        }
    }
    UpdateButtons();
}

void TCommForm::butConnectClick()
{
    if (FData.cdsVartek.CurrentIndex() < 0)
        return;
    // The dialog stays open when nothing is current; otherwise it records the choice before
    // accept.
    VartekRec = FData.VartekRec();
    accept();
}

void TCommForm::dbgVartekDblClick()
{
    // A double-click edits only when there is an entry, the same rule that enables the button.
    if (ui->butEdit->isEnabled())
        butEditClick();
}
