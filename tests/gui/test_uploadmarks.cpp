// The change marks after an upload run from the main window. Only an upload
// that ends without a single difference clears them. One that ends with a
// difference, or is cancelled after the link went away part-way, leaves
// every mark set, those of the sections the controller confirmed as well, so
// the next partial upload sends them all again; and it reports no success.
#include "GuiTestBase.h"
#include "TransferUtil.h"

#include "Fmain.h"
#include "Fvartekupload.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <functional>

namespace {

// Every change mark of the configuration, by name.
QStringList Marks(const TAppData& d)
{
    QStringList m;
    if (d.Cfg.Changed)
        m << "parameters";
    for (int i = 0; i < VRK_READERS; ++i)
        if (d.Readers[size_t(i)].Changed)
            m << QStringLiteral("reader %1").arg(i);
    for (int i = 0; i < VRK_AUTHS; ++i)
        if (d.Auths[size_t(i)].Changed)
            m << QStringLiteral("auth %1").arg(i);
    if (d.Net.Changed)
        m << "network";
    if (d.IpList.Changed)
        m << "ip list";
    for (int i = 0; i < d.cdsHolidays.RecordCount(); ++i)
        if (d.cdsHolidays.At(i).IS_CHANGED)
            m << QStringLiteral("holiday %1").arg(d.cdsHolidays.At(i).H_NUM);
    for (int i = 0; i < d.cdsTimeZones.RecordCount(); ++i)
        if (d.cdsTimeZones.At(i).IS_CHANGED)
            m << QStringLiteral("zone %1").arg(d.cdsTimeZones.At(i).TZ_NUM);
    for (int i = 0; i < d.cdsLinks.RecordCount(); ++i)
        if (d.cdsLinks.At(i).IS_CHANGED)
            m << QStringLiteral("link %1").arg(d.cdsLinks.At(i).LINK_NUM);
    for (int i = 0; i < d.cdsCards.RecordCount(); ++i)
        if (d.cdsCards.At(i).IS_CHANGED)
            m << QStringLiteral("cell %1").arg(d.cdsCards.At(i).CELL_NUM);
    return m;
}

template <class Row, class Edit>
void EditRow(TRowTable<Row>& t, std::function<bool(const Row&)> which, Edit edit)
{
    int at = t.IndexOf(which);
    ASSERT_GE(at, 0);
    Row r = t.At(at);
    edit(r);
    ASSERT_TRUE(t.PostAt(at, r));
}

// The parameters, holidays 2 and 5, link 3 and cells 5, 7, 8 and 9 edited.
void Edit(TAppData& d)
{
    d.Cfg.Changed = true;
    for (auto [num, month] : {std::pair{2, 3}, {5, 5}})
        EditRow<THolidayRow>(
            d.cdsHolidays, [num](const THolidayRow& r) { return r.H_NUM == num; },
            [month](THolidayRow& r) {
                r.H_FLAGS = 1;
                r.H_DATE = EncodeDate(2026, month, 8);
                r.IS_CHANGED = true;
            });
    EditRow<TLinkRow>(
        d.cdsLinks, [](const TLinkRow& r) { return r.LINK_NUM == 3; },
        [](TLinkRow& r) {
            r.EV_CODE = 1;
            r.ACTION = 1;
            r.IS_CHANGED = true;
        });
    for (int cell : {5, 7, 8, 9})
        EditRow<TCardRow>(
            d.cdsCards, [cell](const TCardRow& r) { return r.CELL_NUM == cell; },
            [cell](TCardRow& r) {
                r.FLAGS = 3;
                r.CARD_NUM = 70000 + cell;
                r.IS_CHANGED = true;
            });
}

struct TCase {
    const char* name;
    int badHoliday;  // the controller stores this holiday with another date
    bool loseLink;   // every reply dropped after the first confirmations
    bool cleared;    // the upload ends without a difference
};

constexpr TCase Cases[] = {
    {"every section confirmed", -1, false, true},
    {"holiday 2 stored with another date", 2, false, false},
    {"link lost after the parameters and a holiday were confirmed", -1, true, false},
};

}  // namespace

