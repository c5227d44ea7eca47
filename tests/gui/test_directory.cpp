// The controller directory: button states, new-entry defaults, identifiers,
// the entry editor's checks, change, delete, choose, and the network search
// against the simulator on loopback.
#include "GuiTestBase.h"
#include "OpsHarness.h"
#include "SearchHarness.h"

#include "Fcomm.h"
#include "Fvarteksearch.h"
#include "Uvarteksearchthread.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableView>

namespace {

// These texts are compared whole against the last message box, so any change to the editor's
// wording must be made here as well.
const QString kAddrMsg = "Неверно указан адрес контроллера!\nАдрес должен быть в диапазоне от 0 до 32.";
const QString kComMsg =
    "Неверно указан номер коммуникационного порта!\nНомер порта должен быть в диапазоне от 1 до 16.";
const QString kIpMsg = "Неверно указан IP-адрес контроллера!";
const QString kNetPortMsg =
    "Неверно указан номер сетевого порта!\nНомер порта должен быть в диапазоне от 1000 до 65535.";
const QString kCodeMsg = "Код авторизации и подтверждение не совпадают!";

// What one press of "Принять" in the entry editor came to.
struct TEditorOutcome {
    // True only when the editor's result was QDialog::Accepted right after the single press of
    // "Принять".
    bool Accepted = false;
    // Text of a message box raised by that press, or empty if the box history did not grow during
    // it.
    QString Message;
    // Object name of the widget holding focus after the press, which shows the field a refusal
    // sent the operator back to.
    QString Focus;
    // Window title of the editor, which tells the add editor ("Добавление") from the change editor
    // ("Редактирование").
    QString Caption;
};

// Each test gets fresh data from MakeData and a shown TCommForm built on it. No test shares state
// with another.
class Directory : public GuiTestBase {
protected:
    void SetUp() override
    {
        GuiTestBase::SetUp();
        Data = MakeData();
        Form = std::make_unique<TCommForm>(*Data);
        Form->show();
    }

    // The form was constructed from *Data, so it is released before the data and both before the
    // base teardown.
    void TearDown() override
    {
        Form.reset();
        Data.reset();
        GuiTestBase::TearDown();
    }

    void AddRow(int id, const QString& name, int conType = 2, const QString& addr = "127.0.0.1", int port = 2048,
                const QString& code = "1111")
    {
        TVartekRow r;
        r.VARTEK_ID = static_cast<int16_t>(id);
        r.NAME = name;
        r.CON_TYPE = static_cast<int16_t>(conType);
        r.ADDR = addr;
        r.PORT = port;
        r.AUTH_CODE = code;
        // A failed ASSERT here only returns from this helper; the calling test keeps running.
        ASSERT_TRUE(Data->cdsVartek.Append(r));
        // The row goes straight into the dataset and bypasses the form, so the button states are
        // refreshed by hand.
        Form->UpdateButtons();
    }

    QPushButton* Button(const char* name) { return Find<QPushButton>(Form.get(), name); }

    // Presses `button` of the directory; the editor it opens gets `fill`
    // and then one press of "Принять".
    TEditorOutcome RunEditor(const char* button, const std::function<void(QDialog*)>& fill)
    {
        TEditorOutcome out;
        // The handler fills `out` by reference, so it must run during the click below, before
        // `out` is returned.
        TModal::SetNextHandler([&](QDialog* d) {
            EXPECT_EQ(d->objectName(), "VartekEditForm");
            out.Caption = d->windowTitle();
            fill(d);
            // Counting the history first means only a box raised by this press is recorded.
            // Without it, a box from an earlier step would be taken as this press's outcome.
            size_t before = TMessageBox::History().size();
            Find<QPushButton>(d, "butOk")->click();
            out.Accepted = d->result() == QDialog::Accepted;
            if (TMessageBox::History().size() > before)
                out.Message = TMessageBox::Last().Text;
            // No widget may have focus, so the name is read only when there is one.
            if (d->focusWidget())
                out.Focus = d->focusWidget()->objectName();
            // The dialog's own result becomes the outcome of the modal call that opened it.
            return d->result();
        });
        Button(button)->click();
        return out;
    }

