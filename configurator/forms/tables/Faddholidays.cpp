#include "Faddholidays.h"

#include "ui_Faddholidays.h"

#include <QListWidget>
#include <QPushButton>

namespace {
const QStringList kItems = {
    QStringLiteral("1, 2, 3, 4 и 5 января - Новый год"),
    QStringLiteral("7 января - Рождество Христово"),
    QStringLiteral("23 февраля - День защитника Отечества"),
    QStringLiteral("8 марта - Международный женский день"),
    QStringLiteral("1 мая - Праздник Весны и Труда"),
    QStringLiteral("9 мая - День Победы"),
    QStringLiteral("12 июня - День России"),
    QStringLiteral("4 ноября - День народного единства"),
};
}  // namespace

const std::array<TAddHolidaysForm::TFixedDate, 12>& TAddHolidaysForm::Dates()
{
    static const std::array<TFixedDate, 12> dates = {{
        {0, 1, 1},
        {0, 2, 1},
        {0, 3, 1},
        {0, 4, 1},
        {0, 5, 1},
        {1, 7, 1},
        {2, 23, 2},
        {3, 8, 3},
        {4, 1, 5},
        {5, 9, 5},
        {6, 12, 6},
        {7, 4, 11},
    }};
    return dates;
}

TAddHolidaysForm::TAddHolidaysForm(QWidget* parent)
    : TTableDialog(parent, QStringLiteral("AddHolidaysForm"), QStringLiteral("Добавить праздники"),
                   QStringLiteral("    Ежегодные праздники"), QStringLiteral("Добавить")),
      ui(std::make_unique<Ui::TAddHolidaysForm>())
{
    ui->setupUi(Body());
    clbHolidays = ui->clbHolidays;
    for (const QString& text : kItems) {
        auto* item = new QListWidgetItem(text, clbHolidays);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    clbHolidays->setMinimumWidth(clbHolidays->sizeHintForColumn(0) + 40);
    connect(ui->butSelectAll, &QPushButton::clicked, this, [this] { CheckAll(true); });
    connect(ui->butClearAll, &QPushButton::clicked, this, [this] { CheckAll(false); });
}

TAddHolidaysForm::~TAddHolidaysForm() = default;

void TAddHolidaysForm::CheckAll(bool on)
{
    for (int i = 0; i < clbHolidays->count(); ++i)
        clbHolidays->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

bool TAddHolidaysForm::Selected(int item) const
{
    return item >= 0 && item < clbHolidays->count() && clbHolidays->item(item)->checkState() == Qt::Checked;
}

bool TAddHolidaysForm::Accept()
{
    for (int i = 0; i < clbHolidays->count(); ++i)
        if (Selected(i))
            return true;
    return Fail(clbHolidays, QStringLiteral("Не выбран ни один из праздников!"));
}