using UploadMarks = GuiTestBase;

TEST_F(UploadMarks, OnlyAnUploadWithoutDifferencesClearsTheMarks)
{
    qApp->setQuitOnLastWindowClosed(false);
    for (const TCase& c : Cases) {
        SCOPED_TRACE(c.name);
        ClearSeams();
        auto data = MakeData();
        data->NewConfig(50, 1000);
        Edit(*data);
        const QStringList before = Marks(*data);
        ASSERT_EQ(before.size(), 8) << before.join(", ").toStdString();

        TOpsHarness h;
        h.Start(TransferSpec(50));
        h.ctl->Faults().BadHoliday = c.badHoliday;
        const TVartekRec rec = h.UdpRec();
        TVartekRow entry;
        entry.VARTEK_ID = static_cast<int16_t>(rec.Id);
        entry.NAME = rec.Name;
        entry.CON_TYPE = static_cast<int16_t>(rec.ConType);
        entry.ADDR = rec.Addr;
        entry.PORT = rec.Port;
        data->cdsVartek.Clear();  // the last case's directory, saved in the same folder
        ASSERT_TRUE(data->cdsVartek.Append(entry));

        TMainForm main(*data);
        main.show();
        TVartekUploadForm* upload = nullptr;
        TModal::SetNextHandler([](QDialog* d) {
            Find<QPushButton>(d, "butConnect")->click();
            return d->result();
        });
        TModal::SetNextHandler([&](QDialog* d) {
            upload = main.findChild<TVartekUploadForm*>();
            EXPECT_NE(upload, nullptr);
            if (upload)
                h.Prepare(upload->Op().Conn());
            Find<QRadioButton>(d, "rbPartial")->click();
            Find<QPushButton>(d, "butOk")->click();
            return d->result();
        });
        bool sawNoLink = false;
        TModal::SetNextHandler([&](QDialog* d) {
            TVartekUploadOp& op = upload->Op();
            TVartekConnection& conn = op.Conn();
            if (c.loseLink) {
                EXPECT_TRUE(h.RunUntil(
                    conn, [&] { return op.State() == TVartekUploadOp::Transferring && op.RepliesCounted() >= 2; },
                    200));
                h.ctl->Faults().DropEvery = 1;
                auto* info = Find<QLabel>(d, "lblInfo");
                sawNoLink = h.RunUntil(
                    conn, [&] { return info->text() == TVartekOperation::TextNoLink(); }, 200);
                // The operator waits a while longer, then gives up.
                for (int i = 0; i < 50; ++i)
                    h.Step(conn);
                EXPECT_FALSE(op.IsFinished());
                Find<QPushButton>(d, "butCancel")->click();
            } else {
                EXPECT_TRUE(h.RunUntil(
                    conn, [&] { return op.IsFinished(); }, 600));
            }
            return d->result();
        });
        Find<QAction>(&main, "actCommSendCfg")->trigger();
        EXPECT_EQ(TModal::Opened(), QStringList({"CommForm", "VartekUploadTypeForm", "VartekUploadForm"}));

        const QString success = TVartekUploadOp::TextSuccess();
        const bool reportedSuccess = std::any_of(TMessageBox::History().begin(), TMessageBox::History().end(),
                                                 [&](const TMessageBox::TShown& s) { return s.Text == success; });
        EXPECT_EQ(reportedSuccess, c.cleared);
        if (c.cleared) {
            EXPECT_TRUE(Marks(*data).isEmpty()) << Marks(*data).join(", ").toStdString();
        } else {
            // Those of the sections confirmed before the failure too.
            EXPECT_EQ(Marks(*data), before);
        }
        if (c.badHoliday >= 0) {
            ASSERT_FALSE(TMessageBox::History().empty());
            EXPECT_EQ(TMessageBox::Last().Text, TVartekUploadOp::TextErrors() + "1");
        }
        if (c.loseLink) {
            EXPECT_TRUE(sawNoLink);
            EXPECT_TRUE(TMessageBox::History().empty());
        }
        data->Modified = false;  // nothing to ask on close
    }
}
