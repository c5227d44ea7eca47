/*
 * Checks the frame base class against known bytes: the FCS table and its check value, when a
 * checksum is refused, byte stuffing both ways (including an escape left open at the end of the
 * frame), header reads through the packed form, zeroing of the buffer, dumps, copies and packing
 * that would overflow. RawFrame writes the buffer, length and packed flag directly, so each test
 * starts from exactly the bytes and form it names and then goes through the public calls. WithFcs
 * appends a checksum the way a sender does, so header reads can be tested on a frame that is
 * complete.
 */
#include "TestUtil.h"
#include "Vartekbase.h"
#include "Vartekcrchelper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// A frame whose bytes a test can set directly.
class RawFrame : public TVartekBase {
public:
    // The copy has no bounds check, so the bytes must fit in BufSize; every test here passes
    // fewer.
    RawFrame(const std::vector<uint8_t>& bytes, bool isPacked)
    {
        // An empty vector may hold no storage: memcpy from null is undefined.
        std::copy(bytes.begin(), bytes.end(), buffer);
        length = static_cast<int>(bytes.size());
        packed = isPacked;
    }
    // Every byte of the buffer, in use or not.
    std::vector<uint8_t> Whole() const { return {buffer, buffer + BufSize}; }
};

// Appends the FCS as a sender does: the complement of Fcs16 from 0xFFFF, low byte first.
std::vector<uint8_t> WithFcs(std::vector<uint8_t> bytes)
{
    uint16_t crc = ~Vartekcrchelper::Fcs16(0xFFFF, bytes.data(), int(bytes.size()));
    bytes.push_back(crc & 0xFF);
    bytes.push_back(crc >> 8);
    return bytes;
}

}  // namespace

TEST(Fcs, TableAndCheckValue)
{
    EXPECT_EQ(Vartekcrchelper::FcsTable[0], 0x0000);
    EXPECT_EQ(Vartekcrchelper::FcsTable[1], 0x1189);
    EXPECT_EQ(Vartekcrchelper::FcsTable[255], 0x0F78);

    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    RawFrame f({}, false);
    // CalcCS returns the raw CRC, 0x6F91 for the nine digits; its complement 0x906E, sent low byte
    // first, gives 6E 90.
    uint16_t crc = f.CalcCS(digits, 9);
    EXPECT_EQ(crc, 0x6F91);
    uint16_t fcs = ~crc;
    EXPECT_EQ(fcs & 0xFF, 0x6E);
    EXPECT_EQ(fcs >> 8, 0x90);

    std::vector<uint8_t> withFcs(digits, digits + 9);
    withFcs.push_back(0x6E);
    withFcs.push_back(0x90);
    // The CRC over the data followed by its own FCS is always the constant FcsGood, which read as
    // a signed 16-bit value is -3912.
    EXPECT_EQ(f.CalcCS(withFcs.data(), 11), Vartekcrchelper::FcsGood);
    EXPECT_EQ(static_cast<int16_t>(Vartekcrchelper::FcsGood), -3912);
}

TEST(Fcs, RefusedOnPackedFrameOrOverlongCount)
{
    const uint8_t digits[] = {'1', '2', '3'};
    RawFrame packedFrame({0xF2}, true);
    // CalcCS returns 0 on a packed frame and for a count above 2048, while 2048 itself is still
    // checked.
    EXPECT_EQ(packedFrame.CalcCS(digits, 3), 0);
    RawFrame plain({}, false);
    std::vector<uint8_t> big(2049, 0);
    EXPECT_EQ(plain.CalcCS(big.data(), 2049), 0);
    EXPECT_NE(plain.CalcCS(big.data(), 2048), 0);
}

// One stuffing case: its name, the unpacked bytes and the packed bytes they must turn into, both
// in hex.
struct StuffCase {
    const char* name;
    const char* unpacked;
    const char* packed;
};

// Lets gtest show the case name instead of the struct's raw bytes.
void PrintTo(const StuffCase& c, std::ostream* os)
{
    *os << c.name;
}

class Stuffing : public ::testing::TestWithParam<StuffCase> {};

TEST_P(Stuffing, PacksAndUnpacks)
{
    const auto& c = GetParam();
    RawFrame f(Hex(c.unpacked), false);
    f.SetPacked(true);
    EXPECT_TRUE(f.GetPacked());
    EXPECT_EQ(Held(f), Hex(c.packed));
    f.SetPacked(false);
    EXPECT_FALSE(f.GetPacked());
    EXPECT_EQ(Held(f), Hex(c.unpacked));
    EXPECT_FALSE(f.GetPendingEscape());
}

