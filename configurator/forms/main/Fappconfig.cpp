/*
 * Runs the program settings dialog. It copies the data module's settings into the controls when it
 * is built, and writes them back only when OK passes the search address check. The serial port
 * page is built in code, with one editable combo per port. Each combo lists the devices found by
 * scanning a device folder whose root is a shared static that can be redirected. Numbered device
 * names are sorted by their numeric value.
 */
#include "Fappconfig.h"

#include "ui_Fappconfig.h"

#include "Addrtext.h"
#include "Dmappdata.h"
#include "Ulanguage.h"
#include "Umessagebox.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

#include <algorithm>

namespace {

// A function-local static, so every dialog shares one root; it starts as /dev until SetDeviceRoot
// changes it.
QString& DeviceRootStore()
{
    static QString root = QStringLiteral("/dev");
    return root;
}

// Natural order: runs of digits compare by value (ttyS2 before ttyS10).
bool NaturalLess(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype i0 = i, j0 = j;
            while (i < a.size() && a[i].isDigit())
                ++i;
            while (j < b.size() && b[j].isDigit())
                ++j;
            QString x = a.mid(i0, i - i0), y = b.mid(j0, j - j0);
            // Leading zeros are dropped, keeping one digit, so 007 and 7 compare equal and the
            // walk moves on past both runs.
            while (x.size() > 1 && x.startsWith('0'))
                x.remove(0, 1);
            while (y.size() > 1 && y.startsWith('0'))
                y.remove(0, 1);
            // Once zeros are gone, the longer digit run is the larger number, and equal-length
            // runs compare as text, which matches numeric order. For ttyS2 against ttyS10 the runs
            // are 2 and 10, so the length test returns true.
            if (x.size() != y.size())
                return x.size() < y.size();
            if (x != y)
                return x < y;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    // One name has run out: the one with less left sorts first, so ttyS sorts before ttyS0; equal
    // leftovers give false, which keeps the order strict.
    return a.size() - i < b.size() - j;
}

// Entries of one folder matching a pattern, devices and symlinks included,
// in natural order (ttyS2 before ttyS10).
QStringList ListDevices(const QString& folder, const QString& pattern)
{
    QDir dir(folder);
    // System adds entries such as device nodes that Files alone leaves out; a missing folder
    // yields an empty list.
    QStringList names = dir.entryList({pattern}, QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    std::sort(names.begin(), names.end(), NaturalLess);
    QStringList paths;
    for (const QString& name : names)
        paths << dir.filePath(name);
    return paths;
}

}  // namespace

void TAppConfigForm::SetDeviceRoot(const QString& root)
{
    DeviceRootStore() = root.isEmpty() ? QStringLiteral("/dev") : root;
}

QString TAppConfigForm::DeviceRoot()
{
    return DeviceRootStore();
}

QStringList TAppConfigForm::SerialDevices()
{
    const QString root = DeviceRoot();
    // All of serial/by-id is taken, then the three name groups from the root itself; the groups
    // are joined without any check between them.
    QStringList devices = ListDevices(root + QStringLiteral("/serial/by-id"), QStringLiteral("*"));
    for (const char* pattern : {"ttyUSB*", "ttyACM*", "ttyS*"})
        devices << ListDevices(root, QString::fromLatin1(pattern));
    return devices;
}

TAppConfigForm::TAppConfigForm(TAppData& data, QWidget* parent)
    : QDialog(parent), FData(data), ui(new Ui::TAppConfigForm)
{
    ui->setupUi(this);
    CreatePortControls();
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(ui->butOk, &QPushButton::clicked, this, &TAppConfigForm::butOkClick);
    connect(ui->butCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->butCardholdersPath, &QToolButton::clicked, this, &TAppConfigForm::butCardholdersPathClick);
    connect(ui->butControllersPath, &QToolButton::clicked, this, &TAppConfigForm::butControllersPathClick);
    // FormShow must follow CreatePortControls because it fills the port combos; before them the
    // port loop would find none.
    FormShow();
    // Centred on the screen, not on the main window.
    adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TAppConfigForm::~TAppConfigForm() = default;

void TAppConfigForm::FormShow()
{
    ui->cbCardDisplayType->setCurrentIndex(FData.CardDisplayType());
    ui->edTimerInterval->setValue(FData.TimerInterval());
    ui->edReplyWait->setValue(FData.ReplyWait());
    ui->edSilenceLimit->setValue(FData.SilenceLimit());
    ui->edLocalPort->setValue(FData.LocalPort());
    ui->edSearchAddress->setText(FData.SearchAddress());
    ui->edSearchPort->setValue(FData.SearchPort());
    ui->cbReplyPaced->setChecked(FData.ReplyPaced());
    ui->edCaptureFile->setText(FData.CaptureFile());
    ui->edCardholdersPath->setText(FData.CardholdersPath());
    ui->edControllersPath->setText(FData.ControllersPath());
    ui->edDefCellCount->setValue(FData.DefCellCount());
    ui->edDefEventCount->setValue(FData.DefEventCount());
    // The combo's item order must match the TLanguageChoice values, since the stored choice is
    // used as an index here and read back as one in butOkClick.
    ui->cbLanguage->setCurrentIndex(int(StoredLanguageChoice()));
    // The data module numbers ports from 1. An editable combo accepts any text, so a stored device
    // missing from the scanned list still shows as typed.
    for (int n = 1; n <= FPortBoxes.size(); ++n)
        FPortBoxes[n - 1]->setCurrentText(FData.PortDevice(n));
}

void TAppConfigForm::CreatePortControls()
{
    // The folder is scanned once, when the dialog is built; devices plugged in later appear only
    // in a new dialog.
    const QStringList devices = SerialDevices();
    const int rows = (VRK_COM_PORTS + 1) / 2;
    for (int n = 1; n <= VRK_COM_PORTS; ++n) {
        auto* box = new QComboBox(ui->tsPorts);
        box->setObjectName(QStringLiteral("cbCom%1").arg(n));
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setMinimumContentsLength(24);
        // Empty first: the port keeps the device it opens without a map.
        box->addItem(QString());
        box->addItems(devices);
        // What an empty choice opens: $VARTEK_COM<n> or /dev/ttyS<n-1>.
        QString fallback = qEnvironmentVariable(qPrintable(QStringLiteral("VARTEK_COM%1").arg(n)));
        if (fallback.isEmpty())
            fallback = QStringLiteral("/dev/ttyS%1").arg(n - 1);
        box->lineEdit()->setPlaceholderText(fallback);
        auto* label = new QLabel(QStringLiteral("COM %1:").arg(n), ui->tsPorts);
        label->setBuddy(box);
        // Ports fill the first column downwards, then the second, and each uses two grid cells for
        // the label and the combo. For 5 ports rows is 3, so COM 4 gets row 0, column 2.
        const int row = (n - 1) % rows, col = (n - 1) / rows * 2;
        ui->layPorts->addWidget(label, row, col);
        ui->layPorts->addWidget(box, row, col + 1);
        FPortBoxes << box;
    }
}

void TAppConfigForm::butOkClick()
{
    // The search sends to this address: it must be one.
    const QString searchAddress = ui->edSearchAddress->text().trimmed();
    // An empty field is refused here, and any exception from StrToIp also marks the text as not an
    // address.
    bool addressOk = !searchAddress.isEmpty();
    try {
        StrToIp(searchAddress.toStdString());
    } catch (...) {
        addressOk = false;
    }
    if (!addressOk) {
        // The network page is brought forward so the focused field is visible; the dialog stays
        // open for correction.
        ui->pcSettings->setCurrentWidget(ui->tsNetwork);
        ui->edSearchAddress->setFocus();
        TMessageBox::Warning(this, windowTitle(), tr("Неверный адрес поиска контроллеров!"));
        return;
    }
    FData.SetCardDisplayType(ui->cbCardDisplayType->currentIndex());
    FData.SetDefCellCount(ui->edDefCellCount->value());
    FData.SetDefEventCount(ui->edDefEventCount->value());
    FData.SetTimerInterval(ui->edTimerInterval->value());
    FData.SetReplyWait(ui->edReplyWait->value());
    FData.SetSilenceLimit(ui->edSilenceLimit->value());
    FData.ChangeCardholdersPath(ui->edCardholdersPath->text());
    FData.ChangeControllersPath(ui->edControllersPath->text());
    FData.SetLocalPort(ui->edLocalPort->value());
    FData.SetSearchAddress(searchAddress);
    FData.SetSearchPort(ui->edSearchPort->value());
    FData.SetReplyPaced(ui->cbReplyPaced->isChecked());
    for (int n = 1; n <= FPortBoxes.size(); ++n)
        FData.SetPortDevice(n, FPortBoxes[n - 1]->currentText());
    FData.ApplyPortMap();
    // Only the capture file name comes from this dialog; the current capture authorization is
    // passed back unchanged.
    FData.SetCaptureFile(ui->edCaptureFile->text(), FData.CaptureAuth());
    // Read at the program's start: the windows already open keep their texts.
    StoreLanguageChoice(TLanguageChoice(ui->cbLanguage->currentIndex()));
    accept();
}

void TAppConfigForm::butCardholdersPathClick()
{
    // OpenDialog1
    QString name = TFileDialog::GetOpenFileName(this, tr("Открыть"), ui->edCardholdersPath->text(),
                                                tr("Файлы CSV (*.csv)"), QStringLiteral("csv"));
    if (!name.isEmpty())
        ui->edCardholdersPath->setText(name);
}

void TAppConfigForm::butControllersPathClick()
{
    // OpenDialog2
    QString name = TFileDialog::GetOpenFileName(this, tr("Открыть"), ui->edControllersPath->text(),
                                                tr("Файлы DAT (*.dat)"), QStringLiteral("dat"));
    if (!name.isEmpty())
        ui->edControllersPath->setText(name);
}
