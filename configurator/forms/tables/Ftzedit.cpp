/*
 * Edits the four intervals of one time zone. SetValues parses each interval text into a start and
 * end time, a weekday mask and holiday-type bits, and fills the controls with them. Accept
 * validates the controls, rebuilds the four texts in FOut, and sets FChanged when any of them
 * differs from the input kept in FIn. Intervals() and Changed() hold meaningful values only after
 * Accept has returned true.
 */
#include "Ftzedit.h"

#include "ui_Ftzedit.h"

#include "Dmappdata.h"

#include <QCoreApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <exception>

namespace {
// "h:nn" or "hh:nn" with hours 0..23 and minutes 0..59.
bool ParseTime(const QString& text, int& hour, int& minute)
{
    // Whitespace is allowed around both parts and minutes need two digits: " 7:05" gives 7 and 5,
    // while "7:5" and "24:00" are rejected.
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2})\\s*:\\s*(\\d{2})\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return false;
    hour = m.captured(1).toInt();
    minute = m.captured(2).toInt();
    return hour <= 23 && minute <= 59;
}

TVrkInterval ParseInterval(const QString& text)
{
    try {
        return TAppData::StrToInterval(text);
    } catch (const std::exception&) {
        // A text that StrToInterval rejects becomes an all-zero interval, shown as 00:00 to 00:00
        // with nothing ticked.
        return {};
    }
}

QString TimeText(int hour, int minute)
{
    return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}
}  // namespace

TTzEditForm::TTzEditForm(QWidget* parent)
    : TTableDialog(parent, QStringLiteral("TzEditForm"), QCoreApplication::translate("Ftzedit", "Редактирование"),
                   QCoreApplication::translate("Ftzedit", "    Параметры временной зоны")),
      ui(std::make_unique<Ui::TTzEditForm>())
{
    ui->setupUi(Body());
    edNum = ui->edNum;
    // Controls are found by object name (edStart1, edEnd1, cbDay1_1 up to cbDay4_7, cbT1_1, cbT2_4
    // and so on), so the form must keep these names; the other methods use the pointers without
    // checks.
    for (int i = 0; i < 4; ++i) {
        TIntervalControls& c = FInt[size_t(i)];
        c.Start = Body()->findChild<QLineEdit*>(QStringLiteral("edStart%1").arg(i + 1));
        c.End = Body()->findChild<QLineEdit*>(QStringLiteral("edEnd%1").arg(i + 1));
        for (int d = 0; d < 7; ++d)
            c.Days[size_t(d)] = Body()->findChild<QCheckBox*>(QStringLiteral("cbDay%1_%2").arg(i + 1).arg(d + 1));
        c.T1 = Body()->findChild<QCheckBox*>(QStringLiteral("cbT1_%1").arg(i + 1));
        c.T2 = Body()->findChild<QCheckBox*>(QStringLiteral("cbT2_%1").arg(i + 1));
    }
    connect(ui->butClearAll, &QPushButton::clicked, this, &TTzEditForm::ClearAll);
}

TTzEditForm::~TTzEditForm() = default;

void TTzEditForm::SetValues(int num, const std::array<QString, 4>& intervals)
{
    FIn = intervals;
    // The number is stored 0-based and shown 1-based.
    edNum->setText(QString::number(num + 1));
    for (size_t i = 0; i < 4; ++i) {
        const TVrkInterval v = ParseInterval(intervals[i]);
        TIntervalControls& c = FInt[i];
        c.Start->setText(TimeText(v[0], v[1]));
        c.End->setText(TimeText(v[2], v[3]));
        for (size_t d = 0; d < 7; ++d)
            c.Days[d]->setChecked((v[4] >> d) & 1);
        c.T1->setChecked(v[5] & 1);
        c.T2->setChecked(v[5] & 2);
    }
}

void TTzEditForm::ClearAll()
{
    for (TIntervalControls& c : FInt) {
        c.Start->setText(QStringLiteral("00:00"));
        c.End->setText(QStringLiteral("00:00"));
        for (QCheckBox* b : c.Days)
            b->setChecked(false);
        c.T1->setChecked(false);
        c.T2->setChecked(false);
    }
}

bool TTzEditForm::Accept()
{
    std::array<TVrkInterval, 4> values{};
    for (size_t i = 0; i < 4; ++i) {
        const TIntervalControls& c = FInt[i];
        int sh = 0, sm = 0, eh = 0, em = 0;
        if (!ParseTime(c.Start->text(), sh, sm))
            return Fail(c.Start, tr("Неверно указано начало интервала!"));
        if (!ParseTime(c.End->text(), eh, em))
            return Fail(c.End, tr("Неверно указано окончание интервала!"));
        // Equal start and end are accepted, so 00:00 to 00:00 passes; only an end before the start
        // is refused. The first bad interval stops Accept with its control focused.
        if (sh * 60 + sm > eh * 60 + em)
            return Fail(c.End, tr("Окончание интервала меньше начала интервала!"));
        uint8_t days = 0;
        for (size_t d = 0; d < 7; ++d)
            if (c.Days[d]->isChecked())
                days |= uint8_t(1u << d);
        values[i] = {uint8_t(sh), uint8_t(sm), uint8_t(eh),
                     uint8_t(em), days,        uint8_t((c.T1->isChecked() ? 1 : 0) | (c.T2->isChecked() ? 2 : 0))};
    }
    // Nothing is stored in FOut until all four intervals have passed validation.
    FChanged = false;
    for (size_t i = 0; i < 4; ++i) {
        FOut[i] = TAppData::IntervalToStr(values[i]);
        // Compared in the form the data module writes, so that an empty text
        // and six zeros count as the same interval.
        if (FOut[i] != TAppData::IntervalToStr(ParseInterval(FIn[i])))
            FChanged = true;
    }
    return true;
}