    static void Set(QDialog* d, const char* name, const QString& text) { Find<QLineEdit>(d, name)->setText(text); }

    std::unique_ptr<TAppData> Data;
    std::unique_ptr<TCommForm> Form;
};

TEST_F(Directory, EmptyDirectoryDisablesChoiceAndProposesTheFirstEntry)
{
    EXPECT_TRUE(Button("butAdd")->isEnabled());
    EXPECT_TRUE(Button("butSearch")->isEnabled());
    EXPECT_FALSE(Button("butEdit")->isEnabled());
    EXPECT_FALSE(Button("butDelete")->isEnabled());
    EXPECT_FALSE(Button("butConnect")->isEnabled());

    QStringList shown;
    // -2 differs from every combo index including -1 (nothing chosen), so a fill that never ran
    // shows up as a mismatch.
    int conIndex = -2;
    TEditorOutcome o = RunEditor("butAdd", [&](QDialog* d) {
        for (const char* n : {"edName", "edAddr", "edPort", "edAuthCode", "edAuthCode2"})
            shown << Find<QLineEdit>(d, n)->text();
        conIndex = Find<QComboBox>(d, "cbConType")->currentIndex();
        EXPECT_EQ(Find<QLineEdit>(d, "edAuthCode")->echoMode(), QLineEdit::Password);
        EXPECT_EQ(Find<QLineEdit>(d, "edAuthCode2")->maxLength(), 8);
        // The code is masked with asterisks, whatever the style's bullet.
        for (const char* n : {"edAuthCode", "edAuthCode2"}) {
            QLineEdit* e = Find<QLineEdit>(d, n);
            // The style hint is read per widget, so a style that draws another bullet would fail
            // here even when echoMode is Password.
            EXPECT_EQ(e->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, e), int('*')) << n;
        }
        // Only the address is set, because the proposed address is empty and an empty Ethernet
        // address is refused with kIpMsg.
        Set(d, "edAddr", "192.168.1.10");
    });
    EXPECT_EQ(o.Caption, "Добавление");
    EXPECT_EQ(shown,
              QStringList({"Контроллер 1", "", "2048", Data->ManualEntryAuthCode(), Data->ManualEntryAuthCode()}));
    EXPECT_EQ(Data->ManualEntryAuthCode().size(), 4);
    // Index 1 is the proposed connection type. It is stored below as CON_TYPE 2, the index plus
    // one.
    EXPECT_EQ(conIndex, 1);
    ASSERT_TRUE(o.Accepted) << o.Message.toStdString();

    ASSERT_EQ(Data->cdsVartek.RecordCount(), 1);
    const TVartekRow& r = Data->cdsVartek.At(0);
    EXPECT_EQ(r.VARTEK_ID, 1);
    EXPECT_EQ(r.NAME, "Контроллер 1");
    EXPECT_EQ(r.CON_TYPE, 2);
    EXPECT_EQ(r.ADDR, "192.168.1.10");
    EXPECT_EQ(r.PORT, 2048);
    EXPECT_EQ(r.AUTH_CODE, Data->ManualEntryAuthCode());
    EXPECT_TRUE(Button("butEdit")->isEnabled());
    EXPECT_TRUE(Button("butDelete")->isEnabled());
    EXPECT_TRUE(Button("butConnect")->isEnabled());
}

