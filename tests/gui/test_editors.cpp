// The editors of the fixed parts: readers, controller parameters,
// authorization slots and network settings.
#include "GuiTestBase.h"

#include "Fauths.h"
#include "Fnetcfg.h"
#include "Freaders.h"
#include "Fvartekcfg.h"
#include "Fmain.h"
#include "Ueditorfactory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

namespace {

// Each test starts from a new configuration, and OnEditState appends every reported editing flag
// to EditStates, so a test can check the exact order of entering and leaving editing.
class EditorTest : public GuiTestBase {
protected:
    void SetUp() override
    {
        GuiTestBase::SetUp();
        Data = MakeData();
        // CardCountQuestion relies on this call leaving 1000 card records and TotalCards 1000.
        Data->NewConfig(1000, 1000);
        Data->OnEditState = [this](QObject*, bool editing) { EditStates.push_back(editing); };
    }

    // Showing the form is what fills its controls from the data, so tests read controls only after
    // Open.
    template <class Form>
    std::unique_ptr<Form> Open()
    {
        auto form = std::make_unique<Form>(*Data);
        form->show();
        return form;
    }

    static void Click(QWidget* form, const char* name) { Find<QPushButton>(form, name)->click(); }
    // Throughout these tests an editor counts as editing exactly when its OK button is enabled.
    static bool Editing(QWidget* form) { return Find<QPushButton>(form, "butOk")->isEnabled(); }

    std::unique_ptr<TAppData> Data;
    std::vector<bool> EditStates;
};

using Readers = EditorTest;
using ControllerParams = EditorTest;
using Auths = EditorTest;
using NetCfg = EditorTest;

}  // namespace

// Each name given to CreateEditorForm yields a form with that object name and an OK button; the
// unique_ptr owns and deletes it.
TEST_F(Readers, FactoryGivesTheEditorsByName)
{
    for (const char* name : {"ReadersForm", "VartekCfgForm", "AuthForm", "NetCfgForm"}) {
        std::unique_ptr<TEditorForm> form(CreateEditorForm(name, *Data, nullptr));
        EXPECT_EQ(form->objectName(), name);
        EXPECT_NE(form->findChild<QPushButton*>("butOk"), nullptr) << name;
    }
}

