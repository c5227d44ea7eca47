// Card enrolment dialogs: the controller reader (against the in-process
// simulator, cards presented through its control channel), the reader
// question, the options of enrolled cards and the USB reader.
#include "GuiTestBase.h"
#include "OpsHarness.h"

#include "Faddcardopt.h"
#include "Freadcards.h"
#include "Freadusb.h"
#include "Fsetcardread.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace {

// A card counts as present only if some row has its number and also has bit 0 of FLAGS set. A
// negative index from IndexOf means no such row.
bool HasCard(TAppData& data, int card)
{
    return data.cdsCards.IndexOf([&](const TCardRow& r) { return r.CARD_NUM == card && (r.FLAGS & 1); }) >= 0;
}

// Answers the reader question with reader (0..3), or "Нет" for -1.
void AnswerReader(int reader)
{
    // The handler is installed for the next modal dialog and runs when that dialog opens. It first
    // checks that the dialog is the reader question, with index 0 preselected and a fourth reader
    // listed. It then clicks Yes or No and returns the result that the click produced.
    TModal::SetNextHandler([reader](QDialog* d) {
        EXPECT_EQ(d->objectName(), "SetCardReadForm");
        EXPECT_EQ(d->windowTitle(), "Установить режим чтения карт");
        EXPECT_EQ(d->findChild<QLabel*>("lblQuestion")->text(),
                  "Установить режим \"чтение карт\" на указанном считывателе?");
        auto* list = d->findChild<QComboBox*>("cbReader");
        EXPECT_EQ(list->currentIndex(), 0);
        EXPECT_EQ(list->itemText(3), "Считыватель 4");
        // -1 answers No without touching the list. Any other value selects that list index, so 2
        // picks the third reader.
        if (reader < 0) {
            d->findChild<QPushButton*>("butNo")->click();
        } else {
            list->setCurrentIndex(reader);
            d->findChild<QPushButton*>("butYes")->click();
        }
        return d->result();
    });
}

}  // namespace

class ReadCardsForm : public GuiTestBase {
protected:
    // The steps run in this order for a reason. The simulator's reader modes are written before
    // the dialog exists, so the dialog finds these modes when it connects. Prepare binds the
    // dialog's connection to the harness before the dialog is shown.
    void Open(std::array<uint8_t, 4> modes)
    {
        data = MakeData();
        data->NewConfig(1000, 1000);
        h.StartUdp();
        std::copy(modes.begin(), modes.end(), h.ctl->Memory().Modes);
        dlg = std::make_unique<TReadCardsForm>(*data, h.UdpRec());
        h.Prepare(dlg->Op()->Conn());
        dlg->show();
    }
    // Pumps the harness for the dialog's connection until done returns true or the step budget
    // runs out. The budget is 200 steps by default, and the returned bool is what the tests assert
    // on.
    bool Run(const std::function<bool()>& done, int steps = 200) { return h.RunUntil(dlg->Op()->Conn(), done, steps); }
    QString Info() { return Find<QLabel>(dlg.get(), "lblInfo")->text(); }
    // Asks the simulator for its four reader modes over the control channel. The reply is "ok"
    // followed by the modes.
    std::string Modes() { return h.server.Command("modes sim"); }

    TOpsHarness h;
    std::unique_ptr<TAppData> data;
    std::unique_ptr<TReadCardsForm> dlg;
};

TEST_F(ReadCardsForm, ReaderThreeEnrolsCardsAndClosingPutsTheModesBack)
{
    // The answer must be installed before Open, because the question comes up while the dialog
    // connects.
    AnswerReader(2);
    Open({1, 2, 5, 6});
    EXPECT_EQ(dlg->objectName(), "ReadCardsForm");
    EXPECT_EQ(dlg->windowTitle(), "Чтение карт");
    EXPECT_EQ(Info(), "Подключаемся...");
    // Modes 1 2 5 6 become 1 2 8 6. Only the third slot, the chosen reader, changes, and it
    // becomes 8, the value that the already-reading test starts from.
    ASSERT_TRUE(Run([&] { return Modes() == "ok 1 2 8 6"; }));
    EXPECT_EQ(TModal::Opened(), QStringList({"SetCardReadForm"}));
    EXPECT_TRUE(Find<QLabel>(dlg.get(), "lblInfo")->isVisible());

    // Presents card 2001 at reader 3 through the simulator's control channel.
    EXPECT_EQ(h.server.Command("card sim 3 2001"), "ok");
    // The leading space is part of the dialog's message.
    const QString added = " Добавлена карточка с номером " + data->CardNumToStr(2001);
    ASSERT_TRUE(Run([&] { return Info() == added; }));
    EXPECT_TRUE(HasCard(*data, 2001));

    // "Закрыть": the saved modes go back first, then the dialog closes.
    Find<QPushButton>(dlg.get(), "butCancel")->click();
    // The dialog is still open right after the click, because the saved modes have to be sent back
    // first.
    EXPECT_TRUE(dlg->isVisible());
    ASSERT_TRUE(Run([&] { return !dlg->isVisible(); }, 50));
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    // All four saved modes are back, including the 5 of reader 3.
    EXPECT_EQ(Modes(), "ok 1 2 5 6");
    EXPECT_FALSE(dlg->Op()->Conn().IsOpen());
    // No message box may have come up during the whole run.
    EXPECT_TRUE(TMessageBox::History().empty());
}