// Identifiers 1, 7 and 2 give a largest of 7, so the first add gets 8 and the next proposal is 9.
// Once 8 is deleted the largest is 7 again and 8 is handed out anew.
TEST_F(Directory, NewIdentifierIsTheLargestPlusOneAndIsReusedAfterDeletingIt)
{
    AddRow(1, "A");
    AddRow(7, "B");
    AddRow(2, "C");
    auto addOne = [&] {
        TEditorOutcome o = RunEditor("butAdd", [&](QDialog* d) { Set(d, "edAddr", "10.0.0.8"); });
        ASSERT_TRUE(o.Accepted);
    };
    addOne();
    EXPECT_EQ(Form->NextVartekId(), 9);
    int at = Data->cdsVartek.FindKey(8);
    ASSERT_GE(at, 0);
    EXPECT_EQ(Data->cdsVartek.At(at).NAME, "Контроллер 8");

    // "No" keeps the entry; "Yes" deletes it and nothing is renumbered.
    Data->cdsVartek.MoveTo(at);
    // The delete question is answered "No", so the entry count must stay at 4.
    TMessageBox::SetNextAnswer(QMessageBox::No);
    Button("butDelete")->click();
    EXPECT_EQ(Data->cdsVartek.RecordCount(), 4);
    EXPECT_EQ(TMessageBox::Last().Text, "Удалить параметры контроллера 'Контроллер 8'?");
    EXPECT_EQ(TMessageBox::Last().Icon, QMessageBox::Question);
    EXPECT_EQ(TMessageBox::Last().Caption, "Выбор контроллера");
    // The cursor is set on entry 8 again, because the delete acts on the current row.
    Data->cdsVartek.MoveTo(Data->cdsVartek.FindKey(8));
    TMessageBox::SetNextAnswer(QMessageBox::Yes);
    Button("butDelete")->click();
    EXPECT_EQ(Data->cdsVartek.RecordCount(), 3);
    EXPECT_LT(Data->cdsVartek.FindKey(8), 0);
    for (int id : {1, 2, 7})
        EXPECT_GE(Data->cdsVartek.FindKey(id), 0) << id;
    addOne();
    EXPECT_GE(Data->cdsVartek.FindKey(8), 0);

    // Deleting every entry disables the choice again.
    while (!Data->cdsVartek.IsEmpty()) {
        // Every question is answered "Yes", so the loop ends once the last row is gone.
        TMessageBox::SetNextAnswer(QMessageBox::Yes);
        Button("butDelete")->click();
    }
    EXPECT_FALSE(Button("butConnect")->isEnabled());
    // An empty directory proposes identifier 1.
    EXPECT_EQ(Form->NextVartekId(), 1);

    // No identifier past the field's range: the entry is refused, not wrapped.
    AddRow(32767, "Последний");
    // With 32767 as the largest identifier, one more would leave the int16_t field. The editor's
    // checks still pass, but the row is refused afterwards with a critical message.
    TEditorOutcome o = RunEditor("butAdd", [&](QDialog* d) { Set(d, "edAddr", "10.0.0.9"); });
    // Accepted here means the editor closed; the refusal comes afterwards from the directory.
    EXPECT_TRUE(o.Accepted);
    EXPECT_EQ(TMessageBox::Last().Text, "Не могу добавить параметры контроллера!");
    EXPECT_EQ(TMessageBox::Last().Caption, "Выбор контроллера");
    EXPECT_EQ(TMessageBox::Last().Icon, QMessageBox::Critical);
    EXPECT_EQ(Data->cdsVartek.RecordCount(), 1);
}

