// Program settings dialog: the serial port page lists the devices of a fake
// device folder, stores a choice and hands it to the protocol library.
#include "GuiTestBase.h"

#include "Fappconfig.h"
#include "Xcommport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>

namespace {

// Builds a fake device tree in the temporary folder and hands it to the form as its device root.
// The protocol library's port map is emptied, so each test starts with no device assigned to any
// port.
class AppConfigPorts : public GuiTestBase {
protected:
    void SetUp() override
    {
        GuiTestBase::SetUp();
        Root = Dir.filePath("dev");
        // mkpath creates "dev", "serial" and "by-id" in one call.
        ASSERT_TRUE(QDir().mkpath(Root + "/serial/by-id"));
        // Created out of order: the page sorts them.
        for (const char* name : {"ttyS10", "ttyS2", "ttyS0", "ttyACM0", "ttyUSB1", "ttyUSB0", "tty0", "null",
                                 "serial/by-id/usb-FTDI_RS485_A1-if00-port0"})
            Touch(Root + "/" + name);
        // Both of these are global, so TearDown has to reset them for later tests in the same
        // binary.
        TAppConfigForm::SetDeviceRoot(Root);
        TXCommPort::SetPortMap({});
    }
    void TearDown() override
    {
        TAppConfigForm::SetDeviceRoot(QString());
        TXCommPort::SetPortMap({});
        GuiTestBase::TearDown();
    }
    // Creates an empty file. If the open fails, the ASSERT ends only this helper, and the failure
    // is recorded.
    static void Touch(const QString& path)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    }
    QString Root;
};

TEST_F(AppConfigPorts, ListsDevicesByIdFirstThenUsbAcmSerialInNaturalOrder)
{
    // By-id links come first, then ttyUSB, ttyACM and ttyS, each group in natural order, so ttyS2
    // comes before ttyS10. tty0 and null are left out.
    const QStringList expected = {Root + "/serial/by-id/usb-FTDI_RS485_A1-if00-port0",
                                  Root + "/ttyUSB0",
                                  Root + "/ttyUSB1",
                                  Root + "/ttyACM0",
                                  Root + "/ttyS0",
                                  Root + "/ttyS2",
                                  Root + "/ttyS10"};
    EXPECT_EQ(TAppConfigForm::SerialDevices().join('\n').toStdString(), expected.join('\n').toStdString());

    auto data = MakeData();
    TAppConfigForm form(*data);
    ASSERT_NE(Find<QTabWidget>(&form, "pcSettings"), nullptr);
    // The first and the last port combo.
    for (int n : {1, 16}) {
        auto* box = Find<QComboBox>(&form, QStringLiteral("cbCom%1").arg(n));
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isEditable());
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        // Every combo starts with an empty entry, meaning the default device, followed by the
        // found devices in the same order.
        EXPECT_EQ(items.join('\n').toStdString(), (QStringList{QString()} + expected).join('\n').toStdString())
            << "COM" << n;
        EXPECT_EQ(box->currentText(), QString());
    }
}

TEST_F(AppConfigPorts, OkStoresAndAppliesTheChoiceCancelDoesNot)
{
    auto data = MakeData();
    // A stored device must show as the combo's current text when the form opens.
    data->SetPortDevice(5, "/dev/ttyOld");
    {
        TAppConfigForm form(*data);
        EXPECT_EQ(Find<QComboBox>(&form, "cbCom5")->currentText(), "/dev/ttyOld");
        // Index 1 is the first entry after the empty one.
        Find<QComboBox>(&form, "cbCom3")->setCurrentIndex(1);              // the by-id entry
        // The trailing space is expected to be trimmed when the value is stored.
        Find<QComboBox>(&form, "cbCom7")->setEditText("/dev/ttyXRUSB0 ");  // free text
        Find<QComboBox>(&form, "cbCom5")->setEditText("");                 // back to the default
        Find<QPushButton>(&form, "butOk")->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    const QString byId = Root + "/serial/by-id/usb-FTDI_RS485_A1-if00-port0";
    EXPECT_EQ(data->PortDevice(3), byId);
    EXPECT_EQ(data->PortDevice(7), "/dev/ttyXRUSB0");
    EXPECT_EQ(data->PortDevice(5), "");
    // OK also pushes the choices into TXCommPort, not only into the data module.
    EXPECT_EQ(QString::fromStdString(TXCommPort::DeviceName(3)), byId);
    EXPECT_EQ(QString::fromStdString(TXCommPort::DeviceName(7)), "/dev/ttyXRUSB0");

    // Saved and read back by a new data module.
    data->SaveSettings();
    // With the map emptied, the device seen next can only come from the settings that the new data
    // module loaded.
    TXCommPort::SetPortMap({});
    auto again = MakeData();
    EXPECT_EQ(again->PortDevice(3), byId);
    EXPECT_EQ(QString::fromStdString(TXCommPort::DeviceName(7)), "/dev/ttyXRUSB0");

    {
        TAppConfigForm form(*again);
        Find<QComboBox>(&form, "cbCom3")->setEditText("/dev/ttyUSB9");
        Find<QPushButton>(&form, "butCancel")->click();
    }
    // Cancel leaves both the data module and TXCommPort unchanged.
    EXPECT_EQ(again->PortDevice(3), byId);
    EXPECT_EQ(QString::fromStdString(TXCommPort::DeviceName(3)), byId);
}

TEST_F(AppConfigPorts, MissingDeviceFolderGivesOnlyTheEmptyChoice)
{
    // A root that does not exist gives no devices, so each combo holds only the empty entry.
    TAppConfigForm::SetDeviceRoot(Dir.filePath("nowhere"));
    EXPECT_TRUE(TAppConfigForm::SerialDevices().isEmpty());
    auto data = MakeData();
    TAppConfigForm form(*data);
    EXPECT_EQ(Find<QComboBox>(&form, "cbCom1")->count(), 1);
}

}  // namespace