// The first byte is never stuffed; later F1, F2 and F3 become F3 followed by their complements 0E,
// 0D and 0C.
INSTANTIATE_TEST_SUITE_P(Frame, Stuffing,
                         ::testing::Values(StuffCase{"StartMarkerNeverStuffed", "F1 01 F1 F2", "F1 01 F3 0E F3 0D"},
                                           StuffCase{"ReplyMarker", "F2 00", "F2 00"},
                                           StuffCase{"DataF3", "F1 F3", "F1 F3 0C"},
                                           StuffCase{"FcsF2", "F2 01 00 00 00 12 F2", "F2 01 00 00 00 12 F3 0D"},
                                           StuffCase{"NothingToStuff", "F1 01 0A 00 00", "F1 01 0A 00 00"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Frame, PendingEscapeRoundTrip)
{
    // The last F3 has no partner: unpacking drops it and keeps the escape pending, and packing
    // again puts it back.
    RawFrame f(Hex("F2 01 F3"), true);
    f.SetPacked(false);
    EXPECT_EQ(Held(f), Hex("F2 01"));
    EXPECT_TRUE(f.GetPendingEscape());
    f.SetPacked(true);
    EXPECT_EQ(Held(f), Hex("F2 01 F3"));
}

TEST(Frame, EscapedEscapeGives0C)
{
    // The second F3 is the escaped byte, and its complement is 0C.
    RawFrame f(Hex("F2 F3 F3"), true);
    f.SetPacked(false);
    EXPECT_EQ(Held(f), Hex("F2 0C"));
}

TEST(Frame, NothingLeftPastTheEndAfterUnpackingOrClearing)
{
    // Three escaped bytes: the unpacked frame is three bytes shorter.
    RawFrame f(Hex("F2 F3 0E F3 0D F3 0C 05"), true);
    f.SetPacked(false);
    const auto held = Held(f);
    // Eight packed bytes minus the three escape markers leave five.
    EXPECT_EQ(held, Hex("F2 F1 F2 F3 05"));
    std::vector<uint8_t> expected(TVartekBase::BufSize, 0);
    std::copy(held.begin(), held.end(), expected.begin());
    // Bytes past the new end are zeroed, not left over from the longer packed form.
    EXPECT_EQ(f.Whole(), expected);
    f.Clear();
    EXPECT_EQ(f.Whole(), std::vector<uint8_t>(TVartekBase::BufSize, 0));
}

TEST(Frame, HeaderReadsDoNotChangePackedState)
{
    // Address F1 and a length byte F2 are stuffed in the packed form.
    RawFrame f(WithFcs(Hex("F2 F1 F2 00 03")), false);
    // In packed form the address F1 and the length byte F2 are each held as two bytes, yet the
    // reads below return the unpacked values.
    f.SetPacked(true);
    auto before = Held(f);
    EXPECT_EQ(f.GetAddr(), 0xF1);
    EXPECT_EQ(f.GetCode(), 3);
    EXPECT_EQ(f.GetDataLen(), 0xF2);
    EXPECT_EQ(f.GetBuf(2), 0xF2);
    // Every byte read through the packed form is the unpacked byte; past the
    // unpacked end (the stuffed form is longer) it reads as 0.
    RawFrame plain(WithFcs(Hex("F2 F1 F2 00 03")), false);
    // The loop goes one byte past the packed length, which is well past the unpacked end, to check
    // that such reads give 0 as well.
    for (int i = 0; i < f.GetLength() + 1; ++i)
        EXPECT_EQ(f.GetBuf(i), plain.GetBuf(i)) << "byte " << i;
    EXPECT_TRUE(f.GetPacked());
    EXPECT_EQ(Held(f), before);
}

TEST(Frame, OutOfRangeReadsAndShortFrames)
{
    // An index below 0 or at the length reads as 0 and does not fail.
    RawFrame f(Hex("F2 01 05"), false);
    EXPECT_EQ(f.GetBuf(-1), 0);
    EXPECT_EQ(f.GetBuf(3), 0);
    EXPECT_EQ(f.GetDataLen(), 5);  // missing high byte reads as 0
    RawFrame empty({}, false);
    EXPECT_EQ(empty.GetDataLen(), 0);
    EXPECT_FALSE(empty.GetHasData());
}

TEST(Frame, DumpShowsBytesAsHeld)
{
    RawFrame empty({}, false);
    EXPECT_EQ(empty.GetAsString(), "");
    RawFrame f(Hex("F1 0A F3"), false);
    // Each byte is shown in hex with a trailing space; after packing, the F3 shows as its stuffed
    // pair.
    EXPECT_EQ(f.GetAsString(), "F1 0A F3 ");
    f.SetPacked(true);
    EXPECT_EQ(f.GetAsString(), "F1 0A F3 0C ");
}

TEST(Frame, CopyKeepsBytesAndPackedFlagButNotPendingEscape)
{
    RawFrame f(Hex("F2 01 F3"), true);
    f.SetPacked(false);
    ASSERT_TRUE(f.GetPendingEscape());
    // The copy keeps the bytes and packed flag but starts with no pending escape.
    RawFrame copy(f);
    EXPECT_EQ(Held(copy), Held(f));
    EXPECT_FALSE(copy.GetPacked());
    EXPECT_FALSE(copy.GetPendingEscape());
}

TEST(Frame, ClearKeepsPackedFlag)
{
    RawFrame f(Hex("F2 01"), true);
    f.Clear();
    EXPECT_EQ(f.GetLength(), 0);
    EXPECT_TRUE(f.GetPacked());
}

TEST(Frame, OversizePackingNeverOverrunsAndRoundTrips)
{
    // 1200 bytes of 0xF1 would stuff to about 2400 bytes.
    std::vector<uint8_t> bytes(1200, 0xF1);
    bytes[0] = 0xF1;
    RawFrame f(bytes, false);
    f.SetPacked(true);
    // When stuffing would not fit the buffer, the frame keeps its length and its unstuffed bytes.
    EXPECT_LE(f.GetLength(), TVartekBase::BufSize);
    EXPECT_EQ(Held(f), bytes);  // left unstuffed
    f.SetPacked(false);
    EXPECT_EQ(Held(f), bytes);  // and unpacking does not mangle it

    // One stuffable byte short of the limit still packs.
    std::vector<uint8_t> fits(1024, 0xF2);
    RawFrame g(fits, false);
    g.SetPacked(true);
    // The first F2 is kept and each of the other 1023 bytes becomes two, which makes 2047 bytes.
    EXPECT_EQ(g.GetLength(), 1 + 2 * 1023);
}