TEST_F(ReadCardsForm, NoAtTheQuestionClosesAfterSendingTheModesBack)
{
    AnswerReader(-1);
    Open({4, 1, 1, 1});
    // Answering No still sends the saved modes once before the dialog closes. at() also throws,
    // and so fails the test, if the command was never counted.
    ASSERT_TRUE(Run([&] { return !dlg->isVisible(); }));
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_EQ(Modes(), "ok 4 1 1 1");
    EXPECT_EQ(h.ctl->Counts().at(VartekCmd::SetRdrModes), 1);
}

TEST_F(ReadCardsForm, AReaderAlreadyReadingAsksNothing)
{
    Open({1, 8, 1, 1});
    // Reader 2 already has mode 8, so the dialog goes straight to reading and opens no question.
    ASSERT_TRUE(Run([&] { return dlg->Op()->CurrentState() == TReadCardsOp::Reading; }));
    EXPECT_TRUE(TModal::Opened().isEmpty());
    EXPECT_EQ(h.server.Command("card sim 2 2002"), "ok");
    ASSERT_TRUE(Run([&] { return HasCard(*data, 2002); }));
    dlg->reject();
    EXPECT_FALSE(dlg->isVisible());  // nothing saved: closes at once
    // count() of 0 means the mode command never reached the simulator.
    EXPECT_EQ(h.ctl->Counts().count(VartekCmd::SetRdrModes), 0u);
}

TEST_F(ReadCardsForm, OptionsShapeTheEnrolledCards)
{
    Open({1, 8, 1, 1});
    // The handler ticks guest, enables the use limit and sets it to 254, and gives reader 3 the
    // zone shown as "5".
    TModal::SetNextHandler([](QDialog* d) {
        EXPECT_EQ(d->objectName(), "AddCardOptForm");
        d->findChild<QCheckBox*>("cbGuest")->setChecked(true);
        d->findChild<QCheckBox*>("cbUseLimit")->click();
        d->findChild<QSpinBox*>("edUseLimit")->setValue(254);
        auto* tz = d->findChild<QComboBox*>("cbTzRdr3");
        tz->setCurrentIndex(tz->findText("5"));
        d->findChild<QPushButton*>("butOk")->click();
        return d->result();
    });
    // Enter opens the options (their button is the default one).
    QTest::keyClick(dlg.get(), Qt::Key_Return);
    // This is checked straight after the key press, so the options are expected to be in place
    // once keyClick returns.
    EXPECT_EQ(dlg->Op()->Options().UseLimit, 254);
    ASSERT_TRUE(Run([&] { return dlg->Op()->CurrentState() == TReadCardsOp::Reading; }));
    EXPECT_EQ(h.server.Command("card sim 2 3003"), "ok");
    ASSERT_TRUE(Run([&] { return HasCard(*data, 3003); }));
    const TCardRow& row = data->cdsCards.Current();
    EXPECT_EQ(row.CARD_NUM, 3003);
    // Guest adds 16 to the base 3.
    EXPECT_EQ(row.FLAGS, 3 | 16);
    EXPECT_EQ(row.USE_LIMIT, 254);
    // Reader 1 was not touched in the options, so it keeps TZ_ALWAYS.
    EXPECT_EQ(row.TZR1, TZ_ALWAYS);
    // The zone shown as "5" is stored as 4. The combo texts are one higher than the stored zones,
    // as the options dialog test below also shows, with 0 shown as "1" and 63 as "64".
    EXPECT_EQ(row.TZR3, 4);
    // The enrolled row is marked as changed.
    EXPECT_TRUE(row.IS_CHANGED);
}

// ---- options dialog ----

using AddCardOpt = GuiTestBase;

