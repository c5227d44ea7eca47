// The automation server's build: no LAN search, no gateway; same frames.
#include "Vartekcrchelper.h"
#include "Vartekdata.h"
#include "Vartekrequest.h"

#include <gtest/gtest.h>

#include <type_traits>

#ifdef VARTEK_CONFIGURATOR
#error "automation build must not define VARTEK_CONFIGURATOR"
#endif

// In this build a network record is 12 bytes, and a second AddNet on the same data is refused.
TEST(AutomationBuild, NetworkRecordHasNoGateway)
{
    TVartekData d;
    ASSERT_TRUE(d.AddNet("10.0.0.2", "255.255.255.0", 2048, 0, 0));
    EXPECT_EQ(d.GetLength(), 12);
    EXPECT_FALSE(d.AddNet("10.0.0.3", "255.255.255.0", 2048, 0, 0));
}

TEST(AutomationBuild, RequestsAreTheSame)
{
    TVartekRequest r(1, "abc");
    // The request has code 4, and the checksum over the whole frame, FCS included, comes out as
    // FcsGood.
    ASSERT_TRUE(r.RelayCtl(1, 2, 30));
    EXPECT_EQ(r.GetCode(), 4);
    EXPECT_EQ(r.CalcCS(r.GetPtr(), r.GetLength()), Vartekcrchelper::FcsGood);
}

#include "Varteklistitem.h"

TEST(AutomationBuild, EntryAlwaysPolls)
{
    // The static_assert stops the build if AutoPoll is false; after Reset the status queue holds a
    // request, and the first request taken has code 8.
    static_assert(TVartekListItem::AutoPoll, "automation build polls idle controllers");
    TVartekListItem e(1, 1, 1, 2, "127.0.0.1");
    e.Reset();
    EXPECT_FALSE(e.StatusQueue.IsEmpty());
    e.NextRequest();
    ASSERT_NE(e.Current(), nullptr);
    EXPECT_EQ(e.Current()->GetCode(), 8);
}
