// The main window's way into the operation dialogs: cards typed at the USB
// reader are in the configuration afterwards, which counts as modified; the
// firmware upgrade opens only for Ethernet controllers.
#include "GuiTestBase.h"

#include "Fmain.h"
#include "Freadusb.h"
#include "Varteklistitem.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>

using CtlMain = GuiTestBase;

TEST_F(CtlMain, UsbReaderDialogAddsCardsToTheConfiguration)
{
    qApp->setQuitOnLastWindowClosed(false);
    auto data = MakeData();
    {
        TMainForm form(*data);
        form.show();
        TModal::SetNextHandler([](QDialog* d) {
            EXPECT_EQ(d->objectName(), "ReadUSBForm");
            auto* ed = d->findChild<QLineEdit*>("edCardNum");
            ed->setText("4242");
            QTest::keyClick(ed, Qt::Key_Return);
            d->reject();
            return d->result();
        });
        QAction* a = Find<QAction>(&form, "actEditReadUSB");
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
        EXPECT_GE(data->cdsCards.IndexOf([](const TCardRow& r) { return r.CARD_NUM == 4242 && r.FLAGS == 3; }), 0);
        EXPECT_TRUE(data->Modified);
        data->Modified = false;  // nothing to ask on close
    }
}

TEST_F(CtlMain, FirmwareUpgradeOnlyOverEthernet)
{
    qApp->setQuitOnLastWindowClosed(false);
    auto data = MakeData();
    TMainForm form(*data);
    form.show();
    form.UpgradeController(TVartekRec{3, "Линия", VartekConType::Serial, "5", 1, ""});
    EXPECT_TRUE(TModal::Opened().isEmpty());
    ASSERT_EQ(TMessageBox::History().size(), 1u);
    EXPECT_EQ(TMessageBox::Last().Text, "Обновление прошивки поддерживается только через сетевое соединение Ethernet!");
    EXPECT_EQ(TMessageBox::Last().Caption, form.windowTitle());
    EXPECT_EQ(TMessageBox::Last().Icon, QMessageBox::Critical);

    // Ethernet: the dialog is opened (the seam answers it unshown, so it
    // binds nothing).
    form.UpgradeController(TVartekRec{4, "Сеть", VartekConType::Udp, "127.0.0.1", 2048, ""});
    EXPECT_EQ(TModal::Opened(), QStringList({"VartekUpgradeForm"}));
    EXPECT_EQ(TMessageBox::History().size(), 1u);
}
