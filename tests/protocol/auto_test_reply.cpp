// Replies in the automation server's build: no search answer, and network
// settings without a gateway.
#include "ReplyUtil.h"
#include "Vartekreply.h"

#include <gtest/gtest.h>

using namespace replytest;

namespace {

// Compile-time checks that this build's reply has no search decoder and its network data has no
// gateway field.
static_assert(!DecodesSearch<TVartekReply>);
static_assert(!HasGateway<TVartekNetData>);

}  // namespace

TEST(AutomationReply, NetworkSettingsReadTwelveBytes)
{
    // A 12-byte reply and one with four more bytes decode the same, the extra bytes ignored; 5B 5A
    // read low byte first is 0x5A5B = 23131.
    for (const char* data :
         {"C0 A8 00 64 FF FF FF 00 5B 5A 07 01", "C0 A8 00 64 FF FF FF 00 5B 5A 07 01 0A 00 00 FE"}) {
        TVartekReply r;
        Receive(r, VartekReplyCode::NetCfg, Hex(data));
        TVartekNetData n;
        ASSERT_TRUE(r.AsNetCfg(n)) << data;
        EXPECT_EQ(n.IPAddr, "192.168.0.100");
        EXPECT_EQ(n.SubNet, "255.255.255.0");
        EXPECT_EQ(n.IPPort, 23131);
        EXPECT_EQ(n.Reserved, 7);
        EXPECT_EQ(n.Flags, 1);
    }
}

// Six data bytes cover the IP address but not the whole subnet mask, so fields with too few bytes
// keep the values they had before the call.
TEST(AutomationReply, ShortNetworkReplyKeepsWhatWasRead)
{
    TVartekReply r;
    Receive(r, VartekReplyCode::NetCfg, Hex("0A 00 00 05 FF FF"));
    TVartekNetData n;
    n.SubNet = "keep";
    n.IPPort = 5;
    ASSERT_TRUE(r.AsNetCfg(n));
    EXPECT_EQ(n.IPAddr, "10.0.0.5");
    EXPECT_EQ(n.SubNet, "keep");
    EXPECT_EQ(n.IPPort, 5);
}

TEST(AutomationReply, OtherRepliesDecodeAsInTheConfigurator)
{
    TVartekReply r;
    // 34 12 read low byte first gives 0x1234, and FF FF gives 65535.
    Receive(r, VartekReplyCode::State, Hex("81 34 12 05 01 02 03 04 0A 00 FF FF"));
    TVartekState s;
    ASSERT_TRUE(r.AsState(s));
    EXPECT_EQ(s.IOStat, 0x1234);
    EXPECT_EQ(s.IOStatEx, 5);
    EXPECT_EQ(s.LastEvent, 65535);

    // A search answer is just a reply this build does not decode.
    Receive(r, VartekReplyCode::Search, Hex("00 1A 2B 3C 4D 5E C0 A8 01 32 5B 5A 03"));
    // Unstuffing first lets GetValid check the frame itself; the frame is valid, yet AsState
    // refuses its code.
    r.SetPacked(false);
    EXPECT_TRUE(r.GetValid());
    EXPECT_FALSE(r.AsState(s));
}
