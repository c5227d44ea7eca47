/*
 * Tests TVartekReply, which collects controller bytes as they arrive in packed form with a start
 * marker and stuffing. It judges completeness and validity only after SetPacked(false) unpacks
 * them, and decodes the data into typed records, raising an Exception with a fixed message when
 * data is read wrongly. The validity verdict is kept until the frame changes. The tests build
 * frames with the replytest helpers Frame, Packed and Hex and feed them with Feed or Receive. They
 * check collection, the kept verdict, each decoder on well-formed, short and impossible data, the
 * VartekReplyLayouts table and capacity limits. A long random run checks that no decoder writes
 * past its array.
 */
#include "ReplyUtil.h"
#include "Sysutils.h"
#include "Vartekconv.h"
#include "Vartekreply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <functional>
#include <random>

using namespace replytest;

namespace {

// Joins times copies of unit, which is used to send more records than a decoder may return.
std::vector<uint8_t> Repeat(const std::vector<uint8_t>& unit, int times)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

// Takes a by value so it can append to it and return it without touching the caller's vector.
std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Runs f and returns the message of the Exception it raises, or a marker text when nothing is
// raised, so error texts can be compared exactly.
std::string MessageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(nothing raised)";
}

// A used cell: card 0x12345678, 01.02.2024 .. 31.12.2025, PIN 12345, zones 1..4, limit 5.
const char* const UsedCell = "01 78 56 34 12 01 02 18 1F 0C 19 39 30 01 02 03 04 05";

}  // namespace

// ---- collecting bytes ------------------------------------------------------

TEST(ReplyCollect, NewAndClearedRepliesAreEmptyAndPacked)
{
    // A new reply starts packed and empty. Clear brings back the packed state even after
    // SetPacked(false), and an empty reply counts as incomplete.
    TVartekReply r;
    EXPECT_TRUE(r.GetPacked());
    EXPECT_EQ(r.GetLength(), 0);
    Receive(r, VartekReplyCode::Ok, {});
    r.SetPacked(false);
    r.Clear();
    EXPECT_TRUE(r.GetPacked());
    EXPECT_EQ(r.GetLength(), 0);
    EXPECT_TRUE(r.GetIncomplete());
}

// 00, FF and 13 are dropped, and so is F1. Holding starts at the first F2, which stays as the
// first byte held.
TEST(ReplyCollect, NoiseBeforeTheStartMarkerIsDropped)
{
    TVartekReply r;
    Feed(r, Hex("00 FF 13"));
    EXPECT_EQ(r.GetLength(), 0);
    Feed(r, Hex("F1 F2 01"));
    EXPECT_EQ(Held(r), Hex("F2 01"));
    // Once started, a further F2 is just another byte.
    Feed(r, Hex("F2"));
    EXPECT_EQ(Held(r), Hex("F2 01 F2"));

    auto frame = Packed(Frame(VartekReplyCode::Error, {2}));
    r.Clear();
    Feed(r, Cat(Hex("00 FF"), frame));
    // Held equals the packed frame, so none of its bytes were dropped along with the noise before
    // it.
    EXPECT_EQ(Held(r), frame);
    r.SetPacked(false);
    int err = -1;
    ASSERT_TRUE(r.AsError(err));
    EXPECT_EQ(err, 2);
}

// A null pointer and zero or negative lengths are ignored, not treated as errors, and the bytes
// already held stay as they were.
TEST(ReplyCollect, NullOrEmptyInputChangesNothing)
{
    TVartekReply r;
    Feed(r, Hex("F2 01"));
    r.Acquire(nullptr, 5);
    uint8_t b = 0x33;
    r.Acquire(&b, 0);
    r.Acquire(&b, -1);
    EXPECT_EQ(Held(r), Hex("F2 01"));
}

// One completeness case: the bytes as received, and whether the reply should be incomplete and
// valid once unpacked.
struct CompletenessCase {
    const char* name;
    std::vector<uint8_t> bytes;  // as received
    bool incomplete;
    bool valid;  // after unpacking
};

void PrintTo(const CompletenessCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReplyCompleteness : public ::testing::TestWithParam<CompletenessCase> {};

// Incompleteness is the same packed or unpacked, but a verdict of valid is only given on unpacked
// bytes.
TEST_P(ReplyCompleteness, IncompleteAndValid)
{
    const auto& c = GetParam();
    TVartekReply r;
    Feed(r, c.bytes);
    EXPECT_EQ(r.GetIncomplete(), c.incomplete);
    EXPECT_FALSE(r.GetValid()) << "a packed reply is never valid";
    r.SetPacked(false);
    EXPECT_EQ(r.GetIncomplete(), c.incomplete);
    EXPECT_EQ(r.GetValid(), c.valid);
}

// A complete Version frame with the low bit of its last byte flipped before packing, so it
// completes but fails the check.
std::vector<uint8_t> WrongFcs()
{
    auto f = Frame(VartekReplyCode::Version, Hex("03 01"));
    f.back() ^= 0x01;
    return Packed(f);
}

// The fourth argument of Frame overrides the length field: LengthPromisesMore claims 9 data bytes
// but sends 4, so the reply keeps waiting. StuffedBytes puts marker-like bytes in the data and
// checks that unpacking restores them. Bytes after a complete frame do not affect the verdict.
INSTANTIATE_TEST_SUITE_P(
    Reply, ReplyCompleteness,
    ::testing::Values(CompletenessCase{"Empty", {}, true, false},
                      CompletenessCase{"SixBytes", Hex("F2 01 00 00 00 FF"), true, false},
                      CompletenessCase{"LengthPromisesMore", Packed(Frame(1, Hex("00 01 02 03"), 1, 9)), true, false},
                      CompletenessCase{"LastByteMissing",
                                       [] {
                                           auto f = Packed(Frame(5, Hex("01 01 18 0C 00 00")));
                                           f.pop_back();
                                           return f;
                                       }(),
                                       true, false},
                      CompletenessCase{"OkWithoutData", Packed(Frame(VartekReplyCode::Ok, {})), false, true},
                      CompletenessCase{"StuffedBytes", Packed(Frame(11, Hex("F1 F2 F3 00 F3"))), false, true},
                      CompletenessCase{"TrailingBytesIgnored", Cat(Packed(Frame(15, Hex("01"))), Hex("55 AA 00")),
                                       false, true},
                      CompletenessCase{"WrongFcsByte", WrongFcs(), false, false}));

// ---- validity kept with the frame -----------------------------------------

// The header reads and the decoder of one reply work its validity out once.
TEST(ReplyValidity, WorkedOutOnceWhileTheFrameStaysTheSame)
{
    // Three rounds of header reads and decoding run the check only once, and GetValidityChecks
    // counts the checks actually made. The version bytes 03 01 are read low byte first, giving
    // 0x0103.
    TVartekReply r;
    Feed(r, Packed(Frame(VartekReplyCode::Version, Hex("03 01"), 7)));
    r.SetPacked(false);
    long version = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(r.GetValid());
        EXPECT_EQ(r.GetAddr(), 7);
        EXPECT_EQ(r.GetCode(), VartekReplyCode::Version);
        EXPECT_TRUE(r.AsVersion(version));
    }
    EXPECT_EQ(version, 0x0103);
    EXPECT_EQ(r.GetValidityChecks(), 1);
}

// Every change of the frame drops the verdict kept: the next question gets
// the answer of the frame as it is now.
struct ValidityChangeCase {
    const char* name;
    std::vector<uint8_t> start;
    // Applied once the first verdict is kept; afterwards the reply must be judged again as it now
    // stands.
    std::function<void(TVartekReply&)> change;
    bool validAfter;
};

