/*
 * Base of the fixed editors. It builds a caption band, a scrolling body that holds the subclass's
 * ui, and an Accept/Cancel bar, and it runs the edit cycle. Load wraps FillControls in FLoading,
 * so signals from controls hooked up with Watch do not start editing. The first real change sets
 * editing, which is reported to the data module through SetEditState, and enables the buttons.
 * Apply calls StoreControls and leaves editing only when it succeeds; Cancel reloads. A subclass
 * must call Watch for every control it wants to count as a change.
 */
#include "Ufixededitor.h"

#include "Dmappdata.h"
#include "Umessagebox.h"

#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

TFixedEditorForm::TFixedEditorForm(TAppData& data, QWidget* parent, const QString& formName, const QString& caption,
                                   const QString& band)
    : TEditorForm(data, parent)
{
    setObjectName(formName);
    setWindowTitle(caption);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* panCaption = new QLabel(band, this);
    panCaption->setObjectName(QStringLiteral("panCaption"));
    panCaption->setAutoFillBackground(true);
    panCaption->setStyleSheet(
        QStringLiteral("background-color: #808080; color: white; font-weight: bold; padding: 4px;"));
    panCaption->setMinimumHeight(24);
    root->addWidget(panCaption);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scrollBox"));
    scroll->setWidgetResizable(true);
    // Subclasses build their ui into this widget through Body().
    FBody = new QWidget(scroll);
    FBody->setObjectName(QStringLiteral("panBody"));
    scroll->setWidget(FBody);
    root->addWidget(scroll, 1);

    auto* panTools = new QWidget(this);
    panTools->setObjectName(QStringLiteral("panTools"));
    auto* tools = new QHBoxLayout(panTools);
    tools->addStretch(1);
    FOk = new QPushButton(QCoreApplication::translate("Ufixededitor", "Принять"), panTools);
    FOk->setObjectName(QStringLiteral("butOk"));
    FCancel = new QPushButton(QCoreApplication::translate("Ufixededitor", "Отмена"), panTools);
    FCancel->setObjectName(QStringLiteral("butCancel"));
    tools->addWidget(FOk);
    tools->addWidget(FCancel);
    root->addWidget(panTools);

    connect(FOk, &QPushButton::clicked, this, &TFixedEditorForm::Apply);
    connect(FCancel, &QPushButton::clicked, this, &TFixedEditorForm::Cancel);
    // Inside this constructor the virtual RefreshControls resolves to this class's own version,
    // not a subclass's; subclasses first get theirs through Load.
    Refresh();
}

void TFixedEditorForm::showEvent(QShowEvent* event)
{
    TEditorForm::showEvent(event);
    // Shown again after a switch: the controls follow the data module. An
    // editor cannot be switched away from while editing, so nothing is lost.
    if (!FEditing)
        Load();
}

void TFixedEditorForm::ReloadEditor()
{
    Load();
}

void TFixedEditorForm::Load()
{
    // FLoading makes ValueChanged ignore the signals that FillControls triggers.
    FLoading = true;
    FillControls();
    FLoading = false;
    // Editing ends after the fill, so the data module's edit state is cleared on every load.
    SetEditing(false);
    Refresh();
}

void TFixedEditorForm::SetEditing(bool editing)
{
    // Only real transitions reach Data().SetEditState.
    if (FEditing == editing)
        return;
    FEditing = editing;
    Data().SetEditState(editing);
}

void TFixedEditorForm::Refresh()
{
    FOk->setEnabled(FEditing);
    FCancel->setEnabled(FEditing);
    RefreshControls();
}

void TFixedEditorForm::ValueChanged()
{
    if (FLoading)
        return;
    SetEditing(true);
    Refresh();
}

void TFixedEditorForm::Apply()
{
    // On failure the form stays in editing; the subclass has already reported the problem, usually
    // through Fail.
    if (!StoreControls())
        return;
    SetEditing(false);
    Refresh();
}

void TFixedEditorForm::Cancel()
{
    Load();
}

// Always returns false, so callers can write return Fail(...).
bool TFixedEditorForm::Fail(QWidget* focus, const QString& text)
{
    TMessageBox::Critical(this, Caption(), text);
    if (focus)
        focus->setFocus();
    return false;
}

void TFixedEditorForm::Watch(QSpinBox* w)
{
    connect(w, &QSpinBox::valueChanged, this, &TFixedEditorForm::ValueChanged);
}

void TFixedEditorForm::Watch(QComboBox* w)
{
    connect(w, &QComboBox::currentIndexChanged, this, &TFixedEditorForm::ValueChanged);
}

void TFixedEditorForm::Watch(QCheckBox* w)
{
    connect(w, &QCheckBox::toggled, this, &TFixedEditorForm::ValueChanged);
}

void TFixedEditorForm::Watch(QLineEdit* w)
{
    connect(w, &QLineEdit::textChanged, this, &TFixedEditorForm::ValueChanged);
}

void TFixedEditorForm::Watch(QListWidget* w)
{
    // itemChanged also fires when an item's check state changes.
    connect(w, &QListWidget::itemChanged, this, &TFixedEditorForm::ValueChanged);
}
