// The main window's way into the USB enrolment dialog: cards typed there are
// in the configuration afterwards, which counts as modified.
#include "GuiTestBase.h"

#include "Fmain.h"
#include "Freadusb.h"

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