void PrintTo(const ValidityChangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReplyValidityChange : public ::testing::TestWithParam<ValidityChangeCase> {};

// Each case starts from the opposite verdict, so a verdict wrongly kept would fail the second
// check. GetCode gives -1 for an invalid frame.
TEST_P(ReplyValidityChange, AnsweredForTheFrameAsItIsNow)
{
    const auto& c = GetParam();
    TVartekReply r;
    Feed(r, c.start);
    r.SetPacked(false);
    EXPECT_EQ(r.GetValid(), !c.validAfter);
    c.change(r);
    r.SetPacked(false);
    EXPECT_EQ(r.GetValid(), c.validAfter);
    EXPECT_EQ(r.GetCode(), c.validAfter ? VartekReplyCode::Version : -1);
}

std::vector<uint8_t> GoodVersion()
{
    return Packed(Frame(VartekReplyCode::Version, Hex("03 01")));
}

// Returns a reply that is already unpacked and judged, so assigning it copies a kept verdict. The
// cases check that the target answers for the frame it copied.
TVartekReply Unpacked(const std::vector<uint8_t>& bytes)
{
    TVartekReply r;
    Feed(r, bytes);
    r.SetPacked(false);
    r.GetValid();  // the copy carries a verdict
    return r;
}

INSTANTIATE_TEST_SUITE_P(
    Reply, ReplyValidityChange,
    ::testing::Values(
        ValidityChangeCase{"CompletedByItsLastByte",
                           [] {
                               auto f = GoodVersion();
                               f.pop_back();
                               return f;
                           }(),
                           [](TVartekReply& r) {
                               const auto f = GoodVersion();
                               // Adds only the missing last byte while the reply is unpacked.
                               // Acquire packs it again to collect, and the now complete frame is
                               // judged afresh.
                               r.Acquire(&f.back(), 1);
                           },
                           true},
        ValidityChangeCase{"Cleared", GoodVersion(), [](TVartekReply& r) { r.Clear(); }, false},
        ValidityChangeCase{"RefilledWithABadFcs", GoodVersion(),
                           [](TVartekReply& r) {
                               r.Clear();
                               Feed(r, WrongFcs());
                           },
                           false},
        ValidityChangeCase{"RefilledWithAGoodFrame", WrongFcs(),
                           [](TVartekReply& r) {
                               r.Clear();
                               Feed(r, GoodVersion());
                           },
                           true},
        ValidityChangeCase{"AssignedAnIncompleteFrame", GoodVersion(),
                           [](TVartekReply& r) { r = Unpacked(Hex("F2 01 00 00 00 FF")); }, false},
        ValidityChangeCase{"AssignedAGoodFrame", WrongFcs(), [](TVartekReply& r) { r = Unpacked(GoodVersion()); },
                           true}));

TEST(ReplyCollect, ArrivesInPiecesWithUnpackingBetween)
{
    // The poller unpacks to look at the reply between arrivals, even when a
    // piece ends inside an escape pair, and packs it again to go on.
    auto data = Hex("F2 F3 F1 10 20");
    // The data holds F2, F3 and F1, so the packed frame has escape pairs, and feeding one byte at
    // a time ends some pieces inside them.
    auto wire = Packed(Frame(VartekReplyCode::Mem, Cat(Hex("00 10 00 00"), data)));
    TVartekReply r;
    size_t i = 0;
    for (; i < wire.size(); ++i) {
        r.Acquire(&wire[i], 1);
        r.SetPacked(false);
        bool done = !r.GetIncomplete();
        r.SetPacked(true);
        if (done)
            break;
    }
    // The frame must complete exactly at the last wire byte, and packing after each look must give
    // back the wire bytes unchanged.
    EXPECT_EQ(i, wire.size() - 1);
    EXPECT_EQ(Held(r), wire);
    long addr = 0;
    uint8_t mem[16] = {};
    int size = 0;
    ASSERT_TRUE(r.AsMem(addr, mem, size));
    // The four address bytes 00 10 00 00 read little-endian give 0x1000, and the memory bytes
    // after them are returned unchanged.
    EXPECT_EQ(addr, 0x1000);
    EXPECT_EQ(std::vector<uint8_t>(mem, mem + size), data);
}

TEST(ReplyCollect, LeftUnpackedStillCollectsOneStream)
{
    auto wire = Packed(Frame(VartekReplyCode::Version, Hex("F2 01")));
    TVartekReply r;
    r.Acquire(wire.data(), 3);
    r.SetPacked(false);
    // Acquire on an unpacked reply packs it first, so the two pieces join into the wire bytes
    // rather than mixing the two forms.
    r.Acquire(wire.data() + 3, int(wire.size()) - 3);
    EXPECT_TRUE(r.GetPacked());
    EXPECT_EQ(Held(r), wire);
}

TEST(ReplyCollect, NeverHoldsMoreThanTheBuffer)
{
    // Surplus after a complete frame is dropped and the frame stays good.
    TVartekReply r;
    Feed(r, Packed(Frame(VartekReplyCode::Error, {3})));
    Feed(r, std::vector<uint8_t>(3000, 0x55));
    // The length stops at BufSize: the 3000 surplus bytes fill the buffer, yet the complete frame
    // at its start still decodes.
    EXPECT_EQ(r.GetLength(), TVartekBase::BufSize);
    int err = 0;
    ASSERT_TRUE(r.AsError(err));
    EXPECT_EQ(err, 3);

    // A frame whose stuffed form is longer than the buffer never completes.
    r.Clear();
    // Every data byte is F2 and has to be stuffed, so the packed frame overruns the buffer, is cut
    // at BufSize and never completes. AsMem refuses it even with room for 2048 bytes.
    Feed(r, Packed(Frame(VartekReplyCode::Mem, std::vector<uint8_t>(2000, 0xF2))));
    EXPECT_EQ(r.GetLength(), TVartekBase::BufSize);
    EXPECT_TRUE(r.GetIncomplete());
    long addr = 0;
    uint8_t mem[2048];
    int size = 0;
    EXPECT_FALSE(r.AsMem(addr, mem, size, 2048));
}

// ---- data access -----------------------------------------------------------

TEST(ReplyData, GetDataRaisesItsThreeErrors)
{
    // GetData first refuses a packed reply, then an invalid frame, then an index outside the data.
    // Index 0 is the first data byte after the header.
    TVartekReply r;
    Receive(r, VartekReplyCode::Locat, Hex("0A 00 07"));
    EXPECT_EQ(MessageOf([&] { r.GetData(0); }), "VARTEK reply is packed.");
    r.SetPacked(false);
    EXPECT_EQ(r.GetData(0), 0x0A);
    EXPECT_EQ(r.GetData(2), 0x07);
    EXPECT_EQ(MessageOf([&] { r.GetData(-1); }), "Data index out of range.");
    EXPECT_EQ(MessageOf([&] { r.GetData(3); }), "Data index out of range.");

    TVartekReply bad;
    auto f = Frame(VartekReplyCode::Locat, Hex("0A 00 07"));
    f[6] ^= 0x40;  // data byte changed in transit
    Feed(bad, Packed(f));
    bad.SetPacked(false);
    EXPECT_EQ(MessageOf([&] { bad.GetData(0); }), "VARTEK reply is invalid.");

    TVartekReply partial;
    // Bytes that stop before the frame they start is complete, so GetData reports the reply as
    // invalid rather than out of range.
    Feed(partial, Hex("F2 01 03 00 0E 0A"));
    partial.SetPacked(false);
    EXPECT_EQ(MessageOf([&] { partial.GetData(0); }), "VARTEK reply is invalid.");
}

// ---- decoders of well-formed replies -----------------------------------------

struct DecodeCase {
    const char* name;
    int code;
    std::vector<uint8_t> data;
    // Runs the decoder; checks the fields when it succeeds.
    std::function<bool(TVartekReply&)> decode;
};

void PrintTo(const DecodeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReplyDecode : public ::testing::TestWithParam<DecodeCase> {};

// Receive leaves the reply packed. Each decoder unpacks it itself and leaves it unpacked.
TEST_P(ReplyDecode, WellFormedReply)
{
    const auto& c = GetParam();
    TVartekReply r;
    Receive(r, c.code, c.data);
    EXPECT_TRUE(c.decode(r));
    EXPECT_FALSE(r.GetPacked()) << "decoders leave the reply unpacked";
    EXPECT_EQ(r.GetCode(), c.code);
}

// The same data under the Ok code must be refused, and so must the right code with the
// second-to-last frame byte flipped before packing.
TEST_P(ReplyDecode, RefusesAnotherCodeOrABadFcs)
{
    const auto& c = GetParam();
    TVartekReply r;
    Receive(r, VartekReplyCode::Ok, c.data);
    EXPECT_FALSE(c.decode(r));

    auto f = Frame(c.code, c.data);
    f[f.size() - 2] ^= 0x80;
    r.Clear();
    Feed(r, Packed(f));
    EXPECT_FALSE(c.decode(r));
}

// Two 12-byte auth records, each a number and a level followed by a block that EncodeAuth fills
// from offset 2. The second code has nine characters, and only eight come back.
std::vector<uint8_t> AuthReplyData()
{
    std::vector<uint8_t> d = {1, 3};
    d.resize(12);
    EncodeAuth("1234", d.data(), 2);
    std::vector<uint8_t> e = {2, 0};
    e.resize(12);
    EncodeAuth("master99x", e.data(), 2);
    return Cat(d, e);
}

INSTANTIATE_TEST_SUITE_P(
    Reply, ReplyDecode,
    ::testing::Values(
        DecodeCase{"State", 1, Hex("81 34 12 05 01 02 03 04 0A 00 FF FF"),
                   [](TVartekReply& r) {
                       TVartekState s;
                       if (!r.AsState(s))
                           return false;
                       // Fields of more than one byte are little-endian: 34 12 gives 0x1234 and FF
                       // FF gives 65535.
                       EXPECT_EQ(s.CSW, 0x81);
                       EXPECT_EQ(s.IOStat, 0x1234);
                       EXPECT_EQ(s.IOStatEx, 5);
                       EXPECT_EQ(s.RdrMode1, 1);
                       EXPECT_EQ(s.RdrMode4, 4);
                       EXPECT_EQ(s.FirstEvent, 10);
                       EXPECT_EQ(s.LastEvent, 65535);
                       return true;
                   }},
        DecodeCase{"EventsSerialWraps", 2,
                   Hex("FF FF  1D 02 18 17 3B 3A 21 02 78 56 34 12  01 01 00 00 00 00 05 03 FF FF FF FF"),
                   [](TVartekReply& r) {
                       TVartekEvent ev[VartekCapacity::Events];
                       int n = -1;
                       if (!r.AsEvents(ev, n))
                           return false;
                       // Two bytes give the first serial, and 12-byte records follow. Each
                       // record's serial counts up from the first and wraps from 65535 to 0.
                       EXPECT_EQ(n, 2);
                       EXPECT_EQ(ev[0].Sn, 65535);
                       EXPECT_EQ(ev[1].Sn, 0);
                       EXPECT_DOUBLE_EQ(ev[0].EvDateTime, EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 58));
                       EXPECT_EQ(ev[0].EvCode, 0x21);
                       EXPECT_EQ(ev[0].Device, 2);
                       EXPECT_EQ(ev[0].EvData, 0x12345678u);
                       EXPECT_DOUBLE_EQ(ev[1].EvDateTime, EncodeDate(2000, 1, 1));
                       EXPECT_EQ(ev[1].EvData, 0xFFFFFFFFu);
                       return true;
                   }},
        DecodeCase{"AccessRequest", 3, Hex("87 D6 12 00 03 21"),
                   [](TVartekReply& r) {
                       TVartekAccessAck a;
                       if (!r.AsAccessAck(a))
                           return false;
                       // The card number is three bytes little-endian: 87 D6 12 gives 0x12D687,
                       // which is 1234567.
                       EXPECT_EQ(a.CardNum, 1234567u);
                       EXPECT_EQ(a.RdrNum, 3);
                       EXPECT_EQ(a.EvCode, 0x21);
                       return true;
                   }},
        DecodeCase{"CellsWalk", 4,
                   Cat(Cat(Hex("2C 01"), Hex(UsedCell)),
                       Cat(Hex("00"), Hex("03 01 00 00 00 00 00 00 FF FF FF 00 00 10 11 12 13 00"))),
                   [](TVartekReply& r) {
                       TVartekCellData c[VartekCapacity::Cells];
                       int first = -1, n = -1;
                       if (!r.AsCells(first, c, n))
                           return false;
                       // The first cell number is two bytes (2C 01 gives 300). Each cell then
                       // starts with a flags byte: a used cell has a full record after it, while a
                       // lone 00 is an empty cell. An empty cell reads as zeros, with FF in its
                       // zone and limit fields.
                       EXPECT_EQ(first, 300);
                       EXPECT_EQ(n, 3);
                       EXPECT_EQ(c[0].Flags, 1);
                       EXPECT_EQ(c[0].CardNum, 0x12345678u);
                       EXPECT_DOUBLE_EQ(c[0].Activate, EncodeDate(2024, 2, 1));
                       EXPECT_DOUBLE_EQ(c[0].Deactivate, EncodeDate(2025, 12, 31));
                       EXPECT_EQ(c[0].PIN, 12345);
                       EXPECT_EQ(c[0].TzRdr1, 1);
                       EXPECT_EQ(c[0].TzRdr4, 4);
                       EXPECT_EQ(c[0].UseLimit, 5);
                       EXPECT_EQ(c[1].Flags, 0);
                       EXPECT_EQ(c[1].CardNum, 0u);
                       EXPECT_EQ(c[1].Activate, 0);
                       EXPECT_EQ(c[1].Deactivate, 0);
                       EXPECT_EQ(c[1].PIN, 0);
                       for (uint8_t v : {c[1].TzRdr1, c[1].TzRdr2, c[1].TzRdr3, c[1].TzRdr4, c[1].UseLimit})
                           EXPECT_EQ(v, 0xFF);
                       // 00 00 00 means no start date, FF FF FF no end date.
                       EXPECT_EQ(c[2].Flags, 3);
                       EXPECT_EQ(c[2].CardNum, 1u);
                       EXPECT_EQ(c[2].Activate, 0);
                       EXPECT_EQ(c[2].Deactivate, 0);
                       EXPECT_EQ(c[2].TzRdr1, 0x10);
                       EXPECT_EQ(c[2].UseLimit, 0);
                       return true;
                   }},
        DecodeCase{"Time", 5, Hex("1F 0C 63 17 3B 3A"),
                   [](TVartekReply& r) {
                       // Seeded with -1 so a decoder that wrote nothing would show.
                       TDateTime t = -1;
                       if (!r.AsTime(t))
                           return false;
                       EXPECT_DOUBLE_EQ(t, EncodeDate(2099, 12, 31) + EncodeTime(23, 59, 58));
                       return true;
                   }},
        DecodeCase{"Holidays", 6, Hex("01 01 07 01 18  02 00 1F 0C 19  03 00 FF FF FF  04 01 1E 02 18"),
                   [](TVartekReply& r) {
                       TVartekHolidayData h[VartekCapacity::Holidays];
                       int n = -1;
                       if (!r.AsHolidays(h, n))
                           return false;
                       // Five-byte records: the number, the flags, then three date bytes.
                       EXPECT_EQ(n, 4);
                       EXPECT_EQ(h[0].HNum, 1);
                       EXPECT_DOUBLE_EQ(h[0].HDate, EncodeDate(2024, 1, 7));
                       // Flags 0: no date, whatever the bytes say.
                       EXPECT_EQ(h[1].HNum, 2);
                       EXPECT_EQ(h[1].HDate, 0);
                       EXPECT_EQ(h[2].HDate, 0);
                       // 30 February: no date, and the decoding goes on.
                       EXPECT_EQ(h[3].HNum, 4);
                       EXPECT_EQ(h[3].Flags, 1);
                       EXPECT_EQ(h[3].HDate, 0);
                       return true;
                   }},
        DecodeCase{"TimeZones", 7, Hex("05 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18"),
                   [](TVartekReply& r) {
                       TVartekTzData t[VartekCapacity::TimeZones];
                       int n = -1;
                       if (!r.AsTimeZones(t, n))
                           return false;
                       // One 25-byte record: the number, then four intervals of six bytes each in
                       // the order the fields are listed, checked here against 1..24.
                       EXPECT_EQ(n, 1);
                       EXPECT_EQ(t[0].TzNum, 5);
                       int got[24] = {t[0].SH1, t[0].SM1, t[0].EH1, t[0].EM1, t[0].WM1, t[0].HM1, t[0].SH2, t[0].SM2,
                                      t[0].EH2, t[0].EM2, t[0].WM2, t[0].HM2, t[0].SH3, t[0].SM3, t[0].EH3, t[0].EM3,
                                      t[0].WM3, t[0].HM3, t[0].SH4, t[0].SM4, t[0].EH4, t[0].EM4, t[0].WM4, t[0].HM4};
                       for (int k = 0; k < 24; ++k)
                           EXPECT_EQ(got[k], k + 1) << k;
                       return true;
                   }},
        DecodeCase{"ReaderConfiguration", 8, Hex("02 01 03 34 12 05 06 07 08 09  03 00 00 00 00 00 00 00 00 00 AA"),
                   [](TVartekReply& r) {
                       TVartekRdrCfgData d[VartekCapacity::Readers];
                       int n = -1;
                       if (!r.AsRdrCfg(d, n))
                           return false;
                       // Ten-byte records: the first 20 bytes make two of them, and the 21st byte
                       // alone is dropped.
                       EXPECT_EQ(n, 2) << "a trailing partial record is ignored";
                       EXPECT_EQ(d[0].RdrNum, 2);
                       EXPECT_EQ(d[0].Type, 1);
                       EXPECT_EQ(d[0].Prog, 3);
                       EXPECT_EQ(d[0].Flags, 0x1234);
                       EXPECT_EQ(d[0].HOTime, 5);
                       EXPECT_EQ(d[0].LockerTime, 6);
                       EXPECT_EQ(d[0].LockerDelay, 7);
                       EXPECT_EQ(d[0].AreaEnter, 8);
                       EXPECT_EQ(d[0].AreaExit, 9);
                       EXPECT_EQ(d[1].RdrNum, 3);
                       return true;
                   }},
        DecodeCase{"Configuration", 9, Hex("39 30 04 01 0F 03 02 05 0A 01 0B 02 20 4E 10 27"),
                   [](TVartekReply& r) {
                       TVartekCfgData c;
                       if (!r.AsCfg(c))
                           return false;
                       // Sixteen bytes in all; the two-byte fields are little-endian, so 39 30
                       // gives 12345 and 20 4E gives 20000.
                       EXPECT_EQ(c.FacilityCode, 12345);
                       EXPECT_EQ(c.PinDigits, 4);
                       EXPECT_EQ(c.DuressOffs, 1);
                       EXPECT_EQ(c.ReaderPres, 0x0F);
                       EXPECT_EQ(c.InputPres, 3);
                       EXPECT_EQ(c.InputTypes, 2);
                       EXPECT_EQ(c.BroadcastRepeatCount, 5);
                       EXPECT_EQ(c.FCFirst, 10);
                       EXPECT_EQ(c.FCCount, 1);
                       EXPECT_EQ(c.CNFirst, 11);
                       EXPECT_EQ(c.CNCount, 2);
                       EXPECT_EQ(c.TotalCards, 20000);
                       EXPECT_EQ(c.TotalEvents, 10000);
                       return true;
                   }},
        DecodeCase{"EventLinks", 10, Hex("01 02 03 04 05 06 07  64 FF 00 01 02 03 04"),
                   [](TVartekReply& r) {
                       TVartekLinkData l[VartekCapacity::Links];
                       int n = -1;
                       if (!r.AsLinks(l, n))
                           return false;
                       // Seven-byte records of single unsigned bytes.
                       EXPECT_EQ(n, 2);
                       EXPECT_EQ(l[0].LinkNum, 1);
                       EXPECT_EQ(l[0].EvCode, 2);
                       EXPECT_EQ(l[0].EvSource, 3);
                       EXPECT_EQ(l[0].Action, 4);
                       EXPECT_EQ(l[0].Object, 5);
                       EXPECT_EQ(l[0].Data, 6);
                       EXPECT_EQ(l[0].Filter, 7);
                       EXPECT_EQ(l[1].LinkNum, 100);
                       EXPECT_EQ(l[1].EvCode, 255) << "one unsigned byte";
                       return true;
                   }},
        DecodeCase{"Memory", 11, Hex("00 00 00 80 DE AD BE EF"),
                   [](TVartekReply& r) {
                       long addr = 0;
                       uint8_t mem[VartekCapacity::Mem];
                       int size = -1;
                       if (!r.AsMem(addr, mem, size))
                           return false;
                       // The address is four bytes. 00 00 00 80 read as a signed 32-bit value is
                       // INT32_MIN, and the rest of the data is the memory.
                       EXPECT_EQ(addr, static_cast<long>(INT32_MIN)) << "same as the int of GetMem";
                       EXPECT_EQ(size, 4);
                       EXPECT_EQ(std::vector<uint8_t>(mem, mem + size), Hex("DE AD BE EF"));
                       return true;
                   }},
        DecodeCase{"AuthorizationCodes", 12, AuthReplyData(),
                   [](TVartekReply& r) {
                       TVartekAuthData a[VartekCapacity::Auths];
                       int n = -1;
                       if (!r.AsAuth(a, n))
                           return false;
                       EXPECT_EQ(n, 2);
                       EXPECT_EQ(a[0].AuthNum, 1);
                       EXPECT_EQ(a[0].Level, 3);
                       EXPECT_EQ(a[0].AuthStr, "1234");
                       EXPECT_EQ(a[1].AuthNum, 2);
                       EXPECT_EQ(a[1].AuthStr, "master99");
                       return true;
                   }},
        DecodeCase{
            "IPList", 13,
            Hex("C0 A8 01 0A 0A 00 00 01 00 00 00 00 FF FF FF FF 7F 00 00 01 01 02 03 04 05 06 07 08 09 0A 0B 0C"),
            [](TVartekReply& r) {
                TVartekIpList l;
                if (!r.AsIPList(l))
                    return false;
                // Eight four-byte addresses, each written as a dotted quad in byte order.
                EXPECT_EQ(l.IP1, "192.168.1.10");
                EXPECT_EQ(l.IP2, "10.0.0.1");
                EXPECT_EQ(l.IP3, "0.0.0.0");
                EXPECT_EQ(l.IP4, "255.255.255.255");
                EXPECT_EQ(l.IP5, "127.0.0.1");
                EXPECT_EQ(l.IP6, "1.2.3.4");
                EXPECT_EQ(l.IP7, "5.6.7.8");
                EXPECT_EQ(l.IP8, "9.10.11.12");
                return true;
            }},
        DecodeCase{"Location", 14, Hex("20 4E 02"),
                   [](TVartekReply& r) {
                       int cell = -1, area = -1;
                       if (!r.AsLocat(cell, area))
                           return false;
                       // The cell number is two bytes little-endian (20 4E gives 20000), and the
                       // area is one byte.
                       EXPECT_EQ(cell, 20000);
                       EXPECT_EQ(area, 2);
                       return true;
                   }},
        DecodeCase{"Error", 15, Hex("03"),
                   [](TVartekReply& r) {
                       int e = -1;
                       if (!r.AsError(e))
                           return false;
                       EXPECT_EQ(e, 3);
                       return true;
                   }},
        DecodeCase{"NetworkTwelveBytes", 16, Hex("C0 A8 00 64 FF FF FF 00 5B 5A 07 01"),
                   [](TVartekReply& r) {
                       TVartekNetData n;
                       n.Gateway = "1.1.1.1";
                       if (!r.AsNetCfg(n))
                           return false;
                       EXPECT_EQ(n.IPAddr, "192.168.0.100");
                       EXPECT_EQ(n.SubNet, "255.255.255.0");
                       EXPECT_EQ(n.IPPort, 23131);
                       EXPECT_EQ(n.Reserved, 7);
                       EXPECT_EQ(n.Flags, 1);
                       EXPECT_EQ(n.Gateway, "0.0.0.0");
                       return true;
                   }},
        DecodeCase{"NetworkWithGateway", 16, Hex("0A 00 00 05 FF 00 00 00 E8 03 00 00 0A 00 00 FE"),
                   [](TVartekReply& r) {
                       TVartekNetData n;
                       if (!r.AsNetCfg(n))
                           return false;
                       EXPECT_EQ(n.IPAddr, "10.0.0.5");
                       EXPECT_EQ(n.SubNet, "255.0.0.0");
                       EXPECT_EQ(n.IPPort, 1000);
                       // With sixteen bytes, the last four are the gateway.
                       EXPECT_EQ(n.Gateway, "10.0.0.254");
                       return true;
                   }},
        DecodeCase{"Version", 17, Hex("03 01"),
                   [](TVartekReply& r) {
                       long v = -1;
                       if (!r.AsVersion(v))
                           return false;
                       EXPECT_EQ(v, 0x0103);
                       return true;
                   }},
        DecodeCase{"SearchAnswer", 127, Hex("00 1A 2B 3C 4D 5E C0 A8 01 32 5B 5A 03"), [](TVartekReply& r) {
                       TVartekSearch s;
                       if (!r.AsSearch(s))
                           return false;
                       // Six MAC bytes are shown as hex pairs joined by dashes, then come four IP
                       // bytes, a two-byte port and one type byte, thirteen bytes in all.
                       EXPECT_EQ(s.MacAddr, "00-1A-2B-3C-4D-5E");
                       EXPECT_EQ(s.IpAddr, "192.168.1.50");
                       EXPECT_EQ(s.IpPort, 23131);
                       EXPECT_EQ(s.VartekType, 3);
                       return true;
                   }}));

// ---- decoding errors -------------------------------------------------------

TEST(ReplyErrors, ImpossibleEventDateGetsTheCurrentTime)
{
    TVartekReply r;
    Receive(r, VartekReplyCode::Events,
            Hex("10 00  1F 02 0A 0C 00 00 07 01 01 00 00 00  02 03 18 08 09 0A 08 02 02 00 00 00"
                "  0F 06 18 18 00 00 09 03 03 00 00 00"));
    TVartekEvent ev[VartekCapacity::Events];
    int n = 0;
    // Installs a fixed clock for this test and puts back the default with SetClock(nullptr) when
    // the scope ends, even if an ASSERT returns early.
    struct TFixedClock {
        TFixedClock()
        {
            TVartekReply::SetClock([] { return EncodeDate(2031, 7, 9) + EncodeTime(10, 11, 12, 0); });
        }
        ~TFixedClock() { TVartekReply::SetClock(nullptr); }
    } clock;
    // The first event's date and the third event's hour cannot exist, so both events get the
    // clock's time. Decoding still succeeds, and the good event between them keeps its own time.
    ASSERT_TRUE(r.AsEvents(ev, n));
    ASSERT_EQ(n, 3);
    EXPECT_EQ(ev[0].EvDateTime, EncodeDate(2031, 7, 9) + EncodeTime(10, 11, 12, 0));
    // The rest of the entry is kept.
    EXPECT_EQ(ev[0].Sn, 16);
    EXPECT_EQ(ev[0].EvCode, 7);
    EXPECT_EQ(ev[0].Device, 1);
    EXPECT_EQ(ev[0].EvData, 1u);
    EXPECT_EQ(ev[1].Sn, 17);
    EXPECT_DOUBLE_EQ(ev[1].EvDateTime, EncodeDate(2024, 3, 2) + EncodeTime(8, 9, 10));
    EXPECT_EQ(ev[1].EvCode, 8);
    // Hour 24 does not exist either.
    EXPECT_EQ(ev[2].EvDateTime, EncodeDate(2031, 7, 9) + EncodeTime(10, 11, 12, 0));
    EXPECT_EQ(ev[2].EvCode, 9);
}

TEST(ReplyErrors, ShortEventsReplyGivesNoEvents)
{
    TVartekReply r;
    // No data, only one byte, or the two-byte head with 11 of the 12 record bytes: each succeeds
    // with no events.
    for (const char* data : {"", "05", "05 00 01 02 03 04 05 06 07 08 09 0A 0B"}) {
        Receive(r, VartekReplyCode::Events, Hex(data));
        TVartekEvent ev[2];
        int n = -1;
        EXPECT_TRUE(r.AsEvents(ev, n, 2)) << data;
        EXPECT_EQ(n, 0) << data;
    }
}

TEST(ReplyErrors, TimeThatDoesNotExistGivesZero)
{
    TVartekReply r;
    // An impossible date, minute 60, or only four of the six bytes: each succeeds, with the 123
    // replaced by 0.
    for (const char* data : {"1F 02 18 0C 00 00", "01 01 18 0C 3C 00", "01 01 18 0C"}) {
        Receive(r, VartekReplyCode::Time, Hex(data));
        TDateTime t = 123;
        EXPECT_TRUE(r.AsTime(t)) << data;
        EXPECT_EQ(t, 0) << data;
    }
}

TEST(ReplyErrors, ShortNetworkReplyKeepsWhatWasRead)
{
    // Cut inside the mask, inside the port, before the flags, inside the
    // gateway. Once the flags are read the gateway is set: none when cut.
    struct Cut {
        const char* data;
        const char* ip;
        const char* mask;
        int port, reserved, flags;
        const char* gateway;
    };
    // The fields are preset to marker values so the untouched ones show. Only whole fields are
    // written, in order, and the gateway only changes once the flags byte has been read.
    const Cut cuts[] = {
        {"0A 00 00 05 FF FF", "10.0.0.5", "keep", 777, 9, 4, "1.2.3.4"},
        {"0A 00 00 05 FF FF 00 00 5B", "10.0.0.5", "255.255.0.0", 777, 9, 4, "1.2.3.4"},
        {"0A 00 00 05 FF FF 00 00 5B 5A 07", "10.0.0.5", "255.255.0.0", 23131, 7, 4, "1.2.3.4"},
        {"0A 00 00 05 FF FF 00 00 5B 5A 07 01 0A 00", "10.0.0.5", "255.255.0.0", 23131, 7, 1, "0.0.0.0"},
    };
    for (const Cut& c : cuts) {
        TVartekReply r;
        Receive(r, VartekReplyCode::NetCfg, Hex(c.data));
        TVartekNetData n;
        n.IPAddr = "old";
        n.SubNet = "keep";
        n.IPPort = 777;
        n.Reserved = 9;
        n.Flags = 4;
        n.Gateway = "1.2.3.4";
        ASSERT_TRUE(r.AsNetCfg(n)) << c.data;
        EXPECT_EQ(n.IPAddr, c.ip) << c.data;
        EXPECT_EQ(n.SubNet, c.mask) << c.data;
        EXPECT_EQ(n.IPPort, c.port) << c.data;
        EXPECT_EQ(n.Reserved, c.reserved) << c.data;
        EXPECT_EQ(n.Flags, c.flags) << c.data;
        EXPECT_EQ(n.Gateway, c.gateway) << c.data;
    }
}

struct FailCase {
    const char* name;
    int code;
    const char* data;
    std::function<bool(TVartekReply&)> decode;  // also checks outputs were not touched
};

void PrintTo(const FailCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReplyFails : public ::testing::TestWithParam<FailCase> {};

// Data a decoder cannot use makes it return false, and several cases check that the preset outputs
// are left untouched.
TEST_P(ReplyFails, ShortOrImpossibleDataFails)
{
    const auto& c = GetParam();
    TVartekReply r;
    Receive(r, c.code, Hex(c.data));
    EXPECT_FALSE(c.decode(r));
}

INSTANTIATE_TEST_SUITE_P(
    Reply, ReplyFails,
    ::testing::Values(FailCase{"StateElevenBytes", 1, "00 00 00 00 00 00 00 00 00 00 00",
                               [](TVartekReply& r) {
                                   TVartekState s;
                                   s.CSW = 9;
                                   bool ok = r.AsState(s);
                                   EXPECT_EQ(s.CSW, 9);
                                   return ok;
                               }},
                      FailCase{"AccessRequestShort", 3, "01 02 03 04 05",
                               [](TVartekReply& r) {
                                   TVartekAccessAck a;
                                   return r.AsAccessAck(a);
                               }},
                      FailCase{"CellCutShort", 4, "01 00 00 01 78 56 34 12 01 02 18",
                               [](TVartekReply& r) {
                                   TVartekCellData c[4];
                                   int first = -1, n = -1;
                                   bool ok = r.AsCells(first, c, n, 4);
                                   EXPECT_EQ(first, -1);
                                   EXPECT_EQ(n, -1);
                                   return ok;
                               }},
                      FailCase{"CellImpossibleDate", 4, "01 00 01 78 56 34 12 1F 02 18 1F 0C 19 39 30 01 02 03 04 05",
                               [](TVartekReply& r) {
                                   TVartekCellData c[4];
                                   int first = -1, n = -1;
                                   bool ok = r.AsCells(first, c, n, 4);
                                   EXPECT_EQ(n, -1);
                                   return ok;
                               }},
                      FailCase{"CellsWithoutFirstNumber", 4, "01",
                               [](TVartekReply& r) {
                                   TVartekCellData c[4];
                                   int first = -1, n = -1;
                                   return r.AsCells(first, c, n, 4);
                               }},
                      FailCase{"ConfigurationShort", 9, "39 30 04 01 0F 03 02 05 0A 01 0B 02 20 4E 10",
                               [](TVartekReply& r) {
                                   TVartekCfgData c;
                                   return r.AsCfg(c);
                               }},
                      FailCase{"MemoryWithoutAddress", 11, "00 10 00",
                               [](TVartekReply& r) {
                                   long addr = 5;
                                   uint8_t mem[4];
                                   int size = -1;
                                   bool ok = r.AsMem(addr, mem, size, 4);
                                   EXPECT_EQ(addr, 5);
                                   EXPECT_EQ(size, -1);
                                   return ok;
                               }},
                      FailCase{"IPListSevenAndAHalf", 13,
                               "01 02 03 04 01 02 03 04 01 02 03 04 01 02 03 04 "
                               "01 02 03 04 01 02 03 04 01 02 03 04 01 02 03",
                               [](TVartekReply& r) {
                                   TVartekIpList l;
                                   l.IP1 = "keep";
                                   bool ok = r.AsIPList(l);
                                   EXPECT_EQ(l.IP1, "keep");
                                   return ok;
                               }},
                      FailCase{"LocationShort", 14, "20 4E",
                               [](TVartekReply& r) {
                                   int cell = -1, area = -1;
                                   bool ok = r.AsLocat(cell, area);
                                   EXPECT_EQ(cell, -1);
                                   return ok;
                               }},
                      FailCase{"ErrorWithoutCode", 15, "",
                               [](TVartekReply& r) {
                                   int e = -7;
                                   bool ok = r.AsError(e);
                                   EXPECT_EQ(e, -7);
                                   return ok;
                               }},
                      FailCase{"VersionOneByte", 17, "03",
                               [](TVartekReply& r) {
                                   long v = -1;
                                   return r.AsVersion(v);
                               }},
                      FailCase{"SearchShort", 127, "00 1A 2B 3C 4D 5E C0 A8 01 32 5B 5A",
                               [](TVartekReply& r) {
                                   TVartekSearch s;
                                   s.MacAddr = "keep";
                                   bool ok = r.AsSearch(s);
                                   EXPECT_EQ(s.MacAddr, "keep");
                                   return ok;
                               }},
                      FailCase{"NullArray", 6, "01 01 07 01 18", [](TVartekReply& r) {
                                   int n = -1;
                                   // A null record array makes the decoder return false, and n
                                   // stays untouched.
                                   bool ok = r.AsHolidays(nullptr, n);
                                   EXPECT_EQ(n, -1);
                                   return ok;
                               }}));

// ---- the layout table ------------------------------------------------------

// One decoder by reply code, with its default capacity: count is the records
// (or memory bytes) decoded, -1 for a single record; value is what a value
// decoder gave.
struct Decoded {
    bool ok = false;
    int count = -1;
    double value = -1;
};

// Runs the decoder for code with its default capacity. Record decoders report their count and Time
// reports its value, while the others only report success. An unknown code records a test failure
// and returns the defaults.
Decoded DecodeAs(TVartekReply& r, int code)
{
    Decoded d;
    // Passes the output array and d.count to a record decoder, sets d.ok from its result and
    // returns a copy of d.
    auto records = [&](auto& items, auto decode) {
        d.ok = decode(items, d.count);
        return d;
    };
    switch (code) {
    case VartekReplyCode::State: {
        TVartekState s;
        d.ok = r.AsState(s);
        return d;
    }
    case VartekReplyCode::Events: {
        static TVartekEvent items[VartekCapacity::Events];
        return records(items, [&](auto* p, int& n) { return r.AsEvents(p, n); });
    }
    case VartekReplyCode::AccessAck: {
        TVartekAccessAck a;
        d.ok = r.AsAccessAck(a);
        return d;
    }
    case VartekReplyCode::Cells: {
        static TVartekCellData items[VartekCapacity::Cells];
        int first = 0;
        return records(items, [&](auto* p, int& n) { return r.AsCells(first, p, n); });
    }
    case VartekReplyCode::Time: {
        TDateTime t = -1;
        d.ok = r.AsTime(t);
        d.value = t;
        return d;
    }
    case VartekReplyCode::Holidays: {
        static TVartekHolidayData items[VartekCapacity::Holidays];
        return records(items, [&](auto* p, int& n) { return r.AsHolidays(p, n); });
    }
    case VartekReplyCode::TimeZones: {
        static TVartekTzData items[VartekCapacity::TimeZones];
        return records(items, [&](auto* p, int& n) { return r.AsTimeZones(p, n); });
    }
    case VartekReplyCode::RdrCfg: {
        static TVartekRdrCfgData items[VartekCapacity::Readers];
        return records(items, [&](auto* p, int& n) { return r.AsRdrCfg(p, n); });
    }
    case VartekReplyCode::Cfg: {
        TVartekCfgData c;
        d.ok = r.AsCfg(c);
        return d;
    }
    case VartekReplyCode::Links: {
        static TVartekLinkData items[VartekCapacity::Links];
        return records(items, [&](auto* p, int& n) { return r.AsLinks(p, n); });
    }
    case VartekReplyCode::Mem: {
        static uint8_t items[VartekCapacity::Mem];
        long addr = 0;
        return records(items, [&](auto* p, int& n) { return r.AsMem(addr, p, n); });
    }
    case VartekReplyCode::Auth: {
        static TVartekAuthData items[VartekCapacity::Auths];
        return records(items, [&](auto* p, int& n) { return r.AsAuth(p, n); });
    }
    case VartekReplyCode::IPList: {
        TVartekIpList l;
        d.ok = r.AsIPList(l);
        return d;
    }
    case VartekReplyCode::Locat: {
        int cell = 0, area = 0;
        d.ok = r.AsLocat(cell, area);
        return d;
    }
    case VartekReplyCode::Error: {
        int e = 0;
        d.ok = r.AsError(e);
        return d;
    }
    case VartekReplyCode::NetCfg: {
        TVartekNetData n;
        d.ok = r.AsNetCfg(n);
        return d;
    }
    case VartekReplyCode::Version: {
        long v = 0;
        d.ok = r.AsVersion(v);
        return d;
    }
    case VartekReplyCode::Search: {
        TVartekSearch s;
        d.ok = r.AsSearch(s);
        return d;
    }
    }
    ADD_FAILURE() << "no decoder for code " << code;
    return d;
}

// Data of n bytes 01: a used cell, existing dates and times everywhere.
std::vector<uint8_t> Ones(int n)
{
    return std::vector<uint8_t>(size_t(n), 0x01);
}

TEST(ReplyLayout, ShortDataGiveWhatTheTableSays)
{
    TVartekReply r;
    for (const TVartekReplyLayout& l : VartekReplyLayouts) {
        // Every length shorter than Head must give the outcome the layout names in Short, for both
        // single-record and record replies.
        for (int len = 0; len < l.Head; ++len) {
            Receive(r, l.Code, Ones(len));
            const Decoded d = DecodeAs(r, l.Code);
            SCOPED_TRACE(testing::Message() << "code " << l.Code << ", " << len << " bytes");
            switch (l.Short) {
            case TVartekShortData::Fail: EXPECT_FALSE(d.ok); break;
            case TVartekShortData::NoRecords:
                EXPECT_TRUE(d.ok);
                EXPECT_EQ(d.count, 0);
                break;
            case TVartekShortData::Zero:
                EXPECT_TRUE(d.ok);
                EXPECT_EQ(d.value, 0);
                break;
            case TVartekShortData::KeepRead: EXPECT_TRUE(d.ok); break;
            }
        }
    }
}

TEST(ReplyLayout, WholeAndCutRecordsAsTheTableSays)
{
    TVartekReply r;
    for (const TVartekReplyLayout& l : VartekReplyLayouts) {
        SCOPED_TRACE(testing::Message() << "code " << l.Code);
        // The head and one whole record (and what is optional) decode.
        Receive(r, l.Code, Ones(l.Head + l.Record + l.Optional));
        Decoded d = DecodeAs(r, l.Code);
        EXPECT_TRUE(d.ok);
        if (l.Record > 0) {
            EXPECT_EQ(d.count, 1);
        }
        // The cut is only tried when a record has more than one byte. One byte short then fails
        // when CutFails is set, and otherwise succeeds with zero records.
        if (l.Record > 1) {
            // One byte less: the record is cut short.
            Receive(r, l.Code, Ones(l.Head + l.Record - 1));
            d = DecodeAs(r, l.Code);
            EXPECT_EQ(d.ok, !l.CutFails);
            if (d.ok) {
                EXPECT_EQ(d.count, 0);
            }
        }
    }
}

// ---- capacities ------------------------------------------------------------

struct CapacityCase {
    const char* name;
    int code;
    std::vector<uint8_t> header;
    std::vector<uint8_t> record;
    int defaultCapacity;
    // Decodes with capacity cap (the default when cap < 0) into an array one
    // element longer; returns the count (-1 on failure) and whether that last
    // element was written.
    std::function<int(TVartekReply&, int cap, bool& tailWritten)> decode;
};

void PrintTo(const CapacityCase& c, std::ostream* os)
{
    *os << c.name;
}

// Decodes into an array one element longer than the capacity used, where cap < 0 means the
// decoder's default. It compares the extra element's key with that of a default-built T to tell
// whether it was written, and returns -1 if the decode fails.
template <class T, class Key, class Call>
int Guarded(int cap, int defaultCap, Key key, Call call, bool& tailWritten)
{
    int size = cap < 0 ? defaultCap : cap;
    std::vector<T> v(size + 1);
    int count = -1;
    if (!call(v.data(), count, cap))
        return -1;
    tailWritten = key(v[size]) != key(T{});
    return count;
}

class ReplyCapacity : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(ReplyCapacity, MoreRecordsThanTheArrayAreCutAtItsCapacity)
{
    const auto& c = GetParam();
    TVartekReply r;
    // One more record than the default capacity is sent. The decoder must stop at the default, at
    // an explicit 3 and at 0, and never touch the extra element.
    Receive(r, c.code, Cat(c.header, Repeat(c.record, c.defaultCapacity + 1)));
    bool tail = false;
    EXPECT_EQ(c.decode(r, -1, tail), c.defaultCapacity);
    EXPECT_FALSE(tail);
    EXPECT_EQ(c.decode(r, 3, tail), 3);
    EXPECT_FALSE(tail);
    EXPECT_EQ(c.decode(r, 0, tail), 0);
    EXPECT_FALSE(tail);
}

INSTANTIATE_TEST_SUITE_P(
    Reply, ReplyCapacity,
    ::testing::Values(
        CapacityCase{"Events", 2, Hex("07 07"), Hex("07 07 07 07 07 07 07 07 07 07 07 07"), VartekCapacity::Events,
                     [](TVartekReply& r, int cap, bool& tail) {
                         return Guarded<TVartekEvent>(
                             cap, VartekCapacity::Events, [](const TVartekEvent& e) { return e.Sn; },
                             [&](TVartekEvent* p, int& n, int k) {
                                 return k < 0 ? r.AsEvents(p, n) : r.AsEvents(p, n, k);
                             },
                             tail);
                     }},
        CapacityCase{"EmptyCells", 4, Hex("01 00"), Hex("00"), VartekCapacity::Cells,
                     [](TVartekReply& r, int cap, bool& tail) {
                         int first = -1;
                         int n = Guarded<TVartekCellData>(
                             cap, VartekCapacity::Cells, [](const TVartekCellData& c) { return c.UseLimit; },
                             [&](TVartekCellData* p, int& cnt, int k) {
                                 return k < 0 ? r.AsCells(first, p, cnt) : r.AsCells(first, p, cnt, k);
                             },
                             tail);
                         // first comes from the head 01 00, which is cell 1, whatever the
                         // capacity.
                         EXPECT_EQ(first, 1);
                         return n;
                     }},
        CapacityCase{"Holidays",
                     6,
                     {},
                     Hex("07 07 07 07 07"),
                     VartekCapacity::Holidays,
                     [](TVartekReply& r, int cap, bool& tail) {
                         return Guarded<TVartekHolidayData>(
                             cap, VartekCapacity::Holidays, [](const TVartekHolidayData& h) { return h.HNum; },
                             [&](TVartekHolidayData* p, int& n, int k) {
                                 return k < 0 ? r.AsHolidays(p, n) : r.AsHolidays(p, n, k);
                             },
                             tail);
                     }},
        CapacityCase{"TimeZones",
                     7,
                     {},
                     std::vector<uint8_t>(25, 7),
                     VartekCapacity::TimeZones,
                     [](TVartekReply& r, int cap, bool& tail) {
                         return Guarded<TVartekTzData>(
                             cap, VartekCapacity::TimeZones, [](const TVartekTzData& t) { return t.TzNum; },
                             [&](TVartekTzData* p, int& n, int k) {
                                 return k < 0 ? r.AsTimeZones(p, n) : r.AsTimeZones(p, n, k);
                             },
                             tail);
                     }},
        CapacityCase{"Readers",
                     8,
                     {},
                     std::vector<uint8_t>(10, 7),
                     VartekCapacity::Readers,
                     [](TVartekReply& r, int cap, bool& tail) {
                         return Guarded<TVartekRdrCfgData>(
                             cap, VartekCapacity::Readers, [](const TVartekRdrCfgData& d) { return d.RdrNum; },
                             [&](TVartekRdrCfgData* p, int& n, int k) {
                                 return k < 0 ? r.AsRdrCfg(p, n) : r.AsRdrCfg(p, n, k);
                             },
                             tail);
                     }},
        CapacityCase{"Links",
                     10,
                     {},
                     std::vector<uint8_t>(7, 7),
                     VartekCapacity::Links,
                     [](TVartekReply& r, int cap, bool& tail) {
                         return Guarded<TVartekLinkData>(
                             cap, VartekCapacity::Links, [](const TVartekLinkData& l) { return l.LinkNum; },
                             [&](TVartekLinkData* p, int& n, int k) {
                                 return k < 0 ? r.AsLinks(p, n) : r.AsLinks(p, n, k);
                             },
                             tail);
                     }},
        CapacityCase{"Auths",
                     12,
                     {},
                     std::vector<uint8_t>(12, 7),
                     VartekCapacity::Auths,
                     [](TVartekReply& r, int cap, bool& tail) {
                         return Guarded<TVartekAuthData>(
                             cap, VartekCapacity::Auths, [](const TVartekAuthData& a) { return a.AuthNum; },
                             [&](TVartekAuthData* p, int& n, int k) {
                                 return k < 0 ? r.AsAuth(p, n) : r.AsAuth(p, n, k);
                             },
                             tail);
                     }},
        CapacityCase{"Memory", 11, Hex("00 00 01 00"), Hex("07"), VartekCapacity::Mem,
                     [](TVartekReply& r, int cap, bool& tail) {
                         long addr = 0;
                         int n = Guarded<uint8_t>(
                             cap, VartekCapacity::Mem, [](uint8_t b) { return b; },
                             [&](uint8_t* p, int& size, int k) {
                                 return k < 0 ? r.AsMem(addr, p, size) : r.AsMem(addr, p, size, k);
                             },
                             tail);
                         // The address bytes 00 00 01 00 read little-endian give 0x10000.
                         EXPECT_EQ(addr, 0x10000);
                         return n;
                     }}));

TEST(ReplyCapacity, CellWalkStopsAtCapacityAndTellsWhereToGoOn)
{
    TVartekReply r;
    Receive(r, VartekReplyCode::Cells, Cat(Cat(Hex("0A 00 00"), Hex(UsedCell)), Hex("00 00")));
    TVartekCellData c[3];
    c[2].CardNum = 99;
    int first = 0, n = 0;
    ASSERT_TRUE(r.AsCells(first, c, n, 2));
    // first keeps the head's cell number 10. n counts the empty cell and the used one, and c[2]
    // keeps its marker 99 because the walk stopped at capacity 2.
    EXPECT_EQ(first, 10);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(c[1].CardNum, 0x12345678u);
    EXPECT_EQ(c[2].CardNum, 99u);
}

// ---- conversion helpers ----------------------------------------------------

TEST(AuthBlock, DecodeGivesBackTheFirstEightCharacters)
{
    RandomSeed(7);
    // Each code is encoded into a 14-byte block at offset 3 and decoded back. Codes longer than
    // eight characters come back cut to eight, and a null block decodes to the empty string.
    for (std::string code : {"", "a", "1234", "12345678", "123456789", "\xC0\xFF~"}) {
        uint8_t block[14] = {};
        EncodeAuth(code, block, 3);
        EXPECT_EQ(DecodeAuth(block, 3), code.substr(0, 8)) << code;
    }
    EXPECT_EQ(DecodeAuth(nullptr, 0), "");
}

TEST(ControllerDates, BytesToDateAndTime)
{
    EXPECT_DOUBLE_EQ(BytesToDate(29, 2, 24), EncodeDate(2024, 2, 29));
    // The year byte is counted from 2000, so 24 and 0 are accepted. Impossible day and month
    // pairs, hour 24 and minute 60 raise EConvertError.
    EXPECT_DOUBLE_EQ(BytesToDate(1, 1, 0), EncodeDate(2000, 1, 1));
    EXPECT_DOUBLE_EQ(BytesToTime(23, 59, 58), EncodeTime(23, 59, 58));
    EXPECT_THROW(BytesToDate(29, 2, 23), EConvertError);
    EXPECT_THROW(BytesToDate(0, 0, 0), EConvertError);
    EXPECT_THROW(BytesToDate(0xFF, 0xFF, 0xFF), EConvertError);
    EXPECT_THROW(BytesToTime(24, 0, 0), EConvertError);
    EXPECT_THROW(BytesToTime(0, 60, 0), EConvertError);
}

// ---- random input ----------------------------------------------------------

namespace {

// Random data that often looks like real records: zeros, 0xFF, small numbers.
uint8_t PlausibleByte(std::mt19937& gen)
{
    // Zero, FF and 1..28 (which fit any day, month or hour field) each come one time in six. The
    // bytes F1..F3 come one time in six, and any byte at all two times in six.
    switch (gen() % 6) {
    case 0: return 0;
    case 1: return 0xFF;
    case 2: return uint8_t(1 + gen() % 28);
    case 3: return uint8_t(0xF1 + gen() % 3);
    default: return uint8_t(gen());
    }
}

// A small capacity, so random frames often hold more records than the arrays.
constexpr int Cap = 5;

// Decodes with every decoder; record arrays get one marked element past the
// capacity given, which no decoder may touch.
void DecodeEverything(TVartekReply& r)
{
    TVartekState st;
    r.AsState(st);
    TVartekAccessAck ack;
    r.AsAccessAck(ack);
    TDateTime t;
    r.AsTime(t);
    TVartekCfgData cfg;
    r.AsCfg(cfg);
    int a = 0, b = 0;
    r.AsLocat(a, b);
    r.AsError(a);
    long v = 0;
    r.AsVersion(v);
    TVartekIpList ips;
    r.AsIPList(ips);
    TVartekNetData net;
    r.AsNetCfg(net);
    TVartekSearch s;
    r.AsSearch(s);

    // n is shared by all the decoders below, so only the results of successful calls are checked
    // against Cap.
    int n = -1;
    std::vector<TVartekEvent> ev(Cap + 1);
    ev[Cap].Sn = -1;  // decoded serial numbers are 0..65535
    if (r.AsEvents(ev.data(), n, Cap)) {
        EXPECT_LE(n, Cap);
    }
    EXPECT_EQ(ev[Cap].Sn, -1);

    std::vector<TVartekCellData> cells(Cap + 1);
    cells[Cap].Flags = 0x02;  // decoded flags are 0 or odd
    if (r.AsCells(a, cells.data(), n, Cap)) {
        EXPECT_LE(n, Cap);
    }
    EXPECT_EQ(cells[Cap].Flags, 0x02);

    std::vector<TVartekHolidayData> hol(Cap + 1);
    hol[Cap].HDate = -5;
    if (r.AsHolidays(hol.data(), n, Cap)) {
        EXPECT_LE(n, Cap);
    }
    EXPECT_EQ(hol[Cap].HDate, -5);

    std::vector<TVartekTzData> tz(Cap + 1);
    tz[Cap].TzNum = -1;
    if (r.AsTimeZones(tz.data(), n, Cap)) {
        EXPECT_LE(n, Cap);
    }
    EXPECT_EQ(tz[Cap].TzNum, -1);

    std::vector<TVartekRdrCfgData> rdr(Cap + 1);
    rdr[Cap].RdrNum = -1;
    if (r.AsRdrCfg(rdr.data(), n, Cap)) {
        EXPECT_LE(n, Cap);
    }
    EXPECT_EQ(rdr[Cap].RdrNum, -1);

    std::vector<TVartekLinkData> links(Cap + 1);
    links[Cap].LinkNum = -1;
    if (r.AsLinks(links.data(), n, Cap)) {
        EXPECT_LE(n, Cap);
    }
    EXPECT_EQ(links[Cap].LinkNum, -1);

    std::vector<TVartekAuthData> auths(Cap + 1);
    auths[Cap].AuthNum = -1;
    if (r.AsAuth(auths.data(), n, Cap)) {
        EXPECT_LE(n, Cap);
    }
    EXPECT_EQ(auths[Cap].AuthNum, -1);

    // Exactly Cap bytes: the sanitizer build catches any write past them.
    std::vector<uint8_t> mem(Cap);
    // v is reused as the address output.
    if (r.AsMem(v, mem.data(), n, Cap)) {
        EXPECT_LE(n, Cap);
    }
}

}  // namespace

TEST(ReplyRandom, ArbitraryBytesNeverLeaveTheirBounds)
{
    std::mt19937 gen(20240229);
    const int codes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 127};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int iterations = 0, valid = 0;
    for (; iterations < 3000 && std::chrono::steady_clock::now() < deadline; ++iterations) {
        // One code in eight is any byte value, and the rest come from the known list.
        int code = gen() % 8 == 0 ? int(gen() % 256) : codes[gen() % std::size(codes)];
        // Data is mostly under 80 bytes, but one time in ten it is up to 2099 bytes, which can
        // overrun the buffer.
        int dataLen = gen() % 10 == 0 ? int(gen() % 2100) : int(gen() % 80);
        std::vector<uint8_t> data(dataLen);
        for (auto& b : data)
            b = PlausibleByte(gen);
        // The length field sometimes lies, the FCS is sometimes wrong.
        int claimed = gen() % 6 == 0 ? int(gen() % 65536) : dataLen;
        auto frame = Frame(code, data, int(gen() % 256), claimed);
        // One frame in five gets one byte flipped by a nonzero mask, so that byte always changes.
        if (gen() % 5 == 0)
            frame[gen() % frame.size()] ^= uint8_t(1 + gen() % 255);
        std::vector<uint8_t> wire = gen() % 4 == 0 ? frame : Packed(frame);
        if (gen() % 3 == 0)
            wire.insert(wire.begin(), {0x00, 0x13, 0xFF});
        if (gen() % 4 == 0)
            for (int k = int(gen() % 40); k > 0; --k)
                wire.push_back(PlausibleByte(gen));

        // Each frame arrives in random pieces of 1..300 bytes. After each piece the length must
        // stay within BufSize, and the checks run unpacked before the reply is packed again.
        TVartekReply r;
        size_t pos = 0;
        while (pos < wire.size()) {
            size_t piece = std::min(wire.size() - pos, size_t(1 + gen() % 300));
            r.Acquire(wire.data() + pos, int(piece));
            pos += piece;
            ASSERT_LE(r.GetLength(), TVartekBase::BufSize);
            r.SetPacked(false);
            r.GetIncomplete();
            r.GetValid();
            r.SetPacked(true);
        }
        r.SetPacked(false);
        valid += r.GetValid();
        for (int k = 0; k < 4; ++k) {
            // Indexes from -100 to 2099 reach both sides of the data. The exceptions for bad
            // indexes are expected and swallowed.
            int index = int(gen() % 2200) - 100;
            try {
                r.GetData(index);
            } catch (const Exception&) {
            }
        }
        DecodeEverything(r);
        // Stops at the first iteration with a failure so the report names it once.
        ASSERT_FALSE(::testing::Test::HasFailure()) << "iteration " << iterations;
    }
    EXPECT_GT(iterations, 100);
    // Enough of the frames survive to reach the decoders' record walks.
    EXPECT_GT(valid, iterations / 4);
}
