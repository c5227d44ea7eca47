/*
 * Edits the four readers, one tab per pair, each with a type list, a program list, twelve option
 * checkboxes and five timing and area spin boxes. Readers form pairs: 1-2 and 3-4. While either
 * reader of a pair has a two-reader program, ProgramChanged copies a new program choice to the
 * partner, and CheckPair refuses to apply a pair whose programs do not agree. FillControls maps
 * 1-based stored types and 0-based programs to list indexes. StoreControls writes every reader
 * back and always sets Changed.
 */
#include "Freaders.h"

#include "Dmappdata.h"
#include "ui_Freaders.h"

#include <QCoreApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>

namespace {

// The stored reader type is the list index + 1.
QStringList ReaderTypes()
{
    return {
        QCoreApplication::translate("Freaders", "Считыватель без клавиатуры"),
        QCoreApplication::translate("Freaders", "Клавиатура"),
        QCoreApplication::translate("Freaders", "Считыватель с клавиатурой"),
        QCoreApplication::translate("Freaders", "Считыватель Dallas Touch Memory"),
        QCoreApplication::translate("Freaders", "Считыватель Цифрал DC-2000A"),
    };
}

// The list index is the stored program number; reader 4 gets only the first six.
QStringList Programs()
{
    return {
        QCoreApplication::translate("Freaders", "Дверь/считыватель/кнопка"),
        QCoreApplication::translate("Freaders", "Дверь/2 считывателя"),
        QCoreApplication::translate("Freaders", "Турникет/считыватель/кнопка"),
        QCoreApplication::translate("Freaders", "Турникет/2 считывателя"),
        QCoreApplication::translate("Freaders", "Тамбур/2 считывателя/2кнопки"),
        QCoreApplication::translate("Freaders", "Шлюз/2 считывателя"),
        QCoreApplication::translate("Freaders", "Шлюз/2 считывателя/клавиатура"),
    };
}

// The list order is the bit order in Flags, starting from bit 0.
QStringList Options()
{
    return {
        QCoreApplication::translate("Freaders", "Изменять счетчик использования карты"),
        QCoreApplication::translate("Freaders", "Использовать дверной контакт"),
        QCoreApplication::translate("Freaders", "Контролировать АПБ"),
        QCoreApplication::translate("Freaders", "Эл. магнитный замок"),
        QCoreApplication::translate("Freaders", "Маскировать удержание двери"),
        QCoreApplication::translate("Freaders", "Маскировать взлом двери"),
        QCoreApplication::translate("Freaders", "Н/З контакт датчика двери"),
        QCoreApplication::translate("Freaders", "Н/З контакт кнопки выход"),
        QCoreApplication::translate("Freaders", "Подтверждение при отказе в доступе"),
        QCoreApplication::translate("Freaders", "Подтверждение при предоставлении"),
        QCoreApplication::translate("Freaders", "Регистрация карточек при проходе"),
        QCoreApplication::translate("Freaders", "Регистрация карточек при взломе двери"),
    };
}

// Programs that bind two readers; reader 4 does not offer program 6.
bool PairProgram(int program, bool withKeypadLock)
{
    // Example: program 6 counts as a pairing only when withKeypadLock is true, which
    // ProgramChanged passes for readers 1-2 only.
    return program == 1 || program == 3 || program == 4 || program == 5 || (withKeypadLock && program == 6);
}

bool TwoReaderProgram(int program)
{
    // Used by the apply check, where program 6 counts as a one-reader program.
    return program == 1 || program == 3 || program == 4 || program == 5;
}

}  // namespace

TReadersForm::TReadersForm(TAppData& data, QWidget* parent)
    : TFixedEditorForm(data, parent, QStringLiteral("ReadersForm"),
                       QCoreApplication::translate("Freaders", "Конфигуратор MORVEL - Считыватели"),
                       QCoreApplication::translate("Freaders", "  Считыватели")),
      ui(std::make_unique<Ui::TReadersForm>())
{
    ui->setupUi(Body());
    FPages = ui->pcReaders;
    FRdr[0] = {ui->cbType1,       ui->cbProg1,        ui->cbFlags1,    ui->edTOHold1,
               ui->edLockerTime1, ui->edLockerDelay1, ui->edAreaExit1, ui->edAreaEnter1};
    FRdr[1] = {ui->cbType2,       ui->cbProg2,        ui->cbFlags2,    ui->edTOHold2,
               ui->edLockerTime2, ui->edLockerDelay2, ui->edAreaExit2, ui->edAreaEnter2};
    FRdr[2] = {ui->cbType3,       ui->cbProg3,        ui->cbFlags3,    ui->edTOHold3,
               ui->edLockerTime3, ui->edLockerDelay3, ui->edAreaExit3, ui->edAreaEnter3};
    FRdr[3] = {ui->cbType4,       ui->cbProg4,        ui->cbFlags4,    ui->edTOHold4,
               ui->edLockerTime4, ui->edLockerDelay4, ui->edAreaExit4, ui->edAreaEnter4};
    for (int n = 1; n <= 4; ++n)
        SetupReader(n);
}