TEST_F(Directory, EditorChecksRunInOrderAndStopAtTheFirstFailure)
{
    struct Case {
        int ConIndex;
        QString Addr, Port;
        // An empty Message means the case must be accepted and a row written.
        QString Message;  // empty: accepted
        QString Focus;
        // The name defaults to "X"; the name-check case overrides it with an empty string.
        QString Name = "X";
    };
    const std::vector<Case> cases = {
        // Serial: bus address 0..32, COM port 1..16.
        {0, "33", "1", kAddrMsg, "edAddr"},
        {0, "-1", "1", kAddrMsg, "edAddr"},
        {0, "abc", "1", kAddrMsg, "edAddr"},
        {0, "0", "0", kComMsg, "edPort"},
        {0, "0", "17", kComMsg, "edPort"},
        {0, "0", "x", kComMsg, "edPort"},
        {0, "0", "1", "", ""},
        {0, "32", "16", "", ""},
        // Ethernet: a real unicast address, port 1000..65535.
        {1, "0.0.0.0", "2048", kIpMsg, "edAddr"},
        {1, "255.255.255.255", "2048", kIpMsg, "edAddr"},
        {1, "192.168.1", "2048", kIpMsg, "edAddr"},
        {1, "192.168.1.256", "2048", kIpMsg, "edAddr"},
        {1, "", "2048", kIpMsg, "edAddr"},
        {1, "192.168.1.10", "999", kNetPortMsg, "edPort"},
        {1, "192.168.1.10", "65536", kNetPortMsg, "edPort"},
        {1, "192.168.1.10", "1000", "", ""},
        {1, "192.168.1.10", "65535", "", ""},
        // Serial checks do not apply to Ethernet and the other way round.
        {1, "192.168.1.10", "5000", "", ""},
        {0, "5", "5000", kComMsg, "edPort"},
        // The name comes first, then the connection type.
        {1, "0.0.0.0", "1", "Не указано наименование контроллера!", "edName", ""},
        {-1, "0.0.0.0", "1", "Не указан тип подключения!", "cbConType"},
    };
    // Every case presses "butAdd", so each accepted case adds one row and the count must track it.
    int added = 0;
    for (const Case& c : cases) {
        TEditorOutcome o = RunEditor("butAdd", [&](QDialog* d) {
            Set(d, "edName", c.Name);
            Find<QComboBox>(d, "cbConType")->setCurrentIndex(c.ConIndex);
            Set(d, "edAddr", c.Addr);
            Set(d, "edPort", c.Port);
        });
        // Address and port label each failure, since one loop runs every case.
        const std::string what = (c.Addr + " / " + c.Port).toStdString();
        EXPECT_EQ(o.Accepted, c.Message.isEmpty()) << what;
        EXPECT_EQ(o.Message, c.Message) << what;
        if (!c.Message.isEmpty()) {
            EXPECT_EQ(o.Focus, c.Focus) << what;
            EXPECT_EQ(TMessageBox::Last().Icon, QMessageBox::Critical);
            EXPECT_EQ(TMessageBox::Last().Caption, "Добавление");
        } else {
            ++added;
            const TVartekRow& r = Data->cdsVartek.Current();
            // The stored connection type is the combo index plus one: index 0 becomes 1 and index
            // 1 becomes 2.
            EXPECT_EQ(r.CON_TYPE, c.ConIndex + 1) << what;
            EXPECT_EQ(r.ADDR, c.Addr) << what;
            EXPECT_EQ(QString::number(r.PORT), c.Port) << what;
        }
        // A refused entry writes nothing.
        EXPECT_EQ(Data->cdsVartek.RecordCount(), added) << what;
    }
}

// Shows that the address is kept without normalising and that a code change needs its
// confirmation.
TEST_F(Directory, AddressIsStoredAsTypedAndTheCodeNeedsItsConfirmation)
{
    // Changing the code without retyping the confirmation is refused.
    TEditorOutcome o = RunEditor("butAdd", [&](QDialog* d) {
        Set(d, "edAddr", "192.168.001.010");
        Set(d, "edAuthCode", "87654321");
    });
    // Only edAuthCode was changed and edAuthCode2 still holds the proposed code, so the two differ
    // and the entry is refused.
    EXPECT_FALSE(o.Accepted);
    EXPECT_EQ(o.Message, kCodeMsg);
    EXPECT_EQ(o.Focus, "edAuthCode");
    EXPECT_TRUE(Data->cdsVartek.IsEmpty());

    o = RunEditor("butAdd", [&](QDialog* d) {
        Set(d, "edAddr", "192.168.001.010");
        Set(d, "edAuthCode", "87654321");
        Set(d, "edAuthCode2", "87654321");
    });
    ASSERT_TRUE(o.Accepted);
    EXPECT_EQ(Data->cdsVartek.Current().ADDR, "192.168.001.010");
    EXPECT_EQ(Data->cdsVartek.Current().AUTH_CODE, "87654321");

    // An empty code is a code too.
    o = RunEditor("butAdd", [&](QDialog* d) {
        Set(d, "edAddr", "10.1.1.1");
        // Both code fields empty match each other, so the entry is accepted with an empty
        // AUTH_CODE.
        Set(d, "edAuthCode", "");
        Set(d, "edAuthCode2", "");
    });
    ASSERT_TRUE(o.Accepted);
    EXPECT_EQ(Data->cdsVartek.Current().AUTH_CODE, "");
}