TEST_F(AddCardOpt, ShowsTheTemplateAndWritesBackWhatTheRulesAllow)
{
    TAddCardOptForm dlg;
    EXPECT_EQ(dlg.windowTitle(), "Параметры");
    TCardOptions o;
    // 4 is the anti-passback bit: it shows as a ticked cbCheckAPB, and unticking that box removes
    // it. 64 is a bit the dialog does not edit, so it must come back unchanged.
    o.Flags = 3 | 4 | 64;
    o.Activate = EncodeDate(2030, 1, 10);
    // A zero deactivation date shows as an unticked box, with a disabled editor holding today's
    // date.
    o.Deactivate = 0;
    o.TzRdr1 = TZ_NEVER;
    o.TzRdr2 = TZ_ALWAYS;
    o.TzRdr3 = 0;
    o.TzRdr4 = 63;
    o.UseLimit = 7;
    dlg.SetOptions(o);
    dlg.show();
    auto* tz1 = Find<QComboBox>(&dlg, "cbTzRdr1");
    // 66 entries: "Никогда" and "Всегда" first, then the zones shown as 1 to 64.
    ASSERT_EQ(tz1->count(), 66);
    EXPECT_EQ(tz1->itemText(0), "Никогда");
    EXPECT_EQ(tz1->itemText(1), "Всегда");
    EXPECT_EQ(tz1->currentText(), "Никогда");
    EXPECT_EQ(Find<QComboBox>(&dlg, "cbTzRdr2")->currentText(), "Всегда");
    EXPECT_EQ(Find<QComboBox>(&dlg, "cbTzRdr3")->currentText(), "1");
    // Stored 63 is shown as "64", just as stored 0 is shown as "1".
    EXPECT_EQ(Find<QComboBox>(&dlg, "cbTzRdr4")->currentText(), "64");
    EXPECT_TRUE(Find<QCheckBox>(&dlg, "cbCheckAPB")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(&dlg, "cbGuest")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(&dlg, "cbActivate")->isChecked());
    EXPECT_EQ(Find<QDateEdit>(&dlg, "edActivate")->date(), QDate(2030, 1, 10));
    EXPECT_FALSE(Find<QCheckBox>(&dlg, "cbDeactivate")->isChecked());
    EXPECT_FALSE(Find<QDateEdit>(&dlg, "edDeactivate")->isEnabled());
    EXPECT_EQ(Find<QDateEdit>(&dlg, "edDeactivate")->date(), QDate::currentDate());
    EXPECT_EQ(Find<QSpinBox>(&dlg, "edUseLimit")->value(), 7);
    // The limit editor stops at 254, while an unticked limit stores 255.
    EXPECT_EQ(Find<QSpinBox>(&dlg, "edUseLimit")->maximum(), 254);

    // A deactivation before the activation is refused.
    Find<QCheckBox>(&dlg, "cbDeactivate")->click();
    EXPECT_TRUE(Find<QDateEdit>(&dlg, "edDeactivate")->isEnabled());
    Find<QDateEdit>(&dlg, "edDeactivate")->setDate(QDate(2030, 1, 9));
    // 9 January is before the activation on 10 January. OK is therefore refused with a critical
    // box that carries the dialog's title, and the dialog stays open.
    Find<QPushButton>(&dlg, "butOk")->click();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(TMessageBox::Last().Text, "Дата деактивации меньше даты активации!");
    EXPECT_EQ(TMessageBox::Last().Caption, "Параметры");
    EXPECT_EQ(TMessageBox::Last().Icon, QMessageBox::Critical);

    // Equal activation and deactivation dates are accepted.
    Find<QDateEdit>(&dlg, "edDeactivate")->setDate(QDate(2030, 1, 10));
    Find<QCheckBox>(&dlg, "cbCheckAPB")->setChecked(false);
    Find<QCheckBox>(&dlg, "cbUseLimit")->click();  // unchecked: no limit
    EXPECT_FALSE(Find<QSpinBox>(&dlg, "edUseLimit")->isEnabled());
    Find<QPushButton>(&dlg, "butOk")->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    TCardOptions r = dlg.Options();
    EXPECT_EQ(r.Flags, 3 | 64);  // only bits 2 and 4 are the dialog's
    EXPECT_EQ(r.Activate, EncodeDate(2030, 1, 10));
    EXPECT_EQ(r.Deactivate, EncodeDate(2030, 1, 10));
    // The unticked use limit yields 255 rather than the 7 still in the editor.
    EXPECT_EQ(r.UseLimit, 255);
    EXPECT_EQ(r.TzRdr1, TZ_NEVER);
    EXPECT_EQ(r.TzRdr4, 63);
}

// ---- USB reader ----

class ReadUsbForm : public GuiTestBase {
protected:
    void SetUp() override
    {
        GuiTestBase::SetUp();
        data = MakeData();
        data->NewConfig(1000, 1000);
        // A 16-bit card field at bit 0 with no facility bits: the facility typed before the comma
        // is not checked and never enters the stored number.
        data->Cfg.FacilityBitCount = 0;
        data->Cfg.CardFirstBit = 0;
        data->Cfg.CardBitCount = 16;
        dlg = std::make_unique<TReadUSBForm>(*data);
        dlg->show();
    }
    void Type(const QString& text)
    {
        auto* ed = Find<QLineEdit>(dlg.get(), "edCardNum");
        ed->setText(text);
        QTest::keyClick(ed, Qt::Key_Return);
    }
    QString Info() { return Find<QLabel>(dlg.get(), "lblInfo")->text(); }

