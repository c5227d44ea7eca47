/*
 * Edits one event link: the event that triggers it, the object it comes from, the action with its
 * device and parameter, and a filter. SetValues stores the input in FIn and fills the lists in
 * dependency order: source type, then sources and events, then action, then target and parameter.
 * Later changes of source type or action refill the dependent lists and reselect the stored values
 * where they still fit. FFilling blocks the change handlers while lists are being refilled, and
 * UpdateEnabled enables only the widgets that matter for the current choices. Accept validates the
 * choices and builds FOut, which is read through Values and Changed.
 */
#include "Flinkedit.h"

#include "Dmappdata.h"
#include "ui_Flinkedit.h"

#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <utility>
#include <vector>

namespace {
// Code used both for the event of an unused link and for "no action chosen".
constexpr int kUnused = 255;
// Action code 5, the move-all action, which takes a zone as its parameter and no target device.
constexpr int kActionMoveAll = 5;
// Stored zone value of the free-pass item in the zone list.
constexpr int kFreePass = 255;

QStringList SourceTypes()
{
    return {QCoreApplication::translate("Flinkedit", "Контроллер"),
            QCoreApplication::translate("Flinkedit", "Временная зона"),
            QCoreApplication::translate("Flinkedit", "Считыватель"),
            QCoreApplication::translate("Flinkedit", "Дополнительный вход")};
}
// List row i stands for action code i + 1, except the last row, which stands for code 7.
QStringList Actions()
{
    return {QCoreApplication::translate("Flinkedit", "Выключить реле"),
            QCoreApplication::translate("Flinkedit", "Включить реле"),
            QCoreApplication::translate("Flinkedit", "Импульс реле"),
            QCoreApplication::translate("Flinkedit", "Изменить режим считывателя"),
            QCoreApplication::translate("Flinkedit", "Переместить всех абонентов в зону"),
            QCoreApplication::translate("Flinkedit", "Предоставить доступ")};
}
// Row i is stored as data value i + 1 for the reader-mode action.
QStringList Modes()
{
    return {QCoreApplication::translate("Flinkedit", "Карта"),
            QCoreApplication::translate("Flinkedit", "Общий код"),
            QCoreApplication::translate("Flinkedit", "Карта или ПИН"),
            QCoreApplication::translate("Flinkedit", "Карта и ПИН"),
            QCoreApplication::translate("Flinkedit", "ПИН"),
            QCoreApplication::translate("Flinkedit", "Разблокирован"),
            QCoreApplication::translate("Flinkedit", "Заблокирован"),
            QCoreApplication::translate("Flinkedit", "Чтение карт")};
}
QStringList Filters()
{
    return {QCoreApplication::translate("Flinkedit", "Любой абонент"),
            QCoreApplication::translate("Flinkedit", "Только сотрудники"),
            QCoreApplication::translate("Flinkedit", "Только посетители")};
}

// Event codes each source type offers, in list order.
std::vector<int> EventsOf(int sourceType)
{
    // Must stay in step with SourceTypeOf. Type 2 lists codes 0–10, then 19–27, then 35 and 36, in
    // that order; type 4 gives the relay events.
    switch (sourceType) {
    case 0: return {15, 16, 17, 18};
    case 1: return {33, 34};
    case 2: {
        std::vector<int> codes;
        for (int c = 0; c <= 10; ++c)
            codes.push_back(c);
        for (int c = 19; c <= 27; ++c)
            codes.push_back(c);
        codes.push_back(35);
        codes.push_back(36);
        return codes;
    }
    case 3: return {11, 12};
    case 4: return {13, 14};
    default: return {};
    }
}

QString EventText(int code)
{
    // Codes 11–14 get their own wording here; every other code takes the name that
    // TAppData::EventName gives.
    switch (code) {
    case 11: return QCoreApplication::translate("Flinkedit", "Тревога");
    case 12: return QCoreApplication::translate("Flinkedit", "Сброс тревоги");
    case 13: return QCoreApplication::translate("Flinkedit", "Включение реле");
    case 14: return QCoreApplication::translate("Flinkedit", "Выключение реле");
    default: return TAppData::EventName(code);
    }
}

int ActionToIndex(int action)
{
    // Codes 1–5 map to list rows 0–4 and code 7 maps to row 5. Any other code, such as 255, leaves
    // no action chosen.
    if (action >= 1 && action <= 5)
        return action - 1;
    if (action == 7)
        return 5;
    return -1;
}

void SelectIfThere(QComboBox* box, int index)
{
    // An out-of-range index clears the selection instead of keeping a stale one.
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}
}  // namespace

