/*
 * Checks the frames TVartekRequest builds, the authorization block, the records TVartekData
 * collects, and the text and random helpers they rely on. Each builder case makes a request for
 * one address and code, calls one command method and hands the request to ExpectWellFormed. That
 * helper checks the five header bytes, the ten-byte authorization block, the checksum and the
 * length. OwnBytes then cuts out what lies between that block and the two closing bytes, for
 * comparison with the case's hex. Collector tests fill TVartekData directly and check record bytes
 * and per-type record limits, and RandomSeed makes the random key bytes repeatable where whole
 * frames are compared.
 */
#include "Sysutils.h"
#include "TestUtil.h"
#include "Vartekconv.h"
#include "Vartekcrchelper.h"
#include "Vartekdata.h"
#include "Vartekrequest.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Skips the five header bytes and the ten-byte authorization block and drops the last two bytes,
// leaving only the command's own bytes; for a 17-byte Poll frame this is empty.
std::vector<uint8_t> OwnBytes(TVartekRequest& r)
{
    std::vector<uint8_t> all = Held(r);
    return std::vector<uint8_t>(all.begin() + 15, all.end() - 2);
}

// The frame length is the data length plus 7, so GetEvents with 13 data bytes (10 authorization
// plus 3 own) must be 20; only unpacked frames are checked, since packing lengthens the frame and
// moves these offsets.
void ExpectWellFormed(TVartekRequest& r, int addr, int code, int dataLen, const std::string& auth)
{
    ASSERT_FALSE(r.GetPacked());
    ASSERT_EQ(r.GetLength(), dataLen + 7);
    EXPECT_EQ(r.GetBuf(0), 0xF1);
    EXPECT_EQ(r.GetBuf(1), addr);
    EXPECT_EQ(r.GetDataLen(), dataLen);
    EXPECT_EQ(r.GetBuf(4), code);
    // Running the checksum over the whole frame, its two closing bytes included, must give
    // Vartekcrchelper::FcsGood.
    EXPECT_EQ(r.CalcCS(r.GetPtr(), r.GetLength()), Vartekcrchelper::FcsGood);
    EXPECT_TRUE(r.GetValid());
    EXPECT_EQ(r.GetCode(), code);
    // Codes longer than eight characters are sent cut to eight, as AuthorizationCodeLengths shows.
    EXPECT_EQ(DecodeAuth(r.GetPtr(), 5), auth.substr(0, 8));
    // Bytes 5 and 6 are the random key of the authorization block and must lie in 1..254.
    for (int k = 5; k < 7; ++k) {
        EXPECT_GE(r.GetBuf(k), 1);
        EXPECT_LE(r.GetBuf(k), 254);
    }
}

// One row of the builder table: the expected command byte, a call of one builder on the request,
// and the command's own bytes as hex text.
struct BuilderCase {
    const char* name;
    int code;
    std::function<bool(TVartekRequest&)> build;
    const char* own;
};

// Lets gtest print a parameter by its case name.
void PrintTo(const BuilderCase& c, std::ostream* os)
{
    *os << c.name;
}

// Builds a TVartekData through a lambda so the result can initialize a function-local static.
TVartekData Collected(std::function<void(TVartekData&)> fill)
{
    TVartekData d;
    fill(d);
    return d;
}

// Two holidays for the SetHolidays case, each becoming five bytes: number, flags, day, month and
// year less 2000, so 7 Jan 2024 gives 07 01 18.
const TVartekData& Holidays2()
{
    static TVartekData d = Collected([](TVartekData& c) {
        c.AddHoliday(1, 1, EncodeDate(2024, 1, 7));
        c.AddHoliday(2, 0, EncodeDate(2024, 3, 8));
    });
    return d;
}

}  // namespace

class Builders : public ::testing::TestWithParam<BuilderCase> {};