    std::unique_ptr<TAppData> data;
    std::unique_ptr<TReadUSBForm> dlg;
};

TEST_F(ReadUsbForm, EnrolsTypedCardsAndReportsWhatItCannot)
{
    EXPECT_EQ(dlg->objectName(), "ReadUSBForm");
    EXPECT_EQ(dlg->windowTitle(), "Чтение карт");
    EXPECT_TRUE(dlg->PromptTimer().isActive());
    // The prompt timer is single-shot with a 3000 ms interval. The test calls PromptTimeout itself
    // rather than waiting for the timer.
    EXPECT_EQ(dlg->PromptTimer().interval(), 3000);
    EXPECT_TRUE(dlg->PromptTimer().isSingleShot());
    dlg->PromptTimeout();
    EXPECT_EQ(Info(), "Поднесите карточку к считывателю...");

    // "12,345" stores 345, not 12*65536+345 = 786777, because only the 16 bits from bit 0 are
    // kept.
    Type("12,345");
    EXPECT_TRUE(HasCard(*data, 345));
    EXPECT_FALSE(HasCard(*data, 12 * 65536 + 345));
    EXPECT_EQ(Info(), " Добавлена карточка с номером " + data->CardNumToStr(345));
    EXPECT_TRUE(Find<QLineEdit>(dlg.get(), "edCardNum")->text().isEmpty());
    // After an enrolment the field is cleared and the prompt timer is running again.
    EXPECT_TRUE(dlg->PromptTimer().isActive());
    EXPECT_TRUE(data->Modified);

    // Facility 0 with the same card still gives 345, so it is reported as a duplicate.
    Type("0,345");
    EXPECT_EQ(Info(), "Уже есть карточка с номером " + data->CardNumToStr(345) + " !");

    // Text that is not a card number gives the read error and also clears the field.
    Type("не число");
    EXPECT_EQ(Info(), "Ошибка при считывании карты!");
    EXPECT_TRUE(Find<QLineEdit>(dlg.get(), "edCardNum")->text().isEmpty());

    // Now the 8 facility bits from bit 16 must equal 7. "12,346" is refused with the
    // wrong-facility message and nothing is added, while "7,346" is accepted.
    data->Cfg.FacilityFirstBit = 16;
    data->Cfg.FacilityBitCount = 8;
    data->Cfg.Facility = 7;
    Type("12,346");
    EXPECT_EQ(Info(), "Считана карта с неверным общим кодом!");
    EXPECT_FALSE(HasCard(*data, 346));
    Type("7,346");
    EXPECT_TRUE(HasCard(*data, 346));
    EXPECT_TRUE(dlg->isVisible());  // Enter never closes the dialog
    EXPECT_TRUE(TMessageBox::History().empty());
}

TEST_F(ReadUsbForm, OptionsApplyToTheNextCard)
{
    // This handler only ticks anti-passback and accepts, so the template becomes 3|4.
    TModal::SetNextHandler([](QDialog* d) {
        d->findChild<QCheckBox*>("cbCheckAPB")->setChecked(true);
        d->findChild<QPushButton*>("butOk")->click();
        return d->result();
    });
    Find<QPushButton>(dlg.get(), "butOptions")->click();
    EXPECT_EQ(dlg->Options().Flags, 3 | 4);
    // Without a comma, the text is taken as the card number alone.
    Type("900");
    ASSERT_TRUE(HasCard(*data, 900));
    EXPECT_EQ(data->cdsCards.Current().FLAGS, 3 | 4);
    // Fields that the options dialog did not touch keep their defaults: TZ_ALWAYS for reader 2 and
    // 255 for the use limit.
    EXPECT_EQ(data->cdsCards.Current().TZR2, TZ_ALWAYS);
    EXPECT_EQ(data->cdsCards.Current().USE_LIMIT, 255);

    // Cancelled: the template stays as it was.
    TModal::SetNextHandler([](QDialog* d) {
        d->findChild<QCheckBox*>("cbUseLimit")->click();
        d->findChild<QSpinBox*>("edUseLimit")->setValue(254);
        d->findChild<QCheckBox*>("cbCheckAPB")->setChecked(false);
        d->findChild<QPushButton*>("butCancel")->click();
        return d->result();
    });
    Find<QPushButton>(dlg.get(), "butOptions")->click();
    EXPECT_EQ(dlg->Options().UseLimit, 255);
    EXPECT_EQ(dlg->Options().Flags, 3 | 4);
}
