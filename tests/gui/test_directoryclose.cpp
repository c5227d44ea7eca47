// The controller directory, its entry editor and the network search closed in
// each state (window close, Escape, their close button), the search also
// while answers arrive and while the worker waits in a hand-over: nothing
// crashes, the search has stopped sending when its close returns, and the
// directory changes only through a confirmed choice, by what was chosen.
#include "CloseDialog.h"
#include "GuiTestBase.h"
#include "SearchHarness.h"

#include "Fcomm.h"
#include "Fmain.h"
#include "Fvarteksearch.h"
#include "Uvarteksearchthread.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>

#include <QPointer>

#include <algorithm>
#include <functional>

namespace {

constexpr const char* kSearchBroadcast = "127.255.255.255";

// The directory as text, to compare before and after.
QStringList Dump(const TAppData& d)
{
    QStringList out;
    const TVartekTable& t = d.cdsVartek;
    for (int i = 0; i < t.RecordCount(); ++i) {
        const TVartekRow& r = t.At(i);
        out << QStringLiteral("%1|%2|%3|%4|%5|%6")
                   .arg(r.VARTEK_ID)
                   .arg(r.NAME)
                   .arg(r.CON_TYPE)
                   .arg(r.ADDR)
                   .arg(r.PORT)
                   .arg(r.AUTH_CODE);
    }
    return out;
}

void AddEntry(TAppData& d, int id, const QString& name, const QString& addr)
{
    TVartekRow r;
    r.VARTEK_ID = static_cast<int16_t>(id);
    r.NAME = name;
    r.CON_TYPE = 2;
    r.ADDR = addr;
    r.PORT = 4000 + id;
    r.AUTH_CODE = QStringLiteral("1234");
    ASSERT_TRUE(d.cdsVartek.Append(r));
}

int64_t Searches(const TSearchHarness& h)
{
    int64_t n = 0;
    for (TSimController* c : h.ctls) {
        auto it = c->Counts().find(127);
        n += it == c->Counts().end() ? 0 : it->second;
    }
    return n;
}

class DirectoryClose : public GuiTestBase {
protected:
    void SetUp() override
    {
        GuiTestBase::SetUp();
        Data = MakeData();
    }

    void Fill()
    {
        AddEntry(*Data, 1, QStringLiteral("Проходная"), QStringLiteral("127.0.0.5"));
        AddEntry(*Data, 4, QStringLiteral("Склад"), QStringLiteral("127.0.0.6"));
    }

    std::unique_ptr<TAppData> Data;
};

}  // namespace

TEST_F(DirectoryClose, ChoiceClosedKeepsTheDirectoryAndTheLastChoice)
{
    qApp->setQuitOnLastWindowClosed(false);
    TMainForm main(*Data);
    const TVartekRec last{7, "Прежний", 2, "127.0.0.7", 4007, "99"};
    for (bool empty : {true, false})
        for (CloseBy how : AllCloses) {
            SCOPED_TRACE(std::string(empty ? "empty, " : "two entries, second current, ") + CloseName(how));
            if (!empty && Data->cdsVartek.IsEmpty())
                Fill();
            main.CommForm->VartekRec = last;
            const QStringList before = Dump(*Data);
            TModal::SetNextHandler([&](QDialog* d) {
                if (!empty)
                    Find<QTableView>(d, "dbgVartek")->selectRow(1);
                CloseDialog(d, how);
                EXPECT_FALSE(d->isVisible());
                return d->result();
            });
            TVartekRec rec{42, "не тронут", 1, "3", 1, ""};
            EXPECT_FALSE(main.ChooseController(rec));
            EXPECT_EQ(rec.Id, 42);
            EXPECT_EQ(main.CommForm->VartekRec, last);
            EXPECT_EQ(Dump(*Data), before);
            EXPECT_TRUE(TMessageBox::History().empty());
        }
}

