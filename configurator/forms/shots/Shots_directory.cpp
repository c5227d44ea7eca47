// Screenshots of the controller directory, its entry editor and the search.
#include "Ushots.h"

#include "Dmappdata.h"
#include "Ulanguage.h"
#include "Fcomm.h"
#include "Fmain.h"
#include "Fvartekedit.h"
#include "Fvarteksearch.h"

// Adds two more directory entries next to the sample controller, with two different connection
// types, then returns a new directory form built on them.
QWidget* Shot_CommForm(TShotContext& ctx)
{
    TAppData& data = ctx.Data;
    const struct {
        int Id;
        const char* Name;
        const char* EnglishName;
        int ConType;
        const char* Addr;
        int Port;
    } more[] = {
        {2, "Склад", "Warehouse", 1, "3", 1},
        {3, "Проходная, турникет", "Entrance, turnstile", 2, "192.168.1.21", 2048},
    };
    for (const auto& m : more) {
        // Ids already present are skipped, so a repeated call in the same run adds no duplicates.
        if (data.cdsVartek.FindKey(m.Id) >= 0)
            continue;
        TVartekRow r;
        r.VARTEK_ID = static_cast<int16_t>(m.Id);
        // The name follows the interface language; both names are UTF-8 literals.
        r.NAME = QString::fromUtf8(InterfaceIsRussian() ? m.Name : m.EnglishName);
        r.CON_TYPE = static_cast<int16_t>(m.ConType);
        r.ADDR = QString::fromUtf8(m.Addr);
        r.PORT = m.Port;
        // The added entries take the data module's manual-entry authorization code.
        r.AUTH_CODE = data.ManualEntryAuthCode();
        data.cdsVartek.Append(r);
    }
    // The table is rewound to its first row before the form is built.
    data.cdsVartek.First();
    // A copy of the main window's: the shot is freed afterwards.
    return new TCommForm(data, &ctx.MainForm);
}

QWidget* Shot_VartekEditForm(TShotContext& ctx)
{
    // The editor gets no data module; its fields are set directly from the sample controller.
    auto* editor = new TVartekEditForm(&ctx.MainForm);
    editor->setWindowTitle(TCommForm::tr("Редактирование"));
    editor->VartekName = ctx.Controller.Name;
    editor->ConType = ctx.Controller.ConType;
    editor->Addr = ctx.Controller.Addr;
    editor->Port = ctx.Controller.Port;
    editor->AuthCode = ctx.Controller.AuthCode;
    return editor;
}

QWidget* Shot_VartekSearchForm(TShotContext& ctx)
{
    // The search of a picture stays on loopback; the rows are the sample's.
    ctx.Data.SetSearchAddress(QStringLiteral("127.0.0.1"));
    auto* search = new TVartekSearchForm(ctx.Data, &ctx.MainForm);
    // The results go straight into the form's slot with a null sender, so no network search takes
    // place.
    search->VartekFound(nullptr, QStringLiteral("02-56-54-01-15-15"), QStringLiteral("192.168.1.21"), 2048, 3);
    search->VartekFound(nullptr, QStringLiteral("02-56-54-01-16-16"), QStringLiteral("192.168.1.22"), 2048, 3);
    search->VartekFound(nullptr, QStringLiteral("02-56-54-01-17-17"), QStringLiteral("192.168.1.23"), 4000, 3);
    return search;
}