int TLinkEditForm::SourceTypeOf(int evCode)
{
    // Inverse of EventsOf; for example, code 20 falls in 19–27 and gives type 2, the reader.
    if (evCode >= 15 && evCode <= 18)
        return 0;
    if (evCode == 33 || evCode == 34)
        return 1;
    if ((evCode >= 0 && evCode <= 10) || (evCode >= 19 && evCode <= 27) || evCode == 35 || evCode == 36)
        return 2;
    if (evCode == 11 || evCode == 12)
        return 3;
    if (evCode == 13 || evCode == 14)
        return 4;
    return -1;
}

TLinkEditForm::TLinkEditForm(QWidget* parent)
    : TTableDialog(parent, QStringLiteral("LinkEditForm"), QCoreApplication::translate("Flinkedit", "Редактирование"),
                   QCoreApplication::translate("Flinkedit", "    Параметры связи событий")),
      ui(std::make_unique<Ui::TLinkEditForm>())
{
    ui->setupUi(Body());
    edLinkNum = ui->edLinkNum;
    cbActive = ui->cbActive;
    lblSrcType = ui->lblSrcType;
    cbSrcType = ui->cbSrcType;
    cbSrcType->addItems(SourceTypes());
    lblSource = ui->lblSource;
    cbSource = ui->cbSource;
    lblEvent = ui->lblEvent;
    cbEvent = ui->cbEvent;
    lblAction = ui->lblAction;
    cbAction = ui->cbAction;
    cbAction->addItems(Actions());
    lblTarget = ui->lblTarget;
    cbTarget = ui->cbTarget;
    lblParam = ui->lblParam;
    edParam = ui->edParam;
    cbParam = ui->cbParam;
    lblFilter = ui->lblFilter;
    cbFilter = ui->cbFilter;
    cbFilter->addItems(Filters());

    connect(cbActive, &QCheckBox::toggled, this, &TLinkEditForm::UpdateEnabled);
    // A new source type changes both the objects and the events it offers, so both lists are
    // refilled and the stored values are reselected where they still fit.
    connect(cbSrcType, &QComboBox::currentIndexChanged, this, [this] {
        if (FFilling)
            return;
        FillSources();
        FillEvents();
        UpdateEnabled();
    });
    // A new action changes the target list and the kind of parameter, so both are rebuilt.
    connect(cbAction, &QComboBox::currentIndexChanged, this, [this] {
        if (FFilling)
            return;
        FillParameter();
        UpdateEnabled();
    });
    connect(cbEvent, &QComboBox::currentIndexChanged, this, &TLinkEditForm::UpdateEnabled);
}

TLinkEditForm::~TLinkEditForm() = default;

void TLinkEditForm::SetValues(int linkNumber, const TLinkValues& values)
{
    FIn = values;
    // Set before touching the lists so that their change signals neither refill the lists a second
    // time nor compute enabling on half-filled lists.
    FFilling = true;
    edLinkNum->setText(QString::number(linkNumber));
    cbActive->setChecked(values.EvCode != kUnused);
    // Source type 4 has no item: the list then shows nothing.
    SelectIfThere(cbSrcType, SourceTypeOf(values.EvCode) <= 3 ? SourceTypeOf(values.EvCode) : -1);
    FillSources();
    FillEvents();
    // The action is selected before FillParameter runs, because FillParameter reads it through
    // SelectedAction.
    cbAction->setCurrentIndex(ActionToIndex(values.Action));
    FillParameter();
    SelectIfThere(cbFilter, values.Filter);
    FFilling = false;
    // Enabling is computed once, after every list holds its final choice.
    UpdateEnabled();
}