// Stored values are one below the type list index (Type 4 shows as index 3), while Program maps
// straight to its index. Flags 0x801 checks items 0 and 11, one item per bit. Reader 3 offers
// seven programs and reader 4 six. Filling the controls neither enables OK nor reports an edit
// state.
TEST_F(Readers, ShowFillsTheControlsWithoutEditing)
{
    Data->Readers[2].Type = 4;
    Data->Readers[2].Program = 5;
    Data->Readers[2].Flags = 0x801;
    Data->Readers[2].ExitArea = 254;
    auto form = Open<TReadersForm>();
    EXPECT_EQ(form->windowTitle(), "Конфигуратор MORVEL - Считыватели");
    EXPECT_EQ(Find<QComboBox>(form.get(), "cbType3")->currentIndex(), 3);
    EXPECT_EQ(Find<QComboBox>(form.get(), "cbProg3")->currentIndex(), 5);
    auto* flags = Find<QListWidget>(form.get(), "cbFlags3");
    ASSERT_EQ(flags->count(), 12);
    EXPECT_EQ(flags->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(flags->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(flags->item(11)->checkState(), Qt::Checked);
    EXPECT_EQ(Find<QSpinBox>(form.get(), "edAreaExit3")->value(), 254);
    EXPECT_EQ(Find<QComboBox>(form.get(), "cbProg3")->count(), 7);
    EXPECT_EQ(Find<QComboBox>(form.get(), "cbProg4")->count(), 6);
    EXPECT_FALSE(Editing(form.get()));
    EXPECT_TRUE(EditStates.empty());
}

// A two-reader program on either reader of a pair copies itself to the other, while a
// single-reader program leaves the partner as it is. Three changes report editing only once, as a
// single true.
TEST_F(Readers, ProgramPairingBothWays)
{
    auto form = Open<TReadersForm>();
    auto* prog1 = Find<QComboBox>(form.get(), "cbProg1");
    auto* prog2 = Find<QComboBox>(form.get(), "cbProg2");
    prog1->setCurrentIndex(1);  // "Дверь/2 считывателя"
    EXPECT_EQ(prog2->currentIndex(), 1);
    prog2->setCurrentIndex(0);  // "Дверь/считыватель/кнопка"
    EXPECT_EQ(prog1->currentIndex(), 0);
    // Two single-reader programs do not bind each other.
    prog1->setCurrentIndex(2);
    EXPECT_EQ(prog2->currentIndex(), 0);
    EXPECT_TRUE(Editing(form.get()));
    EXPECT_EQ(EditStates, std::vector<bool>{true});
}

// Each case gives the first reader's index, its program and its partner's program; the trace packs
// them as digits, for example 216 for the case {2, 6, 1}.
TEST_F(Readers, MismatchedPairIsRefused)
{
    struct Case {
        int first;
        int a;
        int b;
    };
    // Reader 1 on a pair program with reader 2 on another; reader 3 on program 6
    // (not a pair program for reader 4, which cannot follow) with reader 4 on one.
    for (Case c : {Case{0, 1, 0}, Case{0, 0, 3}, Case{2, 6, 1}}) {
        SCOPED_TRACE(c.first * 100 + c.a * 10 + c.b);
        Data->Readers[size_t(c.first)].Program = uint8_t(c.a);
        Data->Readers[size_t(c.first + 1)].Program = uint8_t(c.b);
        auto form = Open<TReadersForm>();
        // Changing the hold timeout enters editing so that OK runs validation, and it shows that a
        // refused apply stores nothing, not even this value.
        Find<QSpinBox>(form.get(), "edTOHold1")->setValue(99);
        TMessageBox::ClearHistory();
        Click(form.get(), "butOk");
        ASSERT_EQ(TMessageBox::History().size(), 1u);
        EXPECT_EQ(TMessageBox::Last().Text, "Неверно указана программа парного считывателя!");
        EXPECT_EQ(TMessageBox::Last().Caption, "Конфигуратор MORVEL - Считыватели");
        EXPECT_EQ(TMessageBox::Last().Icon, QMessageBox::Critical);
        // The refusal switches to the tab of the bad pair: readers 1 and 2 give tab 0, readers 3
        // and 4 give tab 1 (first / 2).
        EXPECT_EQ(Find<QTabWidget>(form.get(), "pcReaders")->currentIndex(), c.first / 2);
        EXPECT_TRUE(Editing(form.get()));
        EXPECT_FALSE(Data->Readers[0].Changed);
        EXPECT_NE(Data->Readers[0].HoldTimeout, 99);
        EXPECT_FALSE(Data->Modified);
        // The programs were written straight into the data, so the readers are reset and the
        // configuration rebuilt before the next case.
        Data->Readers = {};
        Data->NewConfig(1000, 1000);
    }
}

// Type index 4 is stored as 5, with the same offset of one seen when filling. Checking flag item 3
// adds bit 0x08 to the 0x42 reader 2 already held. One apply marks every reader Changed and Valid,
// not only the edited one.
TEST_F(Readers, ApplyStoresAndMarksAllFour)
{
    auto form = Open<TReadersForm>();
    Find<QComboBox>(form.get(), "cbType2")->setCurrentIndex(4);
    Find<QListWidget>(form.get(), "cbFlags2")->item(3)->setCheckState(Qt::Checked);
    Find<QSpinBox>(form.get(), "edLockerDelay2")->setValue(7);
    Find<QSpinBox>(form.get(), "edAreaEnter2")->setValue(200);
    Click(form.get(), "butOk");
    const TVrkRdrRec& r = Data->Readers[1];
    EXPECT_EQ(r.Type, 5);
    EXPECT_EQ(r.Flags, 0x42 | 0x08);
    EXPECT_EQ(r.LockDelay, 7);
    EXPECT_EQ(r.EntryArea, 200);
    EXPECT_EQ(r.Valid, 1);
    for (const TVrkRdrRec& rdr : Data->Readers)
        EXPECT_TRUE(rdr.Changed);
    EXPECT_TRUE(Data->Modified);
    EXPECT_FALSE(Editing(form.get()));
    EXPECT_EQ(EditStates, (std::vector<bool>{true, false}));
}

// The operator starts editing and puts the value back: the editor applies
// values equal to what is stored.
TEST_F(EditorTest, ApplyWithoutChangeMarksReadersAndParametersOnly)
{
    // Each case pairs an opener with the spin box to nudge (nullptr means the cbStat1 combo is
    // used instead), the expected Modified flag and a check of the per-part Changed flags.
    struct Case {
        std::function<std::unique_ptr<TEditorForm>()> open;
        const char* spin;
        bool modified;
        std::function<bool()> changed;
    };
    const std::vector<Case> cases = {
        {[this] { return std::unique_ptr<TEditorForm>(Open<TReadersForm>()); }, "edTOHold4", true,
         [this] {
             return Data->Readers[0].Changed && Data->Readers[1].Changed && Data->Readers[2].Changed &&
                    Data->Readers[3].Changed;
         }},
        {[this] { return std::unique_ptr<TEditorForm>(Open<TVartekCfgForm>()); }, "edFacility", true,
         [this] { return Data->Cfg.Changed; }},
        {[this] { return std::unique_ptr<TEditorForm>(Open<TAuthForm>()); }, nullptr, false,
         [this] {
             return Data->Auths[0].Changed || Data->Auths[1].Changed || Data->Auths[2].Changed ||
                    Data->Auths[3].Changed;
         }},
        {[this] { return std::unique_ptr<TEditorForm>(Open<TNetCfgForm>()); }, "edIpPort", false,
         [this] { return Data->Net.Changed || Data->IpList.Changed; }},
    };
    // Every part is rebuilt for each case so that earlier applies leave no Changed flags behind.
    for (const Case& c : cases) {
        Data->NewConfig(1000, 1000);
        auto form = c.open();
        SCOPED_TRACE(form->objectName().toStdString());
        if (c.spin) {
            auto* spin = Find<QSpinBox>(form.get(), c.spin);
            const int old = spin->value();
            // The value is moved one step inside its range and back: a spin at its maximum of
            // 65535 goes to 65534 and then returns to 65535.
            spin->setValue(old == spin->maximum() ? old - 1 : old + 1);
            spin->setValue(old);
        } else {
            auto* stat = Find<QComboBox>(form.get(), "cbStat1");
            const int old = stat->currentIndex();
            stat->setCurrentIndex(0);
            stat->setCurrentIndex(old);
        }
        ASSERT_TRUE(Editing(form.get()));
        Click(form.get(), "butOk");
        EXPECT_FALSE(Editing(form.get()));
        EXPECT_EQ(Data->Modified, c.modified);
        // Readers and controller parameters mark themselves changed even though the values are
        // equal, while the authorization and network editors compare with what is stored and mark
        // nothing.
        EXPECT_EQ(c.changed(), c.modified);
    }
}

TEST_F(EditorTest, CancelRefillsAndReloadForgetsEdits)
{
    auto form = Open<TNetCfgForm>();
    auto* ip = Find<QLineEdit>(form.get(), "edIP");
    ip->setText("10.0.0.1");
    ASSERT_TRUE(Editing(form.get()));
    Click(form.get(), "butCancel");
    EXPECT_EQ(ip->text(), "192.168.20.55");
    EXPECT_FALSE(Editing(form.get()));
    EXPECT_EQ(EditStates, (std::vector<bool>{true, false}));

    ip->setText("10.0.0.2");
    Data->Net.IpAddr = "10.1.1.1";
    form->ReloadEditor();
    EXPECT_EQ(ip->text(), "10.1.1.1");
    EXPECT_FALSE(Editing(form.get()));
    EXPECT_EQ(EditStates, (std::vector<bool>{true, false, true, false}));
    EXPECT_FALSE(Data->Net.Changed);
}

// Checks the limits of each spin box; the total-cards box exists but is hidden. Applying packs the
// checkboxes and combos into bit fields: adding reader 4 to readers 1 and 2 gives 0x0B.
TEST_F(ControllerParams, ControlsRangesAndStore)
{
    auto form = Open<TVartekCfgForm>();
    EXPECT_EQ(form->windowTitle(), "Конфигуратор VARTEK Easy - Параметры контроллера");
    struct Range {
        const char* name;
        int min, max;
    };
    for (Range r :
         {Range{"edFacility", 0, 65535}, Range{"edPinDigits", 3, 5}, Range{"edDuressOffs", 1, 10},
          Range{"edFCFirst", 0, 31}, Range{"edFCCount", 0, 16}, Range{"edCNFirst", 0, 31}, Range{"edCNCount", 0, 32},
          Range{"edBroadcast", 0, 15}, Range{"edTotalCards", 1000, 20000}, Range{"edTotalEvents", 1000, 30000}}) {
        auto* s = Find<QSpinBox>(form.get(), r.name);
        EXPECT_EQ(s->minimum(), r.min) << r.name;
        EXPECT_EQ(s->maximum(), r.max) << r.name;
    }
    EXPECT_FALSE(Find<QSpinBox>(form.get(), "edTotalCards")->isVisible());
    EXPECT_TRUE(Find<QCheckBox>(form.get(), "cbRdrPres2")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(form.get(), "cbRdrPres3")->isChecked());

    Find<QSpinBox>(form.get(), "edFacility")->setValue(12345);
    Find<QCheckBox>(form.get(), "cbRdrPres4")->setChecked(true);
    Find<QCheckBox>(form.get(), "cbExitPB2")->setChecked(true);
    Find<QCheckBox>(form.get(), "cbInputPres3")->setChecked(true);
    Find<QComboBox>(form.get(), "cbInputType3")->setCurrentIndex(1);
    Find<QComboBox>(form.get(), "cbInputPwr")->setCurrentIndex(1);
    Find<QComboBox>(form.get(), "cbInputTamper")->setCurrentIndex(1);
    Click(form.get(), "butOk");
    EXPECT_EQ(Data->Cfg.Facility, 12345);
    EXPECT_EQ(Data->Cfg.ReaderPresence, 0x0B);
    EXPECT_EQ(Data->Cfg.InputsButtons, 0x24);
    EXPECT_EQ(Data->Cfg.InputTypes, 0xC4);
    EXPECT_TRUE(Data->Cfg.Changed);
    // TotalCards was not touched, so no question about resizing the card database is asked.
    EXPECT_TRUE(TMessageBox::History().empty()) << "no card-count question without a new count";
}

// The type combo is enabled only while its input is marked present, yet its chosen type is still
// stored (bit 0 of InputTypes) after the presence bit is cleared, and reloading shows it disabled
// at that index.
TEST_F(ControllerParams, SensorTypeListDisabledWhileItsBitIsStored)
{
    auto form = Open<TVartekCfgForm>();
    auto* pres = Find<QCheckBox>(form.get(), "cbInputPres1");
    auto* type = Find<QComboBox>(form.get(), "cbInputType1");
    EXPECT_FALSE(type->isEnabled());
    pres->setChecked(true);
    EXPECT_TRUE(type->isEnabled());
    type->setCurrentIndex(1);
    pres->setChecked(false);
    EXPECT_FALSE(type->isEnabled());
    Click(form.get(), "butOk");
    EXPECT_EQ(Data->Cfg.InputsButtons & 1, 0);
    EXPECT_EQ(Data->Cfg.InputTypes & 1, 1);
    form->ReloadEditor();
    EXPECT_FALSE(type->isEnabled());
    EXPECT_EQ(type->currentIndex(), 1);
}

// The answer decides the outcome: Cancel stores nothing and stays in editing, No stores 3000 but
// keeps the 1000 card records, and Yes also resizes the card table to 3000 records.
TEST_F(ControllerParams, CardCountQuestion)
{
    struct Case {
        QMessageBox::StandardButton answer;
        int cells;
        bool stored;
    };
    for (Case c : {Case{QMessageBox::Cancel, 1000, false}, Case{QMessageBox::No, 1000, true},
                   Case{QMessageBox::Yes, 3000, true}}) {
        SCOPED_TRACE(int(c.answer));
        Data->NewConfig(1000, 1000);
        auto form = Open<TVartekCfgForm>();
        Find<QSpinBox>(form.get(), "edTotalCards")->setValue(3000);
        TMessageBox::ClearHistory();
        TMessageBox::SetNextAnswer(c.answer);
        Click(form.get(), "butOk");
        ASSERT_EQ(TMessageBox::History().size(), 1u);
        EXPECT_EQ(TMessageBox::Last().Text, "В параметрах контроллера было изменено количество карт.\n"
                                            "Изменить размер базы данных карточек?");
        EXPECT_EQ(TMessageBox::Last().Icon, QMessageBox::Question);
        EXPECT_EQ(TMessageBox::Last().Offered, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        EXPECT_EQ(Data->cdsCards.RecordCount(), c.cells);
        EXPECT_EQ(Data->Cfg.TotalCards, c.stored ? 3000 : 1000);
        EXPECT_EQ(Data->Modified, c.stored);
        EXPECT_EQ(Editing(form.get()), !c.stored);
    }
}

// Codes and their acknowledgements are masked and limited to 8 characters. Revealing them is a
// display change only, not an edit, and ReloadEditor masks them again.
TEST_F(Auths, CodesHiddenUnlessAsked)
{
    auto form = Open<TAuthForm>();
    auto* code = Find<QLineEdit>(form.get(), "edAuthCode1");
    auto* ack = Find<QLineEdit>(form.get(), "edAck1");
    EXPECT_EQ(code->text(), Data->Auths[0].Code);
    EXPECT_EQ(ack->text(), Data->Auths[0].Code);
    EXPECT_EQ(code->maxLength(), 8);
    EXPECT_EQ(code->echoMode(), QLineEdit::Password);
    EXPECT_EQ(ack->echoMode(), QLineEdit::Password);
    auto* show = Find<QCheckBox>(form.get(), "cbShowCodes");
    EXPECT_FALSE(show->isChecked());
    show->setChecked(true);
    EXPECT_EQ(code->echoMode(), QLineEdit::Normal);
    EXPECT_FALSE(Editing(form.get())) << "revealing is not an edit";
    form->ReloadEditor();
    EXPECT_EQ(code->echoMode(), QLineEdit::Password);
}

// Slot 2 starts at status index 2. Index 0 disables both code fields, skips the acknowledgement
// check, and stores level 255 with the old code kept. Only slot 2 is marked changed, and reloading
// turns level 255 back into index 0.
TEST_F(Auths, InactiveSlotKeepsItsCodeWithLevel255)
{
    const QString old = Data->Auths[1].Code;
    auto form = Open<TAuthForm>();
    auto* stat = Find<QComboBox>(form.get(), "cbStat2");
    EXPECT_EQ(stat->currentIndex(), 2);
    stat->setCurrentIndex(0);
    EXPECT_FALSE(Find<QLineEdit>(form.get(), "edAuthCode2")->isEnabled());
    EXPECT_FALSE(Find<QLineEdit>(form.get(), "edAck2")->isEnabled());
    Find<QLineEdit>(form.get(), "edAck2")->setText("x");  // not checked for an inactive slot
    Click(form.get(), "butOk");
    EXPECT_TRUE(TMessageBox::History().empty());
    EXPECT_EQ(Data->Auths[1].Level, 255);
    EXPECT_EQ(Data->Auths[1].Code, old);
    EXPECT_TRUE(Data->Auths[1].Changed);
    EXPECT_FALSE(Data->Auths[0].Changed);
    EXPECT_TRUE(Data->Modified);
    form->ReloadEditor();
    EXPECT_EQ(stat->currentIndex(), 0);
}

// Status index 4 is stored as level 3. An empty code and a mismatched acknowledgement are refused
// with a critical message and nothing marked, while a matching 8-digit code is stored.
TEST_F(Auths, ChecksSlotBySlot)
{
    struct Case {
        int slot;
        QString code, ack;
        QString message;
    };
    const std::vector<Case> cases = {
        {3, "", "", "Не указан код авторизации!"},
        {2, "1234", "1235", "Не совпадают код авторизации и подтверждение!"},
        {1, "12345678", "12345678", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        Data->NewConfig(1000, 1000);
        auto form = Open<TAuthForm>();
        // Control names are built per slot and passed as UTF-8 bytes for the lookup.
        Find<QComboBox>(form.get(), QString("cbStat%1").arg(c.slot).toUtf8())->setCurrentIndex(4);
        Find<QLineEdit>(form.get(), QString("edAuthCode%1").arg(c.slot).toUtf8())->setText(c.code);
        Find<QLineEdit>(form.get(), QString("edAck%1").arg(c.slot).toUtf8())->setText(c.ack);
        TMessageBox::ClearHistory();
        Click(form.get(), "butOk");
        const TVrkAuthRec& a = Data->Auths[size_t(c.slot - 1)];
        if (c.message.isEmpty()) {
            EXPECT_TRUE(TMessageBox::History().empty());
            EXPECT_EQ(a.Level, 3);
            EXPECT_EQ(a.Code, c.code);
            EXPECT_TRUE(a.Changed);
        } else {
            ASSERT_EQ(TMessageBox::History().size(), 1u);
            EXPECT_EQ(TMessageBox::Last().Text, c.message);
            EXPECT_EQ(TMessageBox::Last().Caption, "Конфигуратор VARTEK Easy - Параметры авторизации");
            EXPECT_EQ(TMessageBox::Last().Icon, QMessageBox::Critical);
            EXPECT_FALSE(a.Changed);
            EXPECT_TRUE(Editing(form.get()));
        }
    }
}

TEST_F(NetCfg, AddressAcceptance)
{
    struct Case {
        const char* field;
        const char* text;
        const char* message;  // nullptr = accepted
    };
    const char* ip = "Неверно указан IP-адрес контроллера!";
    const char* mask = "Неверно указана маска подсети!";
    const char* gw = "Неверно указан IP-адрес шлюза!";
    const char* addr = "Неверно указан IP-адрес!";
    const std::vector<Case> cases = {
        {"edIP", "0.0.0.0", ip},
        {"edIP", "255.255.255.255", ip},
        {"edIP", "", ip},
        {"edIP", "192.168.1", ip},
        {"edIP", "192.168.1.300", ip},
        {"edIP", " 10 . 1 .2. 3 ", nullptr},
        {"edIP", "192.168.1.10.5", nullptr},
        {"edSubNet", "0.0.0.0", mask},
        {"edSubNet", "255.255.255.255", mask},
        {"edSubNet", "", mask},
        {"edSubNet", "255.255.0.0", nullptr},
        {"edGateway", "0.0.0.0", nullptr},
        {"edGateway", "", nullptr},
        {"edGateway", "255.255.255.255", gw},
        {"edGateway", "10.0.0", gw},
        {"edAddr3", "0.0.0.0", nullptr},
        {"edAddr3", "", nullptr},
        {"edAddr3", "255.255.255.255", addr},
        {"edAddr8", "1.2.3.256", addr},
        {"edAddr8", "a.b.c.d", addr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " '" + c.text + "'");
        Data->NewConfig(1000, 1000);
        auto form = Open<TNetCfgForm>();
        auto* edit = Find<QLineEdit>(form.get(), c.field);
        edit->setText(c.text);
        // Typing the text already stored does not enter editing, so toggling the filter box puts
        // the form in editing and lets OK validate.
        if (!Editing(form.get()))  // the text was already there
            Find<QCheckBox>(form.get(), "cbIpFilter")->toggle();
        TMessageBox::ClearHistory();
        Click(form.get(), "butOk");
        if (c.message) {
            ASSERT_EQ(TMessageBox::History().size(), 1u);
            EXPECT_EQ(TMessageBox::Last().Text, c.message);
            EXPECT_EQ(TMessageBox::Last().Caption, "Конфигуратор VARTEK Easy - Сетевые настройки");
            EXPECT_TRUE(Editing(form.get()));
            // A refused apply leaves both network parts and the document unmodified.
            EXPECT_FALSE(Data->Net.Changed || Data->IpList.Changed || Data->Modified);
        } else {
            EXPECT_TRUE(TMessageBox::History().empty());
            EXPECT_FALSE(Editing(form.get()));
            EXPECT_TRUE(Data->Modified);
        }
    }
}

// The active window is set first so the failing field can really take the focus. Although edAddr5
// is wrong too, the empty mask is reported first and receives focus, and the apply stops there.
// Once the mask is fixed, the next OK reports edAddr5.
TEST_F(NetCfg, FirstFailingFieldStopsTheApplyAndHasTheFocus)
{
    auto form = Open<TNetCfgForm>();
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    Find<QLineEdit>(form.get(), "edAddr5")->setText("300.1.1.1");
    Find<QLineEdit>(form.get(), "edSubNet")->setText("");
    Find<QPushButton>(form.get(), "butOk")->setFocus();
    Click(form.get(), "butOk");
    ASSERT_EQ(TMessageBox::History().size(), 1u);
    EXPECT_EQ(TMessageBox::Last().Text, "Неверно указана маска подсети!");
    EXPECT_TRUE(Find<QLineEdit>(form.get(), "edSubNet")->hasFocus());
    Find<QLineEdit>(form.get(), "edSubNet")->setText("255.255.255.0");
    Click(form.get(), "butOk");
    EXPECT_EQ(TMessageBox::Last().Text, "Неверно указан IP-адрес!");
    EXPECT_TRUE(Find<QLineEdit>(form.get(), "edAddr5")->hasFocus());
}

// Texts are stored exactly as typed, five parts included. Net and IpList carry separate Changed
// flags, so ClearChanges resets them between the two applies. Clearing cbAuth leaves NetFlags at
// 0.
TEST_F(NetCfg, StoresTextsAsTypedAndMarksWhatChanged)
{
    auto form = Open<TNetCfgForm>();
    Find<QLineEdit>(form.get(), "edIP")->setText("192.168.1.10.5");
    Click(form.get(), "butOk");
    EXPECT_EQ(Data->Net.IpAddr, "192.168.1.10.5");
    EXPECT_TRUE(Data->Net.Changed);
    EXPECT_FALSE(Data->IpList.Changed);

    Data->ClearChanges();
    Find<QLineEdit>(form.get(), "edAddr2")->setText("10.0.0.7");
    Find<QCheckBox>(form.get(), "cbAuth")->setChecked(false);
    Click(form.get(), "butOk");
    EXPECT_EQ(Data->IpList.Addr[1], "10.0.0.7");
    EXPECT_EQ(Data->Net.NetFlags, 0);
    EXPECT_TRUE(Data->IpList.Changed);
    EXPECT_TRUE(Data->Net.Changed);
    EXPECT_TRUE(Data->Modified);
}

TEST_F(NetCfg, ClearAllIsAChange)
{
    auto form = Open<TNetCfgForm>();
    // Every address already reads 0.0.0.0: still an edit.
    Click(form.get(), "butClearAll");
    EXPECT_TRUE(Editing(form.get()));
    Click(form.get(), "butOk");
    EXPECT_FALSE(Data->IpList.Changed);

    Data->IpList.Addr[4] = "10.0.0.5";
    form->ReloadEditor();
    Click(form.get(), "butClearAll");
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(Find<QLineEdit>(form.get(), QString("edAddr%1").arg(i).toUtf8())->text(), "0.0.0.0");
    Click(form.get(), "butOk");
    EXPECT_EQ(Data->IpList.Addr[4], "0.0.0.0");
    EXPECT_TRUE(Data->IpList.Changed);
    EXPECT_FALSE(Data->Net.Changed);
}

// While an editor holds unapplied changes the main window lets nothing
// replace or save the configuration and nothing switch the editor away.
TEST_F(EditorTest, MainWindowBlocksCommandsWhileEditing)
{
    // Each case names a main-window action by pointer to member, the object name of the editor it
    // docks, a control inside it, and how to change that control.
    struct Case {
        QAction* TMainForm::*open;
        const char* form;
        const char* control;
        std::function<void(QWidget*)> edit;
    };
    const std::vector<Case> cases = {
        {&TMainForm::actEditReaders, "ReadersForm", "edLockerTime3",
         [](QWidget* w) { static_cast<QSpinBox*>(w)->setValue(9); }},
        {&TMainForm::actEditCfg, "VartekCfgForm", "cbExitPB1",
         [](QWidget* w) { static_cast<QCheckBox*>(w)->toggle(); }},
        {&TMainForm::actEditAuth, "AuthForm", "cbStat4",
         [](QWidget* w) { static_cast<QComboBox*>(w)->setCurrentIndex(1); }},
        {&TMainForm::actEditNetCfg, "NetCfgForm", "edGateway",
         [](QWidget* w) { static_cast<QLineEdit*>(w)->setText("10.0.0.1"); }},
    };
    TMainForm main(*Data);
    main.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        (main.*c.open)->trigger();
        auto* editor = Find<TEditorForm>(&main, c.form);
        ASSERT_EQ(main.DockedEditor(), editor);
        EXPECT_TRUE(main.actEditCards->isEnabled());
        c.edit(Find<QWidget>(editor, c.control));
        EXPECT_TRUE(main.Editing());
        // While the docked editor has unapplied changes, every file, edit, communication and
        // settings action listed here is disabled.
        for (QAction* a : {main.actFileNew, main.actFileOpen, main.actFileSaveAs, main.actFileSave, main.actEditCards,
                           main.actEditReaders, main.actEditHolidays, main.actEditNetCfg, main.actCommRecvCfg,
                           main.actCommSendCfg, main.actCommSyncTime, main.actCommRdrMode, main.actCommRecvEvents,
                           main.actCommRestart, main.actOptionsSettings})
            EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
        // Closing is refused with the editing message.
        TMessageBox::ClearHistory();
        // Closing the main window is refused with a message telling the user to save or cancel.
        EXPECT_FALSE(main.close());
        ASSERT_FALSE(TMessageBox::History().empty());
        EXPECT_EQ(TMessageBox::Last().Text,
                  "Вы выполняете редактирование данных.\nСохраните изменения или отмените их.");
        // Cancel ends editing and enables the actions again, ready for the next case.
        Click(editor, "butCancel");
        EXPECT_FALSE(main.Editing());
        EXPECT_TRUE(main.actEditCards->isEnabled());
        EXPECT_TRUE(main.actCommRecvCfg->isEnabled());
    }
    // Modified is cleared and no editor is left in editing before the end-of-session handler runs.
    Data->Modified = false;
    main.QueryEndSession();
}