// The entry editor of "Добавить" and of "Изменить", closed as opened, after
// typing, after a refused "Принять", and after correcting what was refused.
TEST_F(DirectoryClose, EditorClosedInAnyStateWritesNothing)
{
    Fill();
    TCommForm form(*Data);
    form.show();
    struct State {
        const char* name;
        std::function<void(QDialog*)> act;
        int messages;
    };
    auto typeValid = [](QDialog* d) {
        Find<QLineEdit>(d, "edName")->setText("Новое имя");
        Find<QComboBox>(d, "cbConType")->setCurrentIndex(1);
        Find<QLineEdit>(d, "edAddr")->setText("127.0.0.9");
        Find<QLineEdit>(d, "edPort")->setText("5000");
        Find<QLineEdit>(d, "edAuthCode")->setText("7777");
        Find<QLineEdit>(d, "edAuthCode2")->setText("7777");
    };
    const State states[] = {
        {"as opened", [](QDialog*) {}, 0},
        {"typed", typeValid, 0},
        {"refused",
         [](QDialog* d) {
             Find<QLineEdit>(d, "edAddr")->setText("255.255.255.255");
             Find<QPushButton>(d, "butOk")->click();
         },
         1},
        {"refused, then corrected",
         [&](QDialog* d) {
             Find<QLineEdit>(d, "edPort")->setText("12");
             Find<QPushButton>(d, "butOk")->click();
             typeValid(d);
         },
         1},
    };
    for (const char* button : {"butAdd", "butEdit"})
        for (const State& s : states)
            for (CloseBy how : AllCloses) {
                SCOPED_TRACE(std::string(button) + ", " + s.name + ", " + CloseName(how));
                TMessageBox::ClearHistory();
                Find<QTableView>(&form, "dbgVartek")->selectRow(1);
                const QStringList before = Dump(*Data);
                bool closed = false;
                TModal::SetNextHandler([&](QDialog* d) {
                    s.act(d);
                    EXPECT_TRUE(d->isVisible());  // a refusal keeps it open
                    CloseDialog(d, how);
                    closed = !d->isVisible();
                    return d->result();
                });
                Find<QPushButton>(&form, button)->click();
                EXPECT_TRUE(closed);
                EXPECT_EQ(Dump(*Data), before);
                EXPECT_EQ(Data->cdsVartek.CurrentIndex(), 1);
                EXPECT_EQ(TMessageBox::History().size(), size_t(s.messages));
                EXPECT_TRUE(form.isVisible());
            }
}

namespace {

// The search against simulated controllers answering on the loopback
// broadcast address: three of the listed type (their MAC order is not their
// answer order) and one of another type.
class SearchClose : public DirectoryClose {
public:
    void SetUp() override
    {
        DirectoryClose::SetUp();
        for (auto [mac, type] : {std::pair{"00-00-00-00-00-02", 3},
                                 {"00-00-00-00-00-03", 3},
                                 {"00-00-00-00-00-01", 3},
                                 {"00-00-00-00-00-09", 1}})
            h.Add(mac, type);
        ASSERT_TRUE(h.Start());
        Data->SetSearchAddress(kSearchBroadcast);
        Data->SetSearchPort(h.Port());
    }

    // Serves the simulator until the worker waits in a hand-over (the main
    // thread does not serve it meanwhile).
    bool UntilHandOver(TVartekSearchThread* t)
    {
        return h.ServeUntil([&] { return t->HandOverPending(); }, 4000, false);
    }

    // Hands answers over one by one until `rows` are listed.
    bool UntilListed(TVartekSearchForm* s, int rows)
    {
        TVartekSearchThread* t = s->SearchThread();
        for (int i = 0; i < 10 && s->Found().RecordCount() < rows; ++i) {
            if (!UntilHandOver(t))
                return false;
            t->ServePending();
        }
        return s->Found().RecordCount() == rows;
    }