TEST_F(Directory, ChangeKeepsTheIdentifierAndAnUnchangedCodePasses)
{
    // Type 1 is the serial entry, so the editor must open with combo index 0 and bus address "5".
    AddRow(3, "Склад", 1, "5", 2, "5555");
    AddRow(4, "Офис");
    Data->cdsVartek.MoveTo(Data->cdsVartek.FindKey(3));
    QStringList shown;
    TEditorOutcome o = RunEditor("butEdit", [&](QDialog* d) {
        for (const char* n : {"edName", "edAddr", "edPort", "edAuthCode", "edAuthCode2"})
            shown << Find<QLineEdit>(d, n)->text();
        EXPECT_EQ(Find<QComboBox>(d, "cbConType")->currentIndex(), 0);
        Set(d, "edName", "Ворота");
        Set(d, "edAddr", "7");
    });
    EXPECT_EQ(o.Caption, "Редактирование");
    // The fields show the stored values, with the code repeated in the confirmation field, so an
    // unchanged code passes the match check.
    EXPECT_EQ(shown, QStringList({"Склад", "5", "2", "5555", "5555"}));
    ASSERT_TRUE(o.Accepted) << o.Message.toStdString();
    int at = Data->cdsVartek.FindKey(3);
    ASSERT_GE(at, 0);
    const TVartekRow& r = Data->cdsVartek.At(at);
    EXPECT_EQ(r.NAME, "Ворота");
    EXPECT_EQ(r.ADDR, "7");
    EXPECT_EQ(r.AUTH_CODE, "5555");
    EXPECT_EQ(Data->cdsVartek.RecordCount(), 2);
    // Rows are shown by name: "Ворота" moved before "Офис".
    EXPECT_EQ(Data->cdsVartek.At(0).VARTEK_ID, 3);

    // A cancelled editor changes nothing; a double-click opens it too.
    TModal::SetNextHandler([](QDialog* d) {
        // The name is altered and then cancelled, so the unchanged name below proves nothing was
        // written.
        Find<QLineEdit>(d, "edName")->setText("никогда");
        Find<QPushButton>(d, "butCancel")->click();
        return d->result();
    });
    auto* grid = Find<QTableView>(Form.get(), "dbgVartek");
    // Emitting the grid's doubleClicked signal takes the same path as a real double-click on the
    // first row.
    emit grid->doubleClicked(grid->model()->index(0, 0));
    // Two opens in total: the editor from RunEditor and the one from the double-click.
    EXPECT_EQ(TModal::Opened().size(), 2);
    EXPECT_EQ(Data->cdsVartek.At(0).NAME, "Ворота");
}

// An entry that went away while its editor or the delete question was up:
// nothing is written and the operator is told.
TEST_F(Directory, ChangingOrDeletingAnEntryThatWentAwayIsReported)
{
    AddRow(3, "Склад");
    AddRow(4, "Офис");
    Data->cdsVartek.MoveTo(Data->cdsVartek.FindKey(3));
    TEditorOutcome o = RunEditor("butEdit", [&](QDialog* d) {
        Set(d, "edName", "Ворота");
        // The entry being edited is deleted while the editor is still open, so on "Принять" the
        // row to write no longer exists.
        Data->cdsVartek.DeleteAt(Data->cdsVartek.FindKey(3));
    });
    // The editor still closes as accepted; the failure is reported afterwards in its own box.
    EXPECT_TRUE(o.Accepted);
    EXPECT_EQ(TMessageBox::Last().Text, "Не могу сохранить параметры контроллера!");
    EXPECT_EQ(TMessageBox::Last().Caption, "Выбор контроллера");
    EXPECT_EQ(TMessageBox::Last().Icon, QMessageBox::Critical);
    // Only "Офис" remains, so the edit did not recreate the deleted entry.
    ASSERT_EQ(Data->cdsVartek.RecordCount(), 1);
    EXPECT_EQ(Data->cdsVartek.At(0).NAME, "Офис");

    TMessageBox::SetNextAnswer(QMessageBox::Yes);
    // The dataset is cleared while the delete question is on screen, so the "Yes" finds nothing to
    // delete.
    TMessageBox::WhileNextShown([&] { Data->cdsVartek.Clear(); });
    Button("butDelete")->click();
    EXPECT_EQ(TMessageBox::Last().Text, "Не могу удалить параметры контроллера!");
    EXPECT_EQ(TMessageBox::Last().Caption, "Выбор контроллера");
    EXPECT_EQ(TMessageBox::Last().Icon, QMessageBox::Critical);
}