TReadersForm::~TReadersForm() = default;

void TReadersForm::SetupReader(int n)
{
    // n is 1-based.
    TReaderControls& c = FRdr[size_t(n - 1)];
    c.Type->addItems(ReaderTypes());
    // Reader 4's list ends at program 5.
    c.Prog->addItems(n == 4 ? Programs().mid(0, 6) : Programs());
    for (const QString& text : Options()) {
        auto* item = new QListWidgetItem(text, c.Flags);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // Tall enough to show all twelve options without scrolling.
    c.Flags->setMinimumHeight(c.Flags->sizeHintForRow(0) * int(Options().size()) + 2 * c.Flags->frameWidth());

    Watch(c.Type);
    Watch(c.Flags);
    for (QSpinBox* s : {c.TOHold, c.LockerTime, c.LockerDelay, c.AreaExit, c.AreaEnter})
        Watch(s);
    // Pairing first, so that the change event sees both programs.
    connect(c.Prog, &QComboBox::currentIndexChanged, this, [this, n] { ProgramChanged(n - 1); });
    Watch(c.Prog);
}

void TReadersForm::FillControls()
{
    FPages->setCurrentIndex(0);
    for (size_t i = 0; i < 4; ++i) {
        const TVrkRdrRec& r = Data().Readers[i];
        TReaderControls& c = FRdr[i];
        // A stored type of 0 gives index -1, so nothing is chosen.
        c.Type->setCurrentIndex(int(r.Type) - 1);
        // A program beyond the list, such as 6 on reader 4, shows nothing chosen.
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
    // This does not run while FillControls loads, nor when the partner's own change comes back
    // while the copy is in progress.
    if (Loading() || FPairing)
        return;
    // Readers 0-1 map to first = 0 and readers 2-3 to first = 2.
    const int first = reader < 2 ? 0 : 2;
    const bool withSix = first == 0;
    QComboBox* changed = FRdr[size_t(reader)].Prog;
    // Example: reader 3 gives first = 2, so the partner is FRdr[2].
    QComboBox* other = FRdr[size_t(reader == first ? first + 1 : first)].Prog;
    // When neither reader of the pair uses a pairing program, the two lists stay independent.
    if (!PairProgram(FRdr[size_t(first)].Prog->currentIndex(), withSix) &&
        !PairProgram(FRdr[size_t(first + 1)].Prog->currentIndex(), withSix))
        return;
    const int program = changed->currentIndex();
    // Reader 4 has no program 6; the apply check refuses such a pair.
    if (program < 0 || program >= other->count())
        return;
    FPairing = true;
    // The partner's own ProgramChanged returns at once because FPairing is set, while its Watch
    // connection still starts editing.
    other->setCurrentIndex(program);
    FPairing = false;
}

bool TReadersForm::CheckPair(int first)
{
    const int a = FRdr[size_t(first)].Prog->currentIndex();
    QComboBox* second = FRdr[size_t(first + 1)].Prog;
    const int b = second->currentIndex();
    // With a two-reader program the partner must match, e.g. 3 and 3; otherwise the partner must
    // not use one, so 0 and 1 fails and 6 and 6 passes.
    const bool ok = TwoReaderProgram(a) ? b == a : !TwoReaderProgram(b);
    if (ok)
        return true;
    // Tab first / 2 (0 or 1) is brought forward so the faulty list is visible.
    FPages->setCurrentIndex(first / 2);
    return Fail(second, tr("Неверно указана программа парного считывателя!"));
}

bool TReadersForm::StoreControls()
{
    // The second pair is checked only if the first one passes.
    if (!CheckPair(0) || !CheckPair(2))
        return false;
    for (size_t i = 0; i < 4; ++i) {
        TVrkRdrRec& r = Data().Readers[i];
        const TReaderControls& c = FRdr[i];
        // Num is the 0-based reader index.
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
        // Every reader is marked changed, even one the operator did not touch.
        r.Changed = true;
    }
    Data().Modified = true;
    emit dataChanged();
    return true;
}