    static void Select(QDialog* d, std::initializer_list<int> rows)
    {
        auto* grid = Find<QTableView>(d, "dbgVartek");
        grid->selectionModel()->clearSelection();
        for (int r : rows)
            grid->selectionModel()->select(grid->model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    TSearchHarness h{true};
};

}  // namespace

TEST_F(SearchClose, ClosedInAnyStateStopsAtOnceAndAddsNothing)
{
    Fill();
    TCommForm form(*Data);
    form.show();
    struct State {
        const char* name;
        std::function<void(SearchClose&, TVartekSearchForm*)> reach;
        int messages;
    };
    const State states[] = {
        {"just opened", [](SearchClose&, TVartekSearchForm*) {}, 0},
        {"answers arriving, one waiting in its hand-over",
         [](SearchClose& f, TVartekSearchForm* s) {
             ASSERT_TRUE(f.UntilListed(s, 1));
             ASSERT_TRUE(f.UntilHandOver(s->SearchThread()));
         },
         0},
        {"every controller listed, two selected",
         [](SearchClose& f, TVartekSearchForm* s) {
             ASSERT_TRUE(f.UntilListed(s, 3));
             Select(s, {0, 2});
         },
         0},
        {"refused to add an empty list",
         [](SearchClose&, TVartekSearchForm* s) {
             ASSERT_EQ(s->Found().RecordCount(), 0);
             Find<QPushButton>(s, "butAddSelected")->click();
             EXPECT_TRUE(s->isVisible());
         },
         1},
    };
    for (const State& st : states)
        for (CloseBy how : AllCloses) {
            SCOPED_TRACE(std::string(st.name) + ", " + CloseName(how));
            TMessageBox::ClearHistory();
            const QStringList before = Dump(*Data);
            int64_t sentAtClose = -1;
            TModal::SetNextHandler([&](QDialog* d) {
                auto* s = static_cast<TVartekSearchForm*>(d);
                TVartekSearchThread* t = s->SearchThread();
                EXPECT_NE(t, nullptr);
                st.reach(*this, s);
                QElapsedTimer clock;
                clock.start();
                CloseDialog(d, how);
                // The worker has ended when the close returns: it sends nothing more.
                EXPECT_TRUE(t->isFinished());
                EXPECT_LT(clock.elapsed(), 1500);
                EXPECT_FALSE(d->isVisible());
                sentAtClose = t->Broadcasts();
                return d->result();
            });
            const int64_t searchesBefore = Searches(h);
            Find<QPushButton>(&form, "butSearch")->click();
            EXPECT_GE(sentAtClose, 0);
            // What was on its way arrives; nothing follows it.
            h.ServeUntil([] { return false; }, 50);
            const int64_t arrived = Searches(h) - searchesBefore;
            h.ServeUntil([] { return false; }, 150);
            EXPECT_EQ(Searches(h) - searchesBefore, arrived);
            EXPECT_EQ(Dump(*Data), before);
            EXPECT_EQ(TMessageBox::History().size(), size_t(st.messages));
            EXPECT_TRUE(form.isVisible());
        }
}

// "Добавить выбранное" while one more answer waits in its hand-over: the
// closing dialog releases the worker, and the directory gets exactly what
// the operator chose, not the late answer.
TEST_F(SearchClose, ChoiceConfirmedWhileAnAnswerWaitsAddsWhatWasChosen)
{
    for (bool selected : {true, false}) {
        SCOPED_TRACE(selected ? "two rows selected" : "none selected, the current row");
        Data->cdsVartek.Clear();
        TCommForm form(*Data);
        form.show();
        QStringList listed;
        TModal::SetNextHandler([&](QDialog* d) {
            auto* s = static_cast<TVartekSearchForm*>(d);
            EXPECT_TRUE(UntilListed(s, 2));
            // Listed so far: the first two to answer; the third (its MAC sorts
            // first) waits.
            for (int i = 0; i < s->Found().RecordCount(); ++i)
                listed << s->Found().At(i).MacAddr;
            if (selected) {
                Select(d, {0, 1});
            } else {
                Select(d, {});
                s->Found().MoveTo(1);
            }
            EXPECT_TRUE(UntilHandOver(s->SearchThread()));
            Find<QPushButton>(d, "butAddSelected")->click();
            EXPECT_TRUE(s->SearchThread()->isFinished());
            return d->result();
        });
        Find<QPushButton>(&form, "butSearch")->click();
        ASSERT_EQ(listed, QStringList({"00-00-00-00-00-02", "00-00-00-00-00-03"}));
        const int want = selected ? 2 : 1;
        ASSERT_EQ(Data->cdsVartek.RecordCount(), want);
        QList<int> ports;
        for (int i = 0; i < want; ++i)
            ports << Data->cdsVartek.At(i).PORT;
        std::sort(ports.begin(), ports.end());
        QList<int> expected;
        if (selected)
            expected << h.server.UdpPort(h.ctls[0]) << h.server.UdpPort(h.ctls[1]);
        else
            expected << h.server.UdpPort(h.ctls[1]);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ports, expected);
        for (int i = 0; i < want; ++i)
            EXPECT_NE(Data->cdsVartek.At(i).PORT, h.server.UdpPort(h.ctls[2]));
    }
}

// The dialog destroyed without a close while the worker waits in a hand-over
// (a program ending under it): the worker is released, nothing runs on what
// is gone.
TEST_F(SearchClose, DestroyedWhileAnAnswerWaits)
{
    for (int listedFirst : {0, 2}) {
        SCOPED_TRACE(listedFirst);
        auto s = std::make_unique<TVartekSearchForm>(*Data);
        s->show();
        QPointer<TVartekSearchThread> t = s->SearchThread();
        ASSERT_TRUE(UntilListed(s.get(), listedFirst));
        ASSERT_TRUE(UntilHandOver(t));
        QElapsedTimer clock;
        clock.start();
        s.reset();
        EXPECT_LT(clock.elapsed(), 1500);
        EXPECT_TRUE(t.isNull());
        // The posted call of the released hand-over finds nobody.
        QCoreApplication::processEvents();
        h.ServeUntil([] { return false; }, 50);
    }
}