TEST_F(Directory, ChooseHandsTheCurrentRowOverAndClosesWithOk)
{
    AddRow(5, "Проходная", 2, "127.0.0.5", 4000, "2468");
    AddRow(6, "Гараж", 1, "3", 2, "");
    // The record is emptied first, so the values checked below can only come from "butConnect".
    Form->VartekRec = TVartekRec{};
    // The dataset position from FindKey is used as the view's row index.
    Find<QTableView>(Form.get(), "dbgVartek")->selectRow(Data->cdsVartek.FindKey(5));
    Button("butConnect")->click();
    EXPECT_EQ(Form->result(), QDialog::Accepted);
    EXPECT_EQ(Form->VartekRec, (TVartekRec{5, "Проходная", 2, "127.0.0.5", 4000, "2468"}));

    // "Закрыть" cancels and keeps the last choice.
    Form->show();
    Button("butClose")->click();
    EXPECT_EQ(Form->result(), QDialog::Rejected);
    // "Закрыть" rejects but leaves the record from the earlier choice in place.
    EXPECT_EQ(Form->VartekRec.Id, 5);
}

// ---- Network search ------------------------------------------------------------

class DirectorySearch : public Directory {
protected:
    // Points the network search at the harness address and the given port instead of the
    // configured ones.
    void Point(int port)
    {
        Data->SetSearchAddress(TSearchHarness::Ip);
        Data->SetSearchPort(port);
    }
};

TEST_F(DirectorySearch, OnlyVartekEasyIsListedAndEachMacOnce)
{
    TSearchHarness h;
    // Only the entries added with type 3 are expected in the list. MAC 03-0A is added twice, so
    // two rows are expected.
    h.Add("00-00-00-00-01-01", 1);
    h.Add("00-00-00-00-02-02", 2);
    TSimController* a1 = h.Add("00-00-00-00-03-0A", 3);
    // A second simulator answers with the same MAC from another UDP port; its answer must not add
    // a row.
    TSimController* a2 = h.Add("00-00-00-00-03-0A", 3);  // the same MAC from another port
    h.Add("00-00-00-00-03-0B", 3);
    ASSERT_TRUE(h.Start());
    Point(h.Port());

    TVartekSearchForm search(*Data);
    search.show();
    ASSERT_NE(search.SearchThread(), nullptr);
    TVartekSearchThread* t = search.SearchThread();
    // Five answers a cycle.
    ASSERT_TRUE(h.ServeUntil([&] { return t->Received() >= 5; }));
    // The predicate never holds, so the harness keeps serving for 200 ms and answers already
    // received can reach the form.
    h.ServeUntil([] { return false; }, 200);  // the last hand-overs
    ASSERT_EQ(search.Found().RecordCount(), 2);
    // Either duplicate may answer first, so the row's port may belong to a1 or a2.
    const int firstPort = search.Found().At(0).IpPort;
    EXPECT_TRUE(firstPort == h.server.UdpPort(a1) || firstPort == h.server.UdpPort(a2));

    // The next cycle answers again (about 3 s later): still one row per MAC.
    ASSERT_TRUE(h.ServeUntil([&] { return t->Received() >= 10; }, 8000));
    h.ServeUntil([] { return false; }, 200);
    EXPECT_GE(t->Broadcasts(), 2);
    ASSERT_EQ(search.Found().RecordCount(), 2);
    const TVartekFoundRow& a = search.Found().At(0);
    const TVartekFoundRow& b = search.Found().At(1);
    EXPECT_EQ(a.MacAddr, "00-00-00-00-03-0A");
    // The repeated MAC keeps the port from the first cycle rather than taking the later answer's
    // port.
    EXPECT_EQ(a.IpPort, firstPort);
    EXPECT_EQ(a.IpAddr, "127.0.0.1");
    EXPECT_EQ(a.VartekTypeName, "VARTEK Easy");
    EXPECT_EQ(b.MacAddr, "00-00-00-00-03-0B");
    // The status line counts what was found while the search runs.
    auto* status = Find<QLabel>(&search, "lblSearch");
    EXPECT_TRUE(status->text().startsWith("Идет поиск контроллеров...")) << status->text().toStdString();
    EXPECT_TRUE(status->text().endsWith("Найдено контроллеров: 2")) << status->text().toStdString();
    EXPECT_TRUE(status->text().contains(QStringLiteral("порт %1").arg(h.Port())));
    EXPECT_TRUE(Find<QProgressBar>(&search, "pbSearch")->isVisible());
    // Rejecting the dialog must stop the thread before it returns, as the next check requires.
    search.reject();
    EXPECT_TRUE(t->isFinished());
    EXPECT_TRUE(status->text().startsWith("Поиск остановлен.")) << status->text().toStdString();
    // isVisibleTo checks the bar against the dialog itself, independent of the dialog's own
    // visibility.
    EXPECT_FALSE(Find<QProgressBar>(&search, "pbSearch")->isVisibleTo(&search));
}