void TLinkEditForm::FillSources()
{
    cbSource->clear();
    // The controller type, index 0, has no objects, so the list stays empty and UpdateEnabled
    // disables it.
    switch (cbSrcType->currentIndex()) {
    case 1:
        for (int i = 1; i <= 64; ++i)
            cbSource->addItem(tr("Временная зона %1").arg(i));
        break;
    case 2:
        for (int i = 1; i <= 4; ++i)
            cbSource->addItem(tr("Считыватель %1").arg(i));
        break;
    case 3:
        for (int i = 1; i <= 4; ++i)
            cbSource->addItem(tr("Дополнительный вход %1").arg(i));
        break;
    default: break;
    }
    // The stored source index is kept across type changes; for example, a stored index of 10 fits
    // the 64 time zones but clears for the 4 readers.
    SelectIfThere(cbSource, FIn.EvSource);
}

void TLinkEditForm::FillEvents()
{
    // The flag is saved and restored so that a call from SetValues, where it is already true,
    // leaves it true.
    const bool filling = FFilling;
    // Clearing and adding rows fire currentIndexChanged, which would otherwise run UpdateEnabled
    // on a half-built list.
    FFilling = true;
    cbEvent->clear();
    const int type = cbSrcType->currentIndex();
    int select = -1;
    if (type >= 0) {
        for (int code : EventsOf(type)) {
            // The row index is taken before the add, so it is the index of the row about to be
            // added. The stored code is selected only if the new type offers it.
            if (code == FIn.EvCode)
                select = cbEvent->count();
            // Each row carries its event code as item data, which SelectedEvent returns.
            cbEvent->addItem(EventText(code), code);
        }
    }
    cbEvent->setCurrentIndex(select);
    FFilling = filling;
}

void TLinkEditForm::FillParameter()
{
    const int action = SelectedAction();
    cbTarget->clear();
    // Relay actions 1–3 target the auxiliary outputs and actions 4 and 7 target the readers;
    // move-all gets an empty list.
    if (action >= 1 && action <= 3) {
        for (int i = 1; i <= 4; ++i)
            cbTarget->addItem(tr("Дополнительный выход %1").arg(i));
    } else if (action == 4 || action == 7) {
        for (int i = 1; i <= 4; ++i)
            cbTarget->addItem(tr("Считыватель %1").arg(i));
    }
    SelectIfThere(cbTarget, FIn.Device);

    cbParam->clear();
    edParam->setValue(0);
    // Only the relay actions show the number box. All other actions show the list, including
    // action 7, whose list gets no entries.
    const bool number = action >= 1 && action <= 3;
    edParam->setVisible(number);
    cbParam->setVisible(!number);
    switch (action) {
    case 1:
    case 2: lblParam->setText(tr("Длительность (с):")); break;
    case 3:
        lblParam->setText(tr("Длительность (с):"));
        // Only the pulse action loads the stored duration, and only a value in 0–255; actions 1
        // and 2 keep 0.
        edParam->setValue(FIn.Data >= 0 && FIn.Data <= 255 ? FIn.Data : 0);
        break;
    case 4:
        lblParam->setText(tr("Режим:"));
        cbParam->addItems(Modes());
        // Stored mode values start at 1, so value 3 selects row 2.
        SelectIfThere(cbParam, FIn.Data - 1);
        break;
    case kActionMoveAll: {
        lblParam->setText(tr("Зона:"));
        // The zone list keeps each value as item data: free pass comes first with 255, then zones
        // 1–254. findData therefore reselects by stored value, and an unknown value selects
        // nothing.
        cbParam->addItem(tr("Свободный проход"), kFreePass);
        for (int z = 1; z <= 254; ++z)
            cbParam->addItem(tr("Зона %1").arg(z), z);
        cbParam->setCurrentIndex(cbParam->findData(FIn.Data));
        break;
    }
    case 7: lblParam->setText(tr("Данные:")); break;
    default: break;
    }
}

int TLinkEditForm::SelectedAction() const
{
    const int index = cbAction->currentIndex();
    if (index < 0)
        return kUnused;
    // Row 5 maps to code 7, so the codes run 1, 2, 3, 4, 5, 7 and 6 is never produced.
    return index == 5 ? 7 : index + 1;
}

