#include "Freaders.h"

#include "Dmappdata.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QStringList kReaderTypes = {
    QStringLiteral("Считыватель без клавиатуры"),
    QStringLiteral("Клавиатура"),
    QStringLiteral("Считыватель с клавиатурой"),
    QStringLiteral("Считыватель Dallas Touch Memory"),
    QStringLiteral("Считыватель Цифрал DC-2000A"),
};

const QStringList kPrograms = {
    QStringLiteral("Дверь/считыватель/кнопка"),
    QStringLiteral("Дверь/2 считывателя"),
    QStringLiteral("Турникет/считыватель/кнопка"),
    QStringLiteral("Турникет/2 считывателя"),
    QStringLiteral("Тамбур/2 считывателя/2кнопки"),
    QStringLiteral("Шлюз/2 считывателя"),
    QStringLiteral("Шлюз/2 считывателя/клавиатура"),
};

const QStringList kOptions = {
    QStringLiteral("Изменять счетчик использования карты"),
    QStringLiteral("Использовать дверной контакт"),
    QStringLiteral("Контролировать АПБ"),
    QStringLiteral("Эл. магнитный замок"),
    QStringLiteral("Маскировать удержание двери"),
    QStringLiteral("Маскировать взлом двери"),
    QStringLiteral("Н/З контакт датчика двери"),
    QStringLiteral("Н/З контакт кнопки выход"),
    QStringLiteral("Подтверждение при отказе в доступе"),
    QStringLiteral("Подтверждение при предоставлении"),
    QStringLiteral("Регистрация карточек при проходе"),
    QStringLiteral("Регистрация карточек при взломе двери"),
};

// Programs that bind two readers; reader 4 does not offer program 6.
bool PairProgram(int program, bool withKeypadLock)
{
    return program == 1 || program == 3 || program == 4 || program == 5 || (withKeypadLock && program == 6);
}

bool TwoReaderProgram(int program)
{
    return program == 1 || program == 3 || program == 4 || program == 5;
}

} // namespace

TReadersForm::TReadersForm(TAppData& data, QWidget* parent)
    : TFixedEditorForm(data, parent, QStringLiteral("ReadersForm"),
                       QStringLiteral("Конфигуратор MORVEL - Считыватели"), QStringLiteral("  Считыватели"))
{
    auto* layout = new QVBoxLayout(Body());
    FPages = new QTabWidget(Body());
    FPages->setObjectName(QStringLiteral("pcReaders"));
    layout->addWidget(FPages);
    for (int page = 0; page < 2; ++page) {
        auto* w = new QWidget(FPages);
        w->setObjectName(QStringLiteral("tsReaders%1").arg(page + 1));
        auto* row = new QHBoxLayout(w);
        row->addWidget(BuildReader(w, page * 2 + 1));
        row->addWidget(BuildReader(w, page * 2 + 2));
        FPages->addTab(w, page == 0 ? QStringLiteral("Считыватели 1, 2") : QStringLiteral("Считыватели 3, 4"));
    }
}