TEST_F(DirectorySearch, EmptyListRefusesToAddAndCloseEndsTheSearchPromptly)
{
    // Nobody listens on this port: the thread waits in its receive timeouts.
    Point(OpsFreeUdpPort());
    // Nothing answers on the chosen free port, so no rows ever appear.
    TVartekSearchForm search(*Data);
    search.show();
    TVartekSearchThread* t = search.SearchThread();
    ASSERT_NE(t, nullptr);
    TSearchHarness idle;
    // The idle harness only runs the event loop until the thread has sent at least one broadcast.
    ASSERT_TRUE(idle.ServeUntil([&] { return t->Broadcasts() >= 1; }));

    // With an empty list, "butAddSelected" raises a critical box and leaves the search open.
    Find<QPushButton>(&search, "butAddSelected")->click();
    EXPECT_TRUE(search.isVisible());
    EXPECT_EQ(TMessageBox::Last().Text, "Не выбрано ни одного контроллера!");
    EXPECT_EQ(TMessageBox::Last().Caption, "Поиск контроллеров");
    EXPECT_EQ(TMessageBox::Last().Icon, QMessageBox::Critical);

    QElapsedTimer clock;
    clock.start();
    Find<QPushButton>(&search, "butClose")->click();
    // Closing must take under a second even though the thread is waiting in a receive timeout.
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_TRUE(t->isFinished());
    EXPECT_EQ(search.result(), QDialog::Rejected);
    EXPECT_EQ(search.Found().RecordCount(), 0);
}