int TLinkEditForm::SelectedEvent() const
{
    return cbEvent->currentIndex() >= 0 ? cbEvent->currentData().toInt() : -1;
}

void TLinkEditForm::UpdateEnabled()
{
    if (FFilling)
        return;
    const bool on = cbActive->isChecked();
    const int action = SelectedAction();
    for (QWidget* w :
         {static_cast<QWidget*>(lblSrcType), static_cast<QWidget*>(cbSrcType), static_cast<QWidget*>(lblEvent),
          static_cast<QWidget*>(cbEvent), static_cast<QWidget*>(lblAction), static_cast<QWidget*>(cbAction)})
        w->setEnabled(on);
    // A source type of -1 also enables the empty source list; only the controller type disables
    // it.
    const bool source = on && cbSrcType->currentIndex() != 0;
    lblSource->setEnabled(source);
    cbSource->setEnabled(source);
    const bool target = on && action != kActionMoveAll;
    lblTarget->setEnabled(target);
    cbTarget->setEnabled(target);
    // The number box is enabled only for the pulse action, so actions 1 and 2 show it disabled at
    // 0.
    lblParam->setEnabled(on && (action == 3 || action == 4 || action == kActionMoveAll));
    edParam->setEnabled(on && action == 3);
    cbParam->setEnabled(on && (action == 4 || action == kActionMoveAll));
    // The filter applies only to event code 0.
    const bool filter = on && SelectedEvent() == 0;
    lblFilter->setEnabled(filter);
    cbFilter->setEnabled(filter);
}

bool TLinkEditForm::Accept()
{
    if (!cbActive->isChecked()) {
        // An inactive link is stored as unused with every other field zero. It counts as changed
        // only if the link was in use before.
        FChanged = FIn.EvCode != kUnused;
        FOut = TLinkValues{kUnused, 0, 0, 0, 0, 0};
        return true;
    }
    const int type = cbSrcType->currentIndex();
    const int action = SelectedAction();
    // The checks run in the order of the form, and Fail receives the first widget that is missing
    // a choice.
    if (type < 0)
        return Fail(cbSrcType, tr("Не указан источник события!"));
    if (type != 0 && cbSource->currentIndex() < 0)
        return Fail(cbSource, tr("Не указан объект источник события!"));
    if (SelectedEvent() < 0)
        return Fail(cbEvent, tr("Не указано событие!"));
    if (action == kUnused)
        return Fail(cbAction, tr("Не указано действие!"));
    if (action == 4 && cbParam->currentIndex() < 0)
        return Fail(cbParam, tr("Не указан режим считывателя!"));
    if (action == kActionMoveAll && cbParam->currentIndex() < 0)
        return Fail(cbParam, tr("Не указана зона доступа!"));
    // Reader modes need their reader too: a link without one would store no device.
    if (action != kActionMoveAll && cbTarget->currentIndex() < 0)
        return Fail(cbTarget, tr("Не указан целевой объект!"));

    FChanged = true;
    FOut.EvCode = SelectedEvent();
    // The controller has no objects, so its source index is stored as 0.
    FOut.EvSource = type == 0 ? 0 : cbSource->currentIndex();
    FOut.Action = action;
    switch (action) {
    case 3:
        FOut.Device = cbTarget->currentIndex();
        FOut.Data = edParam->value();
        break;
    case 4:
    case 7:
        FOut.Device = cbTarget->currentIndex();
        // The list row plus 1 gives the stored mode. Action 7 has an empty parameter list, so its
        // row of -1 gives 0.
        FOut.Data = cbParam->currentIndex() + 1;
        break;
    case kActionMoveAll:
        FOut.Device = 0;
        // The zone value comes from the item data, which is 255 for free pass.
        FOut.Data = cbParam->currentData().toInt();
        break;
    default:
        FOut.Device = cbTarget->currentIndex();
        FOut.Data = 0;
        break;
    }
    // An unselected filter is stored as 0.
    FOut.Filter = std::max(cbFilter->currentIndex(), 0);
    return true;
}