TEST_P(Builders, BytesFollowTheCommandTable)
{
    const auto& c = GetParam();
    TVartekRequest r(0x107, "secret");  // only the low byte of the address is sent
    ASSERT_TRUE(c.build(r));
    auto own = Hex(c.own);
    // Ten authorization bytes plus the command's own; AccessControl's six own bytes give a data
    // length of 16 and a frame of 23.
    ExpectWellFormed(r, 0x07, c.code, 10 + int(own.size()), "secret");
    EXPECT_EQ(OwnBytes(r), own);
}

INSTANTIATE_TEST_SUITE_P(
    Request, Builders,
    ::testing::Values(
        BuilderCase{"Poll", 0, [](auto& r) { return r.Poll(); }, ""},
        BuilderCase{"GetEvents", 1, [](auto& r) { return r.GetEvents(0x1234, 85); }, "34 12 55"},
        BuilderCase{"AccessControl", 2, [](auto& r) { return r.AccessControl(1234567, 1, 2); }, "87 D6 12 00 01 02"},
        BuilderCase{"MaskInputs", 3, [](auto& r) { return r.MaskInputs(1, 0, 1, 0x101); }, "01 00 01 01"},
        BuilderCase{"RelayCtl", 4, [](auto& r) { return r.RelayCtl(1, 2, 30); }, "02 01 1E"},
        BuilderCase{"SetRdrModes", 5, [](auto& r) { return r.SetRdrModes(1, 2, 8, 0); }, "01 02 08 00"},
        BuilderCase{"GetCells", 6, [](auto& r) { return r.GetCells(1, 0); }, "01 00 00"},
        BuilderCase{"SetCells", 7, [](auto& r) {
            TVartekData d;
            // A cell whose first argument is 0 is collected as the single byte 00, so SetCells
            // sends 300 as 2C 01 followed by that byte.
            d.AddDbCell(0, 99, 0, 0, 0, 0, 0, 0, 0, 0);
            return r.SetCells(300, &d); }, "2C 01 00"},
        BuilderCase{"GetTime", 8, [](auto& r) { return r.GetTime(); }, ""},
        BuilderCase{"SetTime", 9, [](auto& r) {
            // Day, month, year less 2000, hour, minute, second: 31, 12, 99, 23, 59, 58 give 1F 0C
            // 63 17 3B 3A.
            return r.SetTime(EncodeDate(2099, 12, 31) + EncodeTime(23, 59, 58)); }, "1F 0C 63 17 3B 3A"},
        BuilderCase{"GetHolidays", 10, [](auto& r) { return r.GetHolidays(255); }, "FF"},
        BuilderCase{"SetHolidays", 11, [](auto& r) { return r.SetHolidays(&Holidays2()); },
                    "01 01 07 01 18 02 00 08 03 18"},
        BuilderCase{"GetTimeZone", 12, [](auto& r) { return r.GetTimeZone(252); }, "FC"},
        BuilderCase{"SetTimeZone", 13, [](auto& r) {
            TVartekData d;
            // Every argument becomes one byte in order: 17 and 30 give 11 1E, 0x3E stays 3E.
            d.AddTimeZone(3, 8, 0, 17, 30, 0x3E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6);
            return r.SetTimeZone(&d); },
                    "03 08 00 11 1E 3E 00 00 00 00 00 00 00 00 00 00 00 00 00 01 02 03 04 05 06"},
        BuilderCase{"GetRdrCfg", 14, [](auto& r) { return r.GetRdrCfg(255); }, "FF"},
        BuilderCase{"SetRdrCfg", 15, [](auto& r) {
            TVartekData d;
            // The fourth argument goes low byte first as 04 03; the others take one byte each.
            d.AddReader(0, 1, 2, 0x0304, 5, 6, 7, 8, 9);
            return r.SetRdrCfg(&d); }, "00 01 02 04 03 05 06 07 08 09"},
        BuilderCase{"GetCfg", 16, [](auto& r) { return r.GetCfg(); }, ""},
        BuilderCase{"SetCfg", 17, [](auto& r) {
            TVartekData d;
            // 0x1234, 20000 and 0x2345 go low byte first as 34 12, 20 4E and 45 23; the other ten
            // values take one byte each.
            d.AddConfig(0x1234, 4, 1, 15, 15, 0, 3, 0, 8, 8, 16, 20000, 0x2345);
            return r.SetCfg(&d); }, "34 12 04 01 0F 0F 00 03 00 08 08 10 20 4E 45 23"},
        BuilderCase{"GetNetCfg", 18, [](auto& r) { return r.GetNetCfg(); }, ""},
        BuilderCase{"SetNetCfg", 19, [](auto& r) {
            TVartekData d;
            // Address and mask go in dotted order, port 2048 low byte first as 00 08, then the
            // last two values; without a gateway the record is 12 bytes.
            d.AddNet("192.168.1.10", "255.255.255.0", 2048, 0, 1);
            return r.SetNetCfg(&d); }, "C0 A8 01 0A FF FF FF 00 00 08 00 01"},
        BuilderCase{"SetNetCfgGateway", 19, [](auto& r) {
            TVartekData d;
            // A gateway adds its four bytes at the end, making 16.
            d.AddNet("10.0.0.5", "255.0.0.0", 0x1234, 7, 2, "10.0.0.1");
            return r.SetNetCfg(&d); }, "0A 00 00 05 FF 00 00 00 34 12 07 02 0A 00 00 01"},
        BuilderCase{"GetLink", 20, [](auto& r) { return r.GetLink(255); }, "FF"},
        BuilderCase{"SetLink", 21, [](auto& r) {
            TVartekData d;
            // One byte per argument: 99 and 40 give 63 and 28.
            d.AddLink(99, 40, 1, 2, 3, 4, 5);
            return r.SetLink(&d); }, "63 28 01 02 03 04 05"},
        BuilderCase{"GetMem", 22, [](auto& r) { return r.GetMem(int(0xC0020000), 512); }, "00 00 02 C0 00 02"},
        BuilderCase{"SetMem", 23, [](auto& r) {
            const uint8_t bytes[] = {0xAA, 0xBB, 0xCC};
            // The address goes as four bytes low first and the three data bytes follow; the count
            // itself is not among the expected bytes.
            return r.SetMem(0x100, 3, bytes); }, "00 01 00 00 AA BB CC"},
        BuilderCase{"GetLocat", 24, [](auto& r) { return r.GetLocat(20000); }, "20 4E"},
        BuilderCase{"SetLocat", 25, [](auto& r) { return r.SetLocat(258, 3); }, "02 01 03"},
        BuilderCase{"GetAuth", 26, [](auto& r) { return r.GetAuth(255); }, "FF"},
        BuilderCase{"GetIPList", 28, [](auto& r) { return r.GetIPList(); }, ""},
        BuilderCase{"SetIPList", 29, [](auto& r) {
            TVartekData d;
            d.AddIPList("127.0.0.1");
            // An empty address converts to 0 and still takes its four bytes, so two entries give
            // eight.
            d.AddIPList("");
            return r.SetIPList(&d); }, "7F 00 00 01 00 00 00 00"},
        BuilderCase{"Restart", 30, [](auto& r) { return r.Restart(2); }, "02"},
        BuilderCase{"GetVersion", 32, [](auto& r) { return r.GetVersion(); }, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Request, PollForAddressOneWithEmptyCode)
{
    RandomSeed(42);
    TVartekRequest r(1, "");
    ASSERT_TRUE(r.Poll());
    // A Poll frame with no command bytes is the 17-byte minimum: 5 header, 10 authorization, 2
    // closing.
    ASSERT_EQ(r.GetLength(), 17);
    // Start byte, address 1, data length 10, then 00 and the Poll code 0.
    EXPECT_EQ(Hex("F1 01 0A 00 00"), std::vector<uint8_t>(r.GetPtr(), r.GetPtr() + 5));
    // The terminator 0 XOR k0 equals k0.
    EXPECT_EQ(r.GetBuf(7), r.GetBuf(5));
    EXPECT_EQ(DecodeAuth(r.GetPtr(), 5), "");
    // GetAsString shows each byte as two hex digits followed by a space.
    EXPECT_EQ(r.GetAsString().substr(0, 15), "F1 01 0A 00 00 ");
}

// Key and filler bytes come from the seeded source alone, so the same seed gives byte-identical
// frames.
TEST(Request, SeedFixesKeyAndFillerBytes)
{
    RandomSeed(7);
    TVartekRequest a(1, "ab");
    a.Poll();
    RandomSeed(7);
    TVartekRequest b(1, "ab");
    b.Poll();
    EXPECT_EQ(Held(a), Held(b));
}

TEST(Request, AuthorizationCodeLengths)
{
    // code is what is encoded, sent what DecodeAuth must return, and terminated whether a zero
    // byte must follow the code.
    struct Case {
        std::string code;
        std::string sent;
        bool terminated;
    };
    // Up to seven characters fit with a terminator, eight fill the block with none, and longer
    // codes are cut to eight.
    for (const Case& c : {Case{"", "", true}, Case{"1234567", "1234567", true}, Case{"12345678", "12345678", false},
                          Case{"123456789AB", "12345678", false}}) {
        uint8_t block[10];
        // Each EncodeAuth call draws a new key, so repeating it checks the rules over many keys.
        for (int trial = 0; trial < 20; ++trial) {
            EncodeAuth(c.code, block, 0);
            EXPECT_EQ(DecodeAuth(block, 0), c.sent) << c.code;
            for (int i = 0; i < 2; ++i) {
                EXPECT_GE(block[i], 1);
                EXPECT_LE(block[i], 254);
            }
            if (c.terminated) {
                // The terminator after an n-character code is stored as key byte n&1, so the XOR
                // is zero; for "1234567" that is block[9] against block[1].
                EXPECT_EQ(block[2 + c.code.size()] ^ block[c.code.size() & 1], 0) << c.code;
            }
        }
    }
    // A null block decodes to an empty code.
    EXPECT_EQ(DecodeAuth(nullptr, 0), "");
}

TEST(Request, SearchGoesToAddress255)
{
    // In both cases below Search ignores the constructed address and goes to 255 with code 127 and
    // no command bytes.
    TVartekRequest r(7, "x");
    ASSERT_TRUE(r.Search());
    ExpectWellFormed(r, 255, 127, 10, "x");
    TVartekRequest def;
    ASSERT_TRUE(def.Search());
    ExpectWellFormed(def, 255, 127, 10, "");
}

TEST(Request, AccessAckFromAccessControlOnly)
{
    TVartekRequest r(1, "");
    // 1234567 is 0x0012D687, sent as 87 D6 12 00 before reader 1 and event 2; GetAccessAck reads
    // those three back, from the packed frame too.
    r.AccessControl(1234567, 1, 2);
    TVartekAccessAck ack;
    ASSERT_TRUE(r.GetAccessAck(ack));
    EXPECT_EQ(ack.CardNum, 1234567u);
    EXPECT_EQ(ack.RdrNum, 1);
    EXPECT_EQ(ack.EvCode, 2);
    r.SetPacked(true);
    TVartekAccessAck packedAck;
    ASSERT_TRUE(r.GetAccessAck(packedAck));
    EXPECT_EQ(packedAck.CardNum, 1234567u);

    // A frame of another command, or an empty request, yields no acknowledgement.
    TVartekRequest other(1, "");
    other.Poll();
    EXPECT_FALSE(other.GetAccessAck(ack));
    TVartekRequest empty;
    EXPECT_FALSE(empty.GetAccessAck(ack));
}

TEST(Request, ValidityAndPackedRoundTrip)
{
    TVartekRequest r(3, "code");
    EXPECT_FALSE(r.GetValid());  // empty
    // Sixty-four bytes equal to the start byte 0xF1 make the packed frame longer than the built
    // one, yet it stays valid and keeps code 23.
    r.SetMem(0, 64, std::vector<uint8_t>(64, 0xF1).data());
    auto built = Held(r);
    r.SetPacked(true);
    EXPECT_GT(r.GetLength(), int(built.size()));
    EXPECT_TRUE(r.GetValid());
    EXPECT_TRUE(r.GetPacked());
    EXPECT_EQ(r.GetCode(), 23);
    // Unpacking gives back the built bytes exactly.
    r.SetPacked(false);
    EXPECT_EQ(Held(r), built);
    r.Clear();
    EXPECT_EQ(r.GetLength(), 0);
    EXPECT_FALSE(r.GetPacked());
}

// A poller reads a request's code and address several times an exchange:
// its validity is worked out once, and again after every change.
TEST(Request, ValidityWorkedOutOncePerFrame)
{
    TVartekRequest r(3, "");
    ASSERT_TRUE(r.Poll());
    r.SetPacked(true);
    const int before = r.GetValidityChecks();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(r.GetValid());
        EXPECT_EQ(r.GetCode(), VartekCmd::Poll);
        EXPECT_EQ(r.GetAddr(), 3);
    }
    EXPECT_EQ(r.GetValidityChecks(), before + 1);

    // A new build, and packing it, each start a new frame whose code is read afresh.
    ASSERT_TRUE(r.GetCells(5, 2));
    EXPECT_EQ(r.GetCode(), VartekCmd::GetCells);
    r.SetPacked(true);
    EXPECT_EQ(r.GetCode(), VartekCmd::GetCells);
    // A SetMem too large to fit fails and leaves a request that is invalid with code -1, the same
    // as after Clear.
    EXPECT_FALSE(r.SetMem(0, 2028, std::vector<uint8_t>(2028, 0).data()));
    EXPECT_FALSE(r.GetValid());
    EXPECT_EQ(r.GetCode(), -1);
    ASSERT_TRUE(r.Restart(2));
    r.Clear();
    EXPECT_EQ(r.GetCode(), -1);
}

TEST(Request, SetMemRefusesWhatCannotFit)
{
    TVartekRequest r(1, "");
    std::vector<uint8_t> big(2100, 0);
    // 2027 data bytes is the most that fits: 5 header + 10 authorization + 4 address + 2027 + 2
    // closing = 2048.
    EXPECT_TRUE(r.SetMem(0, 2027, big.data()));
    EXPECT_EQ(r.GetLength(), 2048);
    // One byte more is refused and empties the request.
    EXPECT_FALSE(r.SetMem(0, 2028, big.data()));
    EXPECT_EQ(r.GetLength(), 0);
    // A negative count or null data is refused too.
    EXPECT_FALSE(r.SetMem(0, -1, big.data()));
    EXPECT_FALSE(r.SetMem(0, 4, nullptr));
}

TEST(Collector, CellRecords)
{
    TVartekData d;
    // A cell with first argument 0 is the single byte 00, whatever the other arguments.
    ASSERT_TRUE(d.AddDbCell(0, 123, 45000, 46000, 1234, 1, 2, 3, 4, 5));
    EXPECT_EQ(d.GetLength(), 1);
    EXPECT_EQ(d.GetBuf()[0], 0x00);
    // The full record is 18 bytes: flags, card low byte first, a zero start date as 00 00 00 but a
    // zero end date as FF FF FF, 0x0506 as 06 05, then five single bytes with 255 as FF.
    ASSERT_TRUE(d.AddDbCell(0x03, 0x01020304, 0, 0, 0x0506, 1, 2, 3, 255, 9));
    std::vector<uint8_t> rec(d.GetBuf() + 1, d.GetBuf() + d.GetLength());
    EXPECT_EQ(rec, Hex("03 04 03 02 01 00 00 00 FF FF FF 06 05 01 02 03 FF 09"));
    d.Clear();
    // Dates go as day, month, year less 2000 and the half-day time part is dropped: 29 Feb 2024
    // and 1 Dec 2031 give 1D 02 18 and 01 0C 1F.
    ASSERT_TRUE(d.AddDbCell(1, 7, EncodeDate(2024, 2, 29), EncodeDate(2031, 12, 1) + 0.5, 0, 0, 0, 0, 0, 0));
    std::vector<uint8_t> dates(d.GetBuf() + 5, d.GetBuf() + 11);
    EXPECT_EQ(dates, Hex("1D 02 18 01 0C 1F"));
}

TEST(Collector, HolidayDateWrittenWhateverTheFlags)
{
    TVartekData d;
    // The date is written even with flags 0: 9 May 2025 gives 09 05 19.
    ASSERT_TRUE(d.AddHoliday(5, 0, EncodeDate(2025, 5, 9)));
    EXPECT_EQ(std::vector<uint8_t>(d.GetBuf(), d.GetBuf() + 5), Hex("05 00 09 05 19"));
}

// accepted is how many records of one type fit; add appends one more.
struct LimitCase {
    const char* name;
    int accepted;
    std::function<bool(TVartekData&)> add;
};

void PrintTo(const LimitCase& c, std::ostream* os)
{
    *os << c.name;
}

class CollectorLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(CollectorLimits, RefusesTheRecordPastTheLimit)
{
    const auto& c = GetParam();
    TVartekData d;
    for (int i = 0; i < c.accepted; ++i)
        ASSERT_TRUE(c.add(d)) << "record " << i + 1;
    // The refused record must leave the collected length unchanged.
    int before = d.GetLength();
    EXPECT_FALSE(c.add(d));
    EXPECT_EQ(d.GetLength(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Collector, CollectorLimits,
    ::testing::Values(
        LimitCase{"Holiday", 32, [](auto& d) { return d.AddHoliday(1, 1, 45000); }},
        LimitCase{"TimeZone", 16,
                  [](auto& d) {
                      // The overload taking its 24 values in an array.
                      const int v[24] = {};
                      return d.AddTimeZone(1, v);
                  }},
        LimitCase{"Reader", 4, [](auto& d) { return d.AddReader(0, 0, 0, 0, 0, 0, 0, 0, 0); }},
        LimitCase{"Config", 1, [](auto& d) { return d.AddConfig(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); }},
        LimitCase{"Net", 1, [](auto& d) { return d.AddNet("1.2.3.4", "255.0.0.0", 1, 0, 0); }},
        LimitCase{"NetGateway", 1, [](auto& d) { return d.AddNet("1.2.3.4", "255.0.0.0", 1, 0, 0, "1.2.3.1"); }},
        LimitCase{"Link", 100, [](auto& d) { return d.AddLink(0, 0, 0, 0, 0, 0, 0); }},
        LimitCase{"Auth", 4, [](auto& d) { return d.AddAuth(0, 0, "x"); }},
        LimitCase{"IPList", 8, [](auto& d) { return d.AddIPList("10.0.0.1"); }},
        LimitCase{"FullCell", 56, [](auto& d) { return d.AddDbCell(1, 1, 0, 0, 0, 0, 0, 0, 0, 0); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Collector, EmptyCellStillFitsAfterFullCellRefused)
{
    TVartekData d;
    for (int i = 0; i < 56; ++i)
        ASSERT_TRUE(d.AddDbCell(1, i, 0, 0, 0, 0, 0, 0, 0, 0));
    // 56 full cells of 18 bytes take 1008 and the 57th is refused, but four one-byte empty cells
    // still fit, reaching 1012, and a fifth is refused.
    EXPECT_EQ(d.GetLength(), 1008);
    EXPECT_FALSE(d.AddDbCell(1, 57, 0, 0, 0, 0, 0, 0, 0, 0));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(d.AddDbCell(0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(d.GetLength(), 1012);
    EXPECT_FALSE(d.AddDbCell(0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
}

TEST(Collector, AuthBlockCarriesTheCode)
{
    TVartekData d;
    // The two numbers come first and the encoded code starts at offset 2.
    ASSERT_TRUE(d.AddAuth(2, 3, "pass"));
    EXPECT_EQ(d.GetBuf()[0], 2);
    EXPECT_EQ(d.GetBuf()[1], 3);
    EXPECT_EQ(DecodeAuth(d.GetBuf(), 2), "pass");
}

TEST(Collector, BadAddressKeepsWhatWasConvertedBefore)
{
    TVartekData d;
    // The 300 in the mask throws, but the four address bytes converted before it stay collected.
    EXPECT_THROW(d.AddNet("10.0.0.1", "255.255.0.300", 1, 0, 0), Exception);
    EXPECT_EQ(d.GetLength(), 4);
    EXPECT_EQ(std::vector<uint8_t>(d.GetBuf(), d.GetBuf() + 4), Hex("0A 00 00 01"));
}

TEST(IpText, Conversions)
{
    struct Case {
        const char* text;
        uint32_t ip;
    };
    for (const Case& c : {Case{"", 0}, Case{"10 . 0 . 0 . 1", 0x0100000A}, Case{"10.0.0.1.5", 0x0100000A},
                          Case{"192.168.1.254", 0xFE01A8C0}, Case{"0.0.0.0", 0}})
        EXPECT_EQ(StrToIp(c.text), c.ip) << c.text;

    // An out-of-range part raises a plain Exception with message "Wrong IP!", not an
    // EConvertError, which is why that catch comes first and fails.
    try {
        StrToIp("10.0.0.256");
        FAIL() << "no error";
    } catch (const EConvertError&) {
        FAIL() << "wrong class";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Wrong IP!");
    }
    // Too few parts and non-digits raise EConvertError.
    EXPECT_THROW(StrToIp("10.0.0"), EConvertError);
    EXPECT_THROW(StrToIp("10.x.0.1"), EConvertError);
    EXPECT_THROW(StrToIp("-1.0.0.1"), Exception);

    EXPECT_EQ(IpToStr(0x0100000A), "10.0.0.1");
    EXPECT_EQ(BytesToIpStr(127, 0, 0, 1), "127.0.0.1");
    // Hex bytes are two upper-case digits.
    EXPECT_EQ(ByteToHex(0x0F), "0F");
    EXPECT_EQ(ByteToHex(0xA5), "A5");
}

TEST(IntegerText, ParsesLikeTheClassLibrary)
{
    // Both $ and 0x prefixes read hex, 0xFFFFFFFF wraps to -1, and a decimal past the int range is
    // refused.
    EXPECT_EQ(StrToInt("42"), 42);
    EXPECT_EQ(StrToInt("-7"), -7);
    EXPECT_EQ(StrToInt("$1A"), 26);
    EXPECT_EQ(StrToInt("0x1A"), 26);
    EXPECT_EQ(StrToInt("0xFFFFFFFF"), -1);
    EXPECT_EQ(StrToInt("-2147483648"), INT32_MIN);
    for (const char* bad : {"", " ", "1 2", "2147483648", "abc", "0x", "12a"})
        EXPECT_THROW(StrToInt(bad), EConvertError) << bad;
    try {
        StrToInt("abc");
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'abc' is not a valid integer value");
    }
}

TEST(RandomSource, RangeAndZero)
{
    // A bound of zero or less gives 0.
    EXPECT_EQ(RandomBelow(0), 0);
    EXPECT_EQ(RandomBelow(-3), 0);
    RandomSeed(1);
    bool seenLow = false, seenHigh = false;
    // 5000 draws below 254 must stay in 0..253 and reach both ends.
    for (int i = 0; i < 5000; ++i) {
        int v = RandomBelow(254);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 254);
        seenLow |= v == 0;
        seenHigh |= v == 253;
    }
    EXPECT_TRUE(seenLow);
    EXPECT_TRUE(seenHigh);
}