TEST_F(DirectorySearch, FoundRowsBecomeEntriesWithTheSearchCode)
{
    TSearchHarness h;
    TSimController* c1 = h.Add("00-00-00-00-00-01", 3);
    TSimController* c2 = h.Add("00-00-00-00-00-02", 3);
    h.Add("00-00-00-00-00-03", 3);
    ASSERT_TRUE(h.Start());
    Point(h.Port());
    // With identifier 4 taken, the two found rows must become entries 5 and 6.
    AddRow(4, "Есть");

    // Two rows selected: both are added.
    TModal::SetNextHandler([&](QDialog* d) {
        auto* s = dynamic_cast<TVartekSearchForm*>(d);
        EXPECT_NE(s, nullptr);
        // All three simulators must be listed before rows are selected.
        EXPECT_TRUE(h.ServeUntil([&] { return s->Found().RecordCount() == 3; }));
        auto* grid = Find<QTableView>(d, "dbgVartek");
        grid->selectionModel()->clearSelection();
        grid->selectionModel()->select(grid->model()->index(0, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        grid->selectionModel()->select(grid->model()->index(1, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        Find<QPushButton>(d, "butAddSelected")->click();
        return d->result();
    });
    Button("butSearch")->click();
    ASSERT_EQ(Data->cdsVartek.RecordCount(), 3);
    // ports[id - 5] maps entry 5 to c1's port and entry 6 to c2's port.
    const int ports[] = {h.server.UdpPort(c1), h.server.UdpPort(c2)};
    for (int id : {5, 6}) {
        int at = Data->cdsVartek.FindKey(id);
        ASSERT_GE(at, 0) << id;
        const TVartekRow& r = Data->cdsVartek.At(at);
        EXPECT_EQ(r.NAME, "Контроллер " + QString::number(id));
        EXPECT_EQ(r.CON_TYPE, 2);
        EXPECT_EQ(r.ADDR, "127.0.0.1");
        EXPECT_EQ(r.PORT, ports[id - 5]);
        EXPECT_EQ(r.AUTH_CODE, Data->SearchEntryAuthCode());
    }
    // Found entries get the six-character search code, unlike the four-character code of manual
    // entries.
    EXPECT_EQ(Data->SearchEntryAuthCode().size(), 6);

    // Nothing selected: the current row only.
    TModal::SetNextHandler([&](QDialog* d) {
        auto* s = dynamic_cast<TVartekSearchForm*>(d);
        EXPECT_TRUE(h.ServeUntil([&] { return s->Found().RecordCount() == 3; }));
        auto* grid = Find<QTableView>(d, "dbgVartek");
        grid->selectionModel()->clearSelection();
        // With nothing selected, the current row (position 2, the third simulator) is the one that
        // gets added.
        s->Found().MoveTo(2);
        EXPECT_TRUE(s->SelectedRows().isEmpty());
        Find<QPushButton>(d, "butAddSelected")->click();
        return d->result();
    });
    Button("butSearch")->click();
    ASSERT_EQ(Data->cdsVartek.RecordCount(), 4);
    // The single added row takes the next identifier, 7.
    EXPECT_EQ(Data->cdsVartek.At(Data->cdsVartek.FindKey(7)).PORT, h.server.UdpPort(h.ctls[2]));

    // A closed search adds nothing.
    TModal::SetNextHandler([&](QDialog* d) {
        // Closing the search rejects it, so the entry count stays at 4.
        Find<QPushButton>(d, "butClose")->click();
        return d->result();
    });
    Button("butSearch")->click();
    EXPECT_EQ(Data->cdsVartek.RecordCount(), 4);
}

}  // namespace

// ---- Main window ---------------------------------------------------------------

#include "Fmain.h"

namespace {

TEST_F(Directory, MainWindowChoosesThroughTheDirectory)
{
    AddRow(9, "Склад", 2, "127.0.0.9", 4000, "1357");
    TMainForm main(*Data);
    // The main window creates its directory dialog itself, named "CommForm".
    ASSERT_NE(main.CommForm, nullptr);
    EXPECT_EQ(main.CommForm->objectName(), "CommForm");

    TVartekRec rec;
    TModal::SetNextHandler([](QDialog* d) {
        Find<QPushButton>(d, "butClose")->click();
        return d->result();
    });
    // "Закрыть" makes ChooseController return false and leaves rec unchanged, with Id still 0.
    EXPECT_FALSE(main.ChooseController(rec));
    EXPECT_EQ(rec.Id, 0);

    TModal::SetNextHandler([](QDialog* d) {
        Find<QPushButton>(d, "butConnect")->click();
        return d->result();
    });
    EXPECT_TRUE(main.ChooseController(rec));
    EXPECT_EQ(rec, (TVartekRec{9, "Склад", 2, "127.0.0.9", 4000, "1357"}));
    // Both calls open the same directory dialog, once each.
    EXPECT_EQ(TModal::Opened(), QStringList({"CommForm", "CommForm"}));
}

}  // namespace