QWidget* TReadersForm::BuildReader(QWidget* page, int n)
{
    auto* box = new QGroupBox(page);
    auto* form = new QFormLayout(box);
    // Labels above the controls, so that two readers fit side by side.
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    auto* num = new QLineEdit(QString::number(n), box);
    num->setObjectName(QStringLiteral("edRdrNum%1").arg(n));
    num->setReadOnly(true);
    form->addRow(QStringLiteral("Считыватель:"), num);

    TReaderControls& c = FRdr[size_t(n - 1)];
    c.Type = MakeCombo(box, QStringLiteral("cbType%1").arg(n), kReaderTypes);
    c.Prog = MakeCombo(box, QStringLiteral("cbProg%1").arg(n), n == 4 ? kPrograms.mid(0, 6) : kPrograms);
    c.Flags = new QListWidget(box);
    c.Flags->setObjectName(QStringLiteral("cbFlags%1").arg(n));
    for (const QString& text : kOptions) {
        auto* item = new QListWidgetItem(text, c.Flags);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    c.Flags->setMinimumHeight(c.Flags->sizeHintForRow(0) * kOptions.size() + 2 * c.Flags->frameWidth() + 4);
    c.TOHold = MakeSpin(box, QStringLiteral("edTOHold%1").arg(n), 1, 255);
    c.LockerTime = MakeSpin(box, QStringLiteral("edLockerTime%1").arg(n), 1, 255);
    c.LockerDelay = MakeSpin(box, QStringLiteral("edLockerDelay%1").arg(n), 0, 255);
    c.AreaExit = MakeSpin(box, QStringLiteral("edAreaExit%1").arg(n), 0, 254);
    c.AreaEnter = MakeSpin(box, QStringLiteral("edAreaEnter%1").arg(n), 0, 254);

    form->addRow(QStringLiteral("Тип считывателя:"), c.Type);
    form->addRow(QStringLiteral("Программа:"), c.Prog);
    form->addRow(QStringLiteral("Флаги:"), c.Flags);
    form->addRow(QStringLiteral("Таймаут удержания двери:"), c.TOHold);
    form->addRow(QStringLiteral("Время замка:"), c.LockerTime);
    form->addRow(QStringLiteral("Задержка:"), c.LockerDelay);
    form->addRow(QStringLiteral("Номер зоны выхода:"), c.AreaExit);
    form->addRow(QStringLiteral("Номер зоны входа:"), c.AreaEnter);

    Watch(c.Type);
    Watch(c.Flags);
    for (QSpinBox* s : {c.TOHold, c.LockerTime, c.LockerDelay, c.AreaExit, c.AreaEnter})
        Watch(s);
    // Pairing first, so that the change event sees both programs.
    connect(c.Prog, &QComboBox::currentIndexChanged, this, [this, n] { ProgramChanged(n - 1); });
    Watch(c.Prog);
    return box;
}

void TReadersForm::FillControls()
{
    FPages->setCurrentIndex(0);
    for (size_t i = 0; i < 4; ++i) {
        const TVrkRdrRec& r = Data().Readers[i];
        TReaderControls& c = FRdr[i];
        c.Type->setCurrentIndex(int(r.Type) - 1);
        c.Prog->setCurrentIndex(r.Program < c.Prog->count() ? int(r.Program) : -1);
        for (int bit = 0; bit < c.Flags->count(); ++bit)
            c.Flags->item(bit)->setCheckState((r.Flags >> bit) & 1 ? Qt::Checked : Qt::Unchecked);
        c.TOHold->setValue(r.HoldTimeout);
        c.LockerTime->setValue(r.LockTime);
        c.LockerDelay->setValue(r.LockDelay);
        c.AreaExit->setValue(r.ExitArea);
        c.AreaEnter->setValue(r.EntryArea);
    }
}

void TReadersForm::ProgramChanged(int reader)
{
    if (Loading() || FPairing)
        return;
    const int first = reader < 2 ? 0 : 2;
    const bool withSix = first == 0;
    QComboBox* changed = FRdr[size_t(reader)].Prog;
    QComboBox* other = FRdr[size_t(reader == first ? first + 1 : first)].Prog;
    if (!PairProgram(FRdr[size_t(first)].Prog->currentIndex(), withSix)
        && !PairProgram(FRdr[size_t(first + 1)].Prog->currentIndex(), withSix))
        return;
    const int program = changed->currentIndex();
    // Reader 4 has no program 6; the apply check refuses such a pair.
    if (program < 0 || program >= other->count())
        return;
    FPairing = true;
    other->setCurrentIndex(program);
    FPairing = false;
}

bool TReadersForm::CheckPair(int first)
{
    const int a = FRdr[size_t(first)].Prog->currentIndex();
    QComboBox* second = FRdr[size_t(first + 1)].Prog;
    const int b = second->currentIndex();
    const bool ok = TwoReaderProgram(a) ? b == a : !TwoReaderProgram(b);
    if (ok)
        return true;
    FPages->setCurrentIndex(first / 2);
    return Fail(second, QStringLiteral("Неверно указана программа парного считывателя!"));
}

bool TReadersForm::StoreControls()
{
    if (!CheckPair(0) || !CheckPair(2))
        return false;
    for (size_t i = 0; i < 4; ++i) {
        TVrkRdrRec& r = Data().Readers[i];
        const TReaderControls& c = FRdr[i];
        r.Num = int32_t(i);
        // A list with nothing chosen keeps the stored value.
        if (c.Type->currentIndex() >= 0)
            r.Type = uint8_t(c.Type->currentIndex() + 1);
        if (c.Prog->currentIndex() >= 0)
            r.Program = uint8_t(c.Prog->currentIndex());
        r.Valid = 1;
        // Bits above the twelve options are kept as they came.
        uint16_t flags = uint16_t(r.Flags & ~0x0FFFu);
        for (int bit = 0; bit < c.Flags->count(); ++bit)
            if (c.Flags->item(bit)->checkState() == Qt::Checked)
                flags |= uint16_t(1u << bit);
        r.Flags = flags;
        r.HoldTimeout = uint8_t(c.TOHold->value());
        r.LockTime = uint8_t(c.LockerTime->value());
        r.LockDelay = uint8_t(c.LockerDelay->value());
        r.ExitArea = uint8_t(c.AreaExit->value());
        r.EntryArea = uint8_t(c.AreaEnter->value());
        r.Changed = true;
    }
    Data().Modified = true;
    return true;
}
