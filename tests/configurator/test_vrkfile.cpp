// The .vrk configuration file: its byte layout against files built byte by
// byte here, round trips through the writer and the reader, the rejections
// and the failures of loading and saving.
#include "Testsys.h"
#include "Testappdata.h"

#include "Ucp1251.h"
#include "Uvrkfile.h"
#include "Vartekconv.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <initializer_list>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using vtest::ReadAll;
using vtest::WriteAll;

// Tests check the .vrk file: an 8-byte header of "VARTEK" and a 16-bit version, then nine
// sections, each a 32-bit id and count followed by fixed-size little-endian entries. SampleFile
// assembles a file through Bytes without the writer, SectionStarts computes where each section
// begins, and the VrkFileTest fixture collects every error message shown. Tests load hand-built
// files and compare tables, and save and compare bytes apart from the randomly masked codes. They
// check that bad input or a failed save leaves the configuration, file name, modified mark and old
// file unchanged. Image snapshots the tables as a TVrkConfig for whole comparisons.
std::unique_ptr<TVrkConfig> Image(const TAppData& data)
{
    auto c = std::make_unique<TVrkConfig>();
    data.TablesToConfig(*c);
    return c;
}

// Little-endian bytes put together by hand, independent of the writer.
struct Bytes {
    // The buffer holds the bytes so far. Each method appends and returns the builder, so calls
    // chain as in f.I32(1).I32(o.Cells).
    QByteArray B;
    Bytes& U8(int v)
    {
        // Only the low 8 bits are kept, so U16 and I32 can pass shifted values unmasked:
        // U16(20000) appends 0x20, 0x4E.
        B.append(char(v & 0xFF));
        return *this;
    }
    Bytes& U16(int v) { return U8(v).U8(v >> 8); }
    // Takes a 64-bit value so patterns above INT32_MAX can be passed; only the low 32 bits are
    // written.
    Bytes& I32(int64_t v) { return U8(int(v)).U8(int(v >> 8)).U8(int(v >> 16)).U8(int(v >> 24)); }
    Bytes& Raw(std::initializer_list<int> list)
    {
        for (int v : list)
            U8(v);
        return *this;
    }
    Bytes& Text(const QByteArray& t)
    {
        B.append(t);
        return *this;
    }
};

// A masked code block: k0, k1, then p0..p7 combined with k0 (even) or k1 (odd).
void MaskedCode(Bytes& out, int k0, int k1, const QByteArray& code, int fill)
{
    out.U8(k0).U8(k1);
    for (int i = 0; i < 8; ++i) {
        // Past the code comes one zero byte, then fill. For "1234" under 0x5A and 0xA5, '1' (0x31)
        // becomes 0x6B and '2' (0x32) becomes 0x97, as in kFirstAuth. A code of 8 bytes gets no
        // zero byte.
        int p = i < code.size() ? uint8_t(code[i]) : (i == code.size() ? 0 : fill);
        out.U8(p ^ (i % 2 == 0 ? k0 : k1));
    }
}

// Distinctive entries of the sample file, spelled out byte for byte.
const std::initializer_list<int> kFirstCell = {
    0x01, 0x00, 0x00, 0x00,  // cell 1
    0x03,                    // occupied, active
    0x78, 0x56, 0x34, 0x12,  // card 0x12345678
    0xC8, 0xAF, 0x00, 0x00,  // activation day 45000
    0xB0, 0xB3, 0x00, 0x00,  // deactivation day 46000
    0xE1, 0x10,              // PIN 4321
    0x00, 0x01, 0xFE, 0xFF,  // zone 1, zone 2, always, never
    0x0A,                    // 10 uses left
};
// Holiday 0 with flags 7 and date 0x0000A141, day 41281, the value the writer test stores in
// H_DATE.
const std::initializer_list<int> kFirstHoliday = {0x00, 0x07, 0x41, 0xA1, 0x00, 0x00};  // 7.01.2013
// A zone entry is its 32-bit number and four 6-byte intervals in the order of the interval text:
// start hour, start minute, end hour, end minute, days, types.
const std::initializer_list<int> kFirstZone = {
    0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x11, 0x1E, 0x1F, 0x00,  // 08:00-17:30 Mon..Fri
    0x00, 0x00, 0x17, 0x3B, 0x7F, 0x03,                          // 00:00-23:59 every day, both types
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0, 0,
};
// After the 32-bit number come type 2, program 3, valid 1, flags 0x0842 with the low byte first,
// hold timeout 30, lock time 5, lock delay 2, entry area 7 and exit area 254, as the load test
// reads them.
const std::initializer_list<int> kFirstReader = {
    0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0x01, 0x42, 0x08, 0x1E, 0x05, 0x02, 0x07, 0xFE,
};
// The first 12 of the 16 parameter bytes: facility 0xBEEF, PIN digits 4, duress offset 2, reader
// presence 0x0F, inputs 0x33, input types 0xC1 and broadcast count 15. Then come facility first
// bit 16 and bit count 8, and card first bit 0 and bit count 24. SampleFile adds the two 16-bit
// totals.
const std::initializer_list<int> kCfg = {
    0xEF, 0xBE, 0x04, 0x02, 0x0F, 0x33, 0xC1, 0x0F, 0x10, 0x08, 0x00, 0x18,
};
// These 13 bytes are in every version; version 3 adds the 4-byte gateway after them, making 17.
const std::initializer_list<int> kNetV3Part = {
    0x0A, 0x01, 0x02, 0x03,  // 10.1.2.3
    0xFF, 0xFF, 0x00, 0x00,  // 255.255.0.0
    0x50, 0xC3,              // port 50000
    0x07, 0x00,              // RS-232 address 7
    0x03,                    // authorization, IP filter
};
const std::initializer_list<int> kGateway = {0x0A, 0x01, 0x00, 0xFE};
// Slot 0: level 2, "1234" under k0 0x5A, k1 0xA5, fill 0x11 0x22 0x33.
const std::initializer_list<int> kFirstAuth = {
    0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x5A, 0xA5, 0x6B, 0x97, 0x69, 0x91, 0x5A, 0xB4, 0x78, 0x96,
};
// Eight 4-byte addresses; the all-zero ones read back as 0.0.0.0.
const std::initializer_list<int> kIpList = {
    0x7F, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0,    0,    0,
    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xA8, 0x01, 0xFF,
};

// Version, Cells and Zones set the header and the counts. LinksBeforeReaders swaps the readers (id
// 6) and the links (id 4), which are otherwise written readers first.
struct SampleOptions {
    int Version = 3;
    int Cells = 1000;
    int Zones = 64;
    bool LinksBeforeReaders = false;
};

// Sections go in the order 1, 2, 3, 6, 4, 5, 7, 8, 9. Cells between the first and the last are
// free: their number, zero flags, zero card and dates, zones 255 and use limit 255.
QByteArray SampleFile(const SampleOptions& o = {})
{
    Bytes f;
    f.Text("VARTEK").U16(o.Version);

    f.I32(1).I32(o.Cells).Raw(kFirstCell);
    for (int i = 1; i < o.Cells - 1; ++i)
        f.I32(i + 1).U8(0).I32(0).I32(0).I32(0).U16(0).Raw({255, 255, 255, 255}).U8(255);
    // Last cell: every flag, bit 31 of the card, a day before the epoch.
    f.I32(o.Cells)
        .U8(0x1F)
        .Raw({0x01, 0x00, 0x00, 0x80})
        .Raw({0xFF, 0xFF, 0xFF, 0xFF})
        .I32(0)
        .Raw({0xFF, 0xFF})
        .Raw({0x3F, 0x3F, 0x3F, 0x3F})
        .U8(0xFF);

    f.I32(2).I32(32).Raw(kFirstHoliday);
    for (int i = 1; i < 32; ++i)
        f.U8(i).U8(0).I32(0);

    f.I32(3).I32(o.Zones).Raw(kFirstZone);
    for (int i = 1; i < o.Zones; ++i)
        f.I32(i).Raw({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});

    Bytes readers;
    readers.I32(6).I32(4).Raw(kFirstReader);
    for (int i = 1; i < 4; ++i)
        readers.I32(i).U8(1).U8(0).U8(1).U16(0x42).U8(10).U8(5).U8(0).U8(i % 2 ? 1 : 2).U8(i % 2 ? 2 : 1);
    Bytes links;
    links.I32(4).I32(100);
    // Link 0 is fully set and link 1 carries the negative data -5. Links 2 to 99 use event code
    // 255, as unused links have in the default file.
    links.I32(0).I32(26).I32(1).I32(3).I32(2).I32(50).I32(2);
    links.I32(1).I32(0).I32(3).I32(7).I32(0).I32(-5).I32(1);
    for (int i = 2; i < 100; ++i)
        links.I32(i).I32(255).I32(0).I32(0).I32(0).I32(0).I32(0);
    if (o.LinksBeforeReaders)
        f.Text(links.B).Text(readers.B);
    else
        f.Text(readers.B).Text(links.B);

    // The parameter entry ends with the cell count and 30000 as two 16-bit totals, which load back
    // as TotalCards and TotalEvents.
    f.I32(5).I32(1).Raw(kCfg).U16(o.Cells).U16(30000);
    f.I32(7).I32(1).Raw(kNetV3Part);
    if (o.Version >= 3)
        f.Raw(kGateway);
    f.I32(8).I32(4).Raw(kFirstAuth);
    // Slots 1 to 3 are written in full: level 3 with a full 8-byte code, level 255 with an empty
    // code, and level 0 with a Cyrillic code in Windows-1251.
    f.I32(1).I32(3);
    MaskedCode(f, 0x01, 0xFE, "ABCDEFGH", 0);
    f.I32(2).I32(255);
    MaskedCode(f, 0x10, 0x20, "", 0x7E);
    f.I32(3).I32(0);
    MaskedCode(f, 0x77, 0x88, QStringToCp1251(QStringLiteral("Ключ")), 0x01);
    f.I32(9).I32(1).Raw(kIpList);
    return f.B;
}

// Where each of the nine sections starts, and the end of the file.
std::vector<int> SectionStarts(int cells, int zones = 64, int version = 3)
{
    // Each section takes its entry size times its count, plus 8 bytes of id and count. For 20000
    // cells the entries sum to 484977; adding 72 for section headers and 8 for the file header
    // gives 485057, the size the tests expect. The list holds ten values: the nine starts and the
    // end of the file.
    const int sizes[9] = {
        cells * 24, 32 * 6, zones * 28, 4 * 14, 100 * 28, 16, version >= 3 ? 17 : 13, 4 * 18, 32,
    };
    std::vector<int> starts{8};
    for (int s : sizes)
        starts.push_back(starts.back() + 8 + s);
    return starts;
}

int32_t IntAt(const QByteArray& b, int at)
{
    // The top byte goes through uint32_t, so shifting a value above 0x7F into bit 31 stays
    // defined.
    return int32_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8 | uint8_t(b[at + 2]) << 16 |
                   uint32_t(uint8_t(b[at + 3])) << 24);
}

QByteArray Literal(std::initializer_list<int> list)
{
    return Bytes().Raw(list).B;
}

class VrkFileTest : public DataFixture {
protected:
    // Every error shown must carry the application caption; the texts are kept so each test can
    // count them.
    void SetUp() override
    {
        DataFixture::SetUp();
        Data->OnErrorMessage = [this](const QString& caption, const QString& text) {
            EXPECT_EQ(caption, "Конфигуратор VARTEK Easy");
            Messages.push_back(text);
        };
    }

    QString Path(const QString& name) const { return Dir.filePath(name); }

    QString WriteSample(const QByteArray& bytes, const QString& name = "sample.vrk")
    {
        QString p = Path(name);
        WriteAll(p, bytes);
        return p;
    }

    // A configuration that differs from the default in every part.
    void MakeRichConfig()
    {
        // Every seventh cell gets new values, with card numbers spread over all 32 bits and
        // deactivation days of zero or below. Each holiday, zone, link and reader and the single
        // records get values unlike the defaults. The four codes cover 8 characters, empty,
        // Cyrillic and a single digit, and ConfigToTables puts it all back into the tables.
        auto c = Image(*Data);
        for (int i = 0; i < c->CellCount; i += 7) {
            TVrkCellRec& cell = c->Cells[size_t(i)];
            cell.Flags = uint8_t(1 | (i % 32));
            cell.CardNum = int32_t(0x9E3779B9u * uint32_t(i + 1));
            cell.Activate = 36526 + i % 5000;
            cell.Deactivate = i % 3 ? 0 : -(i % 700);
            cell.Pin = uint16_t(65535 - i);
            cell.Tzr = {uint8_t(i % 64), 254, 255, uint8_t(i % 7)};
            cell.UseLimit = uint8_t(i % 256);
        }
        for (int n = 0; n < 32; ++n)
            c->Holidays[size_t(n)] = {uint8_t(n), uint8_t(n % 8), TDateTime(41275 + n * 11), false};
        for (int n = 0; n < 64; ++n)
            for (int k = 0; k < 4; ++k)
                c->TimeZones[size_t(n)].Intervals[size_t(k)] = {uint8_t(n % 24), uint8_t(k * 15), 23, 59,
                                                                uint8_t(n),      uint8_t(k % 4)};
        for (int n = 0; n < 100; ++n)
            c->Links[size_t(n)] = {n, n % 42, n % 4, n % 8, 3 - n % 4, n * 300 - 15000, n % 3, false};
        for (int n = 0; n < 4; ++n)
            c->Readers[size_t(n)] = {n, uint8_t(n + 1), uint8_t(n + 3), 1, uint16_t(0xFFF - n), 255, 1, uint8_t(n), 254,
                                     0, false};
        c->Cfg = {65535, 5, 10, 0x0F, 0xFF, 0xCF, 15, 31, 16, 31, 32, 20000, 30000, false};
        c->Net = {"172.16.254.1", "255.255.255.252", 65535, 1, 2, "172.16.254.254", false};
        c->Auths[0].Code = "87654321";  // exactly 8
        c->Auths[1].Code = "";
        c->Auths[2].Code = "Ключ7";
        c->Auths[3] = {3, 255, "0", false};
        for (int k = 0; k < 8; ++k)
            c->IpList.Addr[size_t(k)] = QString("10.%1.%2.%3").arg(k).arg(255 - k).arg(k * 30);
        Data->ConfigToTables(*c);
    }

    std::vector<QString> Messages;
};

// ---- Reading files built by hand ----------------------------------------------

TEST_F(VrkFileTest, HandBuiltFileLoadsToTheExpectedValues)
{
    // Modified is set first, to show that a successful load clears it and takes the path as the
    // file name.
    QString path = WriteSample(SampleFile());
    Data->Modified = true;
    ASSERT_TRUE(Data->LoadFromFile(path));
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(Data->FileName, path);
    EXPECT_FALSE(Data->Modified);

    const TCardRow& first = Data->cdsCards.At(0);
    EXPECT_EQ(first.CELL_NUM, 1);
    EXPECT_EQ(first.FLAGS, 3);
    EXPECT_EQ(first.CARD_NUM, 0x12345678);
    EXPECT_EQ(first.ACTIVATE, 45000);
    EXPECT_EQ(first.DEACTIVATE, 46000);
    EXPECT_EQ(first.PIN, 4321);
    EXPECT_EQ(first.TZR1, 0);
    EXPECT_EQ(first.TZR2, 1);
    EXPECT_EQ(first.TZR3, 254);
    EXPECT_EQ(first.TZR4, 255);
    EXPECT_EQ(first.USE_LIMIT, 10);
    EXPECT_FALSE(first.IS_CHANGED);
    const TCardRow& last = Data->cdsCards.At(999);
    EXPECT_EQ(last.CELL_NUM, 1000);
    EXPECT_EQ(last.FLAGS, 0x1F);
    // Compared as unsigned, since bit 31 makes the signed value negative.
    EXPECT_EQ(uint32_t(last.CARD_NUM), 0x80000001u);
    // 0xFFFFFFFF read as signed gives day -1.
    EXPECT_EQ(last.ACTIVATE, -1);
    EXPECT_EQ(last.DEACTIVATE, 0);
    EXPECT_EQ(last.PIN, 65535);
    EXPECT_EQ(last.TZR1, 63);
    EXPECT_EQ(last.TZR4, 63);
    EXPECT_EQ(last.USE_LIMIT, 255);
    EXPECT_EQ(Data->cdsCards.At(500).CELL_NUM, 501);
    EXPECT_EQ(Data->cdsCards.At(500).FLAGS, 0);

    const THolidayRow& h = Data->cdsHolidays.At(0);
    EXPECT_EQ(h.H_NUM, 0);
    EXPECT_EQ(h.H_FLAGS, 7);
    // The name is built from day 41281.
    EXPECT_EQ(h.DateName, "7 января 2013 года");
    EXPECT_EQ(Data->cdsHolidays.At(31).H_NUM, 31);

    const TTimeZoneRow& z = Data->cdsTimeZones.At(0);
    EXPECT_EQ(z.INT1, "8,0,17,30,31,0");
    EXPECT_EQ(z.INT2, "0,0,23,59,127,3");
    EXPECT_EQ(z.INT3, "0,0,0,0,0,0");
    EXPECT_EQ(z.Int1Name, "08:00 - 17:30");
    EXPECT_EQ(Data->cdsTimeZones.At(63).TZ_NUM, 63);

    const TVrkRdrRec& r = Data->Readers[0];
    EXPECT_EQ(r.Num, 0);
    EXPECT_EQ(r.Type, 2);
    EXPECT_EQ(r.Program, 3);
    EXPECT_EQ(r.Valid, 1);
    // Stored as 0x42, 0x08 in the file.
    EXPECT_EQ(r.Flags, 0x0842);
    EXPECT_EQ(r.HoldTimeout, 30);
    EXPECT_EQ(r.LockTime, 5);
    EXPECT_EQ(r.LockDelay, 2);
    EXPECT_EQ(r.EntryArea, 7);
    EXPECT_EQ(r.ExitArea, 254);
    EXPECT_EQ(Data->Readers[3].Num, 3);

    const TLinkRow& l0 = Data->cdsLinks.At(0);
    EXPECT_EQ(l0.EV_CODE, 26);
    EXPECT_EQ(l0.EV_SOURCE, 1);
    EXPECT_EQ(l0.ACTION, 3);
    EXPECT_EQ(l0.DEVICE, 2);
    EXPECT_EQ(l0.L_DATA, 50);
    EXPECT_EQ(l0.L_FILTER, 2);
    EXPECT_EQ(Data->cdsLinks.At(1).L_DATA, -5);
    EXPECT_EQ(Data->cdsLinks.At(99).EV_CODE, 255);

    const TVrkCfgRec& cfg = Data->Cfg;
    EXPECT_EQ(cfg.Facility, 0xBEEF);
    EXPECT_EQ(cfg.PinDigits, 4);
    EXPECT_EQ(cfg.DuressOffset, 2);
    EXPECT_EQ(cfg.ReaderPresence, 0x0F);
    EXPECT_EQ(cfg.InputsButtons, 0x33);
    EXPECT_EQ(cfg.InputTypes, 0xC1);
    EXPECT_EQ(cfg.BroadcastCount, 15);
    EXPECT_EQ(cfg.FacilityFirstBit, 16);
    EXPECT_EQ(cfg.FacilityBitCount, 8);
    EXPECT_EQ(cfg.CardFirstBit, 0);
    EXPECT_EQ(cfg.CardBitCount, 24);

    EXPECT_EQ(Data->Net.IpAddr, "10.1.2.3");
    EXPECT_EQ(Data->Net.SubnetMask, "255.255.0.0");
    EXPECT_EQ(Data->Net.UdpPort, 50000);
    EXPECT_EQ(Data->Net.SerialAddr, 7);
    EXPECT_EQ(Data->Net.NetFlags, 3);
    EXPECT_EQ(Data->Net.Gateway, "10.1.0.254");
    EXPECT_FALSE(Data->Net.Changed);

    // Each masked code comes back as plain text: the zero byte ends it, an 8-byte code has none,
    // and the Windows-1251 bytes become Cyrillic again.
    const int levels[4] = {2, 3, 255, 0};
    const char* codes[4] = {"1234", "ABCDEFGH", "", "Ключ"};
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(Data->Auths[n].Num, n);
        EXPECT_EQ(Data->Auths[n].Level, levels[n]);
        EXPECT_EQ(Data->Auths[n].Code, QString::fromUtf8(codes[n])) << n;
    }
    EXPECT_EQ(Data->IpList.Addr[0], "127.0.0.1");
    EXPECT_EQ(Data->IpList.Addr[3], "0.0.0.0");
    EXPECT_EQ(Data->IpList.Addr[7], "192.168.1.255");
    EXPECT_FALSE(Data->IpList.Changed);
}

TEST_F(VrkFileTest, HandBuiltFileSavesBackByteForByte)
{
    // A file with 20000 cells needs no padding, so our writer must give back
    // exactly the same bytes, apart from the random masks of the codes.
    QByteArray sample = SampleFile({3, 20000, 64, false});
    // 20000 cells give 485057 bytes, as SectionStarts adds up.
    ASSERT_EQ(sample.size(), 485057);
    ASSERT_TRUE(Data->LoadFromFile(WriteSample(sample)));
    auto loaded = Image(*Data);
    // A file that needs no padding leaves no change marks.
    EXPECT_FALSE(TAppData::ConfigHasChanges(*loaded));
    QString out = Path("out.vrk");
    ASSERT_TRUE(Data->SaveToFile(out));
    QByteArray saved = ReadAll(out);
    ASSERT_EQ(saved.size(), sample.size());

    // The authorization entries start after the section's id and count. Each is 18 bytes, with its
    // 10-byte masked block at offset 8. The decoded codes are compared first, then both blocks are
    // zeroed before the whole files are compared.
    const int auths = SectionStarts(20000)[7] + 8;
    for (int n = 0; n < 4; ++n) {
        int block = auths + n * 18 + 8;
        EXPECT_EQ(DecodeAuth(reinterpret_cast<const uint8_t*>(saved.constData()), block),
                  DecodeAuth(reinterpret_cast<const uint8_t*>(sample.constData()), block))
            << n;
        saved.replace(block, 10, QByteArray(10, '\0'));
        sample.replace(block, 10, QByteArray(10, '\0'));
    }
    EXPECT_TRUE(saved == sample);
}

TEST_F(VrkFileTest, OlderVersionsLoadWithoutGateway)
{
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        // NewConfig resets the data, so each version's values must come from its own file.
        Data->NewConfig(20000, 30000);
        QByteArray bytes = SampleFile({version, 1000, 64, false});
        // Without the gateway each network entry is 13 bytes, and the file length must match that
        // layout.
        EXPECT_EQ(bytes.size(), SectionStarts(1000, 64, version).back());
        ASSERT_TRUE(Data->LoadFromFile(WriteSample(bytes)));
        EXPECT_EQ(Data->Net.Gateway, "0.0.0.0");
        EXPECT_EQ(Data->Net.IpAddr, "10.1.2.3");
        EXPECT_EQ(Data->Net.NetFlags, 3);
        // The sections after the 13-byte entry are read in step.
        EXPECT_EQ(Data->Auths[0].Code, "1234");
        EXPECT_EQ(Data->Auths[3].Code, "Ключ");
        EXPECT_EQ(Data->IpList.Addr[7], "192.168.1.255");
    }
    EXPECT_TRUE(Messages.empty());
}

TEST_F(VrkFileTest, SixteenTimeZonesLoadAndSaveAsSixtyFour)
{
    // Sixteen zone entries are accepted; the missing 48 are added as empty zones numbered 16 to
    // 63, without change marks.
    ASSERT_TRUE(Data->LoadFromFile(WriteSample(SampleFile({3, 1000, 16, false}))));
    ASSERT_EQ(Data->cdsTimeZones.RecordCount(), 64);
    EXPECT_EQ(Data->cdsTimeZones.At(0).INT1, "8,0,17,30,31,0");
    for (int n = 16; n < 64; ++n) {
        const TTimeZoneRow& z = Data->cdsTimeZones.At(n);
        EXPECT_EQ(z.TZ_NUM, n);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(z.Int(k), "0,0,0,0,0,0") << n;
        EXPECT_FALSE(z.IS_CHANGED);
    }
    // Links and everything after them are read in step.
    EXPECT_EQ(Data->cdsLinks.At(0).EV_CODE, 26);
    EXPECT_EQ(Data->IpList.Addr[0], "127.0.0.1");

    QString out = Path("out.vrk");
    ASSERT_TRUE(Data->SaveToFile(out));
    QByteArray saved = ReadAll(out);
    // Cells are padded to 20000 on load and zones to 64. The saved file therefore has the full
    // size and a zone count of 64, with 63 as the last number.
    ASSERT_EQ(saved.size(), 485057);
    int zones = SectionStarts(20000)[2];
    EXPECT_EQ(IntAt(saved, zones), 3);
    EXPECT_EQ(IntAt(saved, zones + 4), 64);
    EXPECT_EQ(IntAt(saved, zones + 8 + 63 * 28), 63);
}

TEST_F(VrkFileTest, ThousandCellsArePaddedTo20000)
{
    ASSERT_TRUE(Data->LoadFromFile(WriteSample(SampleFile())));
    // Cells 1001 to 20000 are added as free cells with zones 255 and use limit 255, and only these
    // cells are marked changed.
    ASSERT_EQ(Data->cdsCards.RecordCount(), 20000);
    for (int i : {0, 500, 999})
        EXPECT_FALSE(Data->cdsCards.At(i).IS_CHANGED) << i;
    for (int i : {1000, 12345, 19999}) {
        const TCardRow& r = Data->cdsCards.At(i);
        EXPECT_EQ(r.CELL_NUM, i + 1);
        EXPECT_EQ(r.FLAGS, 0);
        EXPECT_EQ(r.CARD_NUM, 0);
        EXPECT_EQ(r.TZR1, 255);
        EXPECT_EQ(r.USE_LIMIT, 255);
        EXPECT_TRUE(r.IS_CHANGED) << i;
    }
    // The parameters are marked changed and their totals raised to 20000 cells, yet the
    // configuration as a whole does not count as modified.
    EXPECT_TRUE(Data->Cfg.Changed);
    EXPECT_EQ(Data->Cfg.TotalCards, 20000);
    EXPECT_EQ(Data->Cfg.TotalEvents, 30000);
    // Nothing else is marked.
    EXPECT_FALSE(Data->Net.Changed);
    EXPECT_FALSE(Data->Readers[0].Changed);
    EXPECT_FALSE(Data->cdsHolidays.At(0).IS_CHANGED);
    EXPECT_FALSE(Data->Modified);
}

TEST_F(VrkFileTest, ExtraBytesAfterTheLastSectionAreIgnored)
{
    // The trailing bytes even start like a header with id 1, and still are not read.
    QByteArray bytes = SampleFile() + QByteArray("\x01\x00\x00\x00garbage that is not a section", 33);
    ASSERT_TRUE(Data->LoadFromFile(WriteSample(bytes)));
    EXPECT_EQ(Data->IpList.Addr[7], "192.168.1.255");
    EXPECT_TRUE(Messages.empty());
}

// ---- Rejections ------------------------------------------------------------------

struct Rejection {
    // A name for the trace, and the whole content of the file to load.
    std::string Name;
    QByteArray Bytes;
};

std::vector<Rejection> Rejections()
{
    // at comes from the 1000-cell layout, so every offset below fits the sample. patched copies
    // the good file and overwrites bytes from the offset on.
    const QByteArray good = SampleFile();
    const std::vector<int> at = SectionStarts(1000);
    auto patched = [&](int offset, std::initializer_list<int> bytes) {
        QByteArray b = good;
        b.replace(offset, int(bytes.size()), Literal(bytes));
        return b;
    };
    // Offset 12 is the first section's count, after the 8-byte header and the id, and at[k] + 4 is
    // each later section's count. Version 259 is the bytes 3, 1. The two network cases pair a
    // version with the other entry size, so the sections after it no longer line up.
    std::vector<Rejection> cases = {
        {"empty file", {}},
        {"shorter than the magic", "VAR"},
        {"wrong magic", patched(0, {'V', 'A', 'R', 'T', 'E', 'X'})},
        {"magic in lower case", patched(0, {'v', 'a', 'r', 't', 'e', 'k'})},
        {"magic ended by a zero byte", patched(5, {0})},
        {"ends inside the version", good.left(7)},
        {"ends after the header", good.left(8)},
        {"version 0", patched(6, {0, 0})},
        {"version 4", patched(6, {4, 0})},
        {"version 259", patched(6, {3, 1})},
        {"999 cells", SampleFile({3, 999, 64, false})},
        {"20001 cells", SampleFile({3, 20001, 64, false})},
        {"negative cell count", patched(12, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"31 holidays", patched(at[1] + 4, {31})},
        {"32 time zones", patched(at[2] + 4, {32})},
        {"3 readers", patched(at[3] + 4, {3})},
        {"101 links", patched(at[4] + 4, {101})},
        {"2 parameter entries", patched(at[5] + 4, {2})},
        {"0 network entries", patched(at[6] + 4, {0})},
        {"8 authorization slots", patched(at[7] + 4, {8})},
        {"2 IP lists", patched(at[8] + 4, {2})},
        {"wrong id of the first section", patched(at[0], {2})},
        {"links before readers", SampleFile({3, 1000, 64, true})},
        {"version 3 file with a 13-byte network entry", SampleFile({3, 1000, 64, false}).remove(at[6] + 8 + 13, 4)},
        {"version 2 file with a 17-byte network entry", patched(6, {2})},
    };
    // A file that ends early anywhere: inside each section header, inside the
    // entries of each section, and one byte short of each section's end.
    for (size_t k = 0; k < 9; ++k) {
        std::string section = " of section " + std::to_string(k + 1);
        // entries is the byte length of section k's entries, 24000 for the 1000 cells. at[k] + 5
        // falls inside the 4-byte count, half the entries plus one byte ends mid-entry, and at[k +
        // 1] - 1 leaves the section one byte short.
        int entries = at[k + 1] - at[k] - 8;
        cases.push_back({"cut inside the header" + section, good.left(at[k] + 5)});
        cases.push_back({"cut inside the entries" + section, good.left(at[k] + 8 + entries / 2 + 1)});
        cases.push_back({"last byte missing" + section, good.left(at[k + 1] - 1)});
    }
    return cases;
}

TEST_F(VrkFileTest, MalformedFilesAreRejectedAndTheConfigurationStays)
{
    MakeRichConfig();
    Data->FileName = "current.vrk";
    Data->Modified = true;
    Data->Cfg.Changed = true;
    const auto before = Image(*Data);

    // Each case must fail with the single format message and leave the file name, the modified
    // mark and the whole configuration as before. So nothing may be applied from a file that fails
    // part of the way through.
    for (const Rejection& c : Rejections()) {
        SCOPED_TRACE(c.Name);
        Messages.clear();
        QString path = WriteSample(c.Bytes, "bad.vrk");
        EXPECT_FALSE(Data->LoadFromFile(path));
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_EQ(Messages[0], "Неверный формат файла!");
        EXPECT_EQ(Data->FileName, "current.vrk");
        EXPECT_TRUE(Data->Modified);
        EXPECT_TRUE(*Image(*Data) == *before);
    }
}

TEST_F(VrkFileTest, ValuesTheTablesCannotHoldLeaveTheConfigurationIntact)
{
    MakeRichConfig();
    Data->FileName = "current.vrk";
    Data->Modified = true;
    const auto before = Image(*Data);
    const std::vector<int> at = SectionStarts(1000);

    struct Case {
        const char* Name;
        int Offset;
        std::initializer_list<int> Bytes;
    };
    // Offsets within the 1000-cell sample: an activation day is 9 bytes into a cell (number 4,
    // flags 1, card 4), a holiday date 2 bytes in, and link data 20 bytes in, after five 32-bit
    // values.
    const Case cases[] = {
        // Day 2147483647 is far beyond the year 9999.
        {"activation date of the last cell", at[1] - 24 + 9, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"holiday date", at[1] + 8 + 31 * 6 + 2, {0x00, 0x00, 0x00, 0x80}},
        {"link data beyond 16 bits", at[4] + 8 + 99 * 28 + 20, {0x00, 0x00, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Messages.clear();
        QByteArray bytes = SampleFile();
        bytes.replace(c.Offset, int(c.Bytes.size()), Literal(c.Bytes));
        QString path = WriteSample(bytes, "unplaceable.vrk");
        // These files are well formed, so the message is the read failure, not the format error.
        EXPECT_FALSE(Data->LoadFromFile(path));
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_EQ(Messages[0], "Не могу прочитать данные из файла \"" + path + "\"!");
        EXPECT_EQ(Data->FileName, "current.vrk");
        EXPECT_TRUE(Data->Modified);
        EXPECT_TRUE(*Image(*Data) == *before);
    }
}

TEST_F(VrkFileTest, MissingUnreadableAndUnnamedFiles)
{
    MakeRichConfig();
    Data->FileName = "current.vrk";
    const auto before = Image(*Data);

    QString missing = Path("absent.vrk");
    // A missing path gets a message of its own.
    EXPECT_FALSE(Data->LoadFromFile(missing));
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0], "Файл " + missing + " не существует.");

    // A folder exists but is no file.
    QDir(Dir.path()).mkdir("folder.vrk");
    QString folder = Path("folder.vrk");
    // A folder gets the read-failure message.
    EXPECT_FALSE(Data->LoadFromFile(folder));
    ASSERT_EQ(Messages.size(), 2u);
    EXPECT_EQ(Messages[1], "Не могу прочитать данные из файла \"" + folder + "\"!");

    // No path: nothing happens, nothing is said.
    EXPECT_FALSE(Data->LoadFromFile(QString()));
    EXPECT_EQ(Messages.size(), 2u);

    EXPECT_EQ(Data->FileName, "current.vrk");
    EXPECT_TRUE(*Image(*Data) == *before);
}

// ---- Writing ---------------------------------------------------------------------

TEST_F(VrkFileTest, DefaultConfigurationFileLayout)
{
    QString out = Path("default.vrk");
    ASSERT_TRUE(Data->SaveToFile(out));
    const QByteArray b = ReadAll(out);
    ASSERT_EQ(b.size(), 485057);
    // The magic and then version 3, low byte first.
    EXPECT_EQ(b.left(8), QByteArray("VARTEK\x03\x00", 8));

    const std::vector<int> at = SectionStarts(20000);
    // Section ids in file order, with their entry counts in a new configuration.
    const int ids[9] = {1, 2, 3, 6, 4, 5, 7, 8, 9};
    const int counts[9] = {20000, 32, 64, 4, 100, 1, 1, 4, 1};
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(IntAt(b, at[size_t(k)]), ids[k]) << k;
        EXPECT_EQ(IntAt(b, at[size_t(k)] + 4), counts[k]) << k;
    }
    // A free cell, the last one.
    EXPECT_EQ(b.mid(at[1] - 24, 24),
              Literal({0x20, 0x4E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // An unused link.
    EXPECT_EQ(IntAt(b, at[4] + 8 + 28 * 5), 5);
    // Link number 5 is unused, with code 255.
    EXPECT_EQ(IntAt(b, at[4] + 8 + 28 * 5 + 4), 255);
    // A new configuration's parameter entry ends with 20000 and 30000 as 16-bit totals.
    EXPECT_EQ(b.mid(at[5] + 8, 16), Literal({0, 0, 3, 1, 3, 0, 0, 0, 16, 0, 0, 24, 0x20, 0x4E, 0x30, 0x75}));
    EXPECT_EQ(b.mid(at[6] + 8, 17), Literal({192, 168, 20, 55, 255, 255, 255, 0, 0x00, 0x08, 32, 0, 1, 0, 0, 0, 0}));
    // All eight allowed addresses of a new configuration are zero.
    EXPECT_EQ(b.mid(at[8] + 8), QByteArray(32, '\0'));
}

TEST_F(VrkFileTest, WriterLaysOutEveryEntryByteForByte)
{
    // The values of the hand-built entries, put into the tables by hand.
    TCardRow cell = Data->cdsCards.At(0);
    cell.FLAGS = 3;
    cell.CARD_NUM = 0x12345678;
    cell.ACTIVATE = 45000;
    cell.DEACTIVATE = 46000;
    cell.PIN = 4321;
    cell.TZR1 = 0;
    cell.TZR2 = 1;
    cell.TZR3 = 254;
    cell.TZR4 = 255;
    cell.USE_LIMIT = 10;
    ASSERT_TRUE(Data->cdsCards.PostAt(0, cell));
    THolidayRow h = Data->cdsHolidays.At(0);
    h.H_FLAGS = 7;
    // Day 41281 is written as 0x41, 0xA1, 0x00, 0x00.
    h.H_DATE = 41281;
    ASSERT_TRUE(Data->cdsHolidays.PostAt(0, h));
    TTimeZoneRow z = Data->cdsTimeZones.At(0);
    z.INT1 = "8,0,17,30,31,0";
    z.INT2 = "0,0,23,59,127,3";
    ASSERT_TRUE(Data->cdsTimeZones.PostAt(0, z));
    // Readers, parameters, network and the first code are set straight on the data with their
    // change marks true, which the file must not record.
    Data->Readers[0] = {0, 2, 3, 1, 0x0842, 30, 5, 2, 7, 254, true};
    Data->Cfg = {0xBEEF, 4, 2, 0x0F, 0x33, 0xC1, 15, 16, 8, 0, 24, 20000, 30000, true};
    Data->Net = {"10.1.2.3", "255.255.0.0", 50000, 7, 3, "10.1.0.254", true};
    Data->Auths[0] = {0, 2, "1234", true};
    Data->IpList.Addr = {"127.0.0.1", "0.0.0.0", "", "0.0.0.0", "0.0.0.0", "0.0.0.0", "0.0.0.0", "192.168.1.255"};

    QString out = Path("entries.vrk");
    ASSERT_TRUE(Data->SaveToFile(out));
    const QByteArray b = ReadAll(out);
    const std::vector<int> at = SectionStarts(20000);
    EXPECT_EQ(b.mid(at[0] + 8, 24), Literal(kFirstCell));
    EXPECT_EQ(b.mid(at[1] + 8, 6), Literal(kFirstHoliday));
    EXPECT_EQ(b.mid(at[2] + 8, 28), Literal(kFirstZone));
    EXPECT_EQ(b.mid(at[3] + 8, 14), Literal(kFirstReader));
    EXPECT_EQ(b.mid(at[5] + 8, 12), Literal(kCfg));
    EXPECT_EQ(b.mid(at[6] + 8, 13), Literal(kNetV3Part));
    EXPECT_EQ(b.mid(at[6] + 8 + 13, 4), Literal(kGateway));
    // Only the number and level are compared, since the masked block differs on each save.
    EXPECT_EQ(b.mid(at[7] + 8, 8), Literal(kFirstAuth).left(8));
    // An empty IP text is written as 0.0.0.0.
    EXPECT_EQ(b.mid(at[8] + 8, 32), Literal(kIpList));
    // The change marks are not in the file: after the IP list comes nothing.
    EXPECT_EQ(b.size(), at[9]);
}

TEST_F(VrkFileTest, SaveLoadSaveKeepsTheConfiguration)
{
    MakeRichConfig();
    // Change marks are cleared first because a loaded configuration carries none, so the two
    // images can be equal.
    Data->ClearChanges();
    const auto original = Image(*Data);
    QString first = Path("first.vrk");
    QString second = Path("second.vrk");
    ASSERT_TRUE(Data->SaveToFile(first));

    Data->NewConfig(20000, 30000);
    ASSERT_TRUE(Data->LoadFromFile(first));
    EXPECT_TRUE(*Image(*Data) == *original);
    ASSERT_TRUE(Data->SaveToFile(second));
    EXPECT_EQ(Data->FileName, second);

    QByteArray a = ReadAll(first);
    QByteArray b = ReadAll(second);
    ASSERT_EQ(a.size(), 485057);
    ASSERT_EQ(b.size(), a.size());
    // Only the masked codes differ: fresh masks on every save.
    const int auths = SectionStarts(20000)[7] + 8;
    int differingBlocks = 0;
    for (int n = 0; n < 4; ++n) {
        int block = auths + n * 18 + 8;
        auto decode = [block](const QByteArray& x) {
            return DecodeAuth(reinterpret_cast<const uint8_t*>(x.constData()), block);
        };
        EXPECT_EQ(decode(a), decode(b)) << n;
        // Counts the blocks whose bytes differ; with four fresh mask pairs, at least one must.
        differingBlocks += a.mid(block, 10) != b.mid(block, 10);
        a.replace(block, 10, QByteArray(10, '\0'));
        b.replace(block, 10, QByteArray(10, '\0'));
    }
    EXPECT_GT(differingBlocks, 0);
    EXPECT_TRUE(a == b);
}

TEST_F(VrkFileTest, AuthorizationCodesAreMaskedAndReadBack)
{
    Data->Auths[0].Code = "ABCDEFGH";    // exactly 8: no zero byte
    Data->Auths[1].Code = "";            // empty: the zero byte comes first
    Data->Auths[2].Code = "1234567890";  // longer: the first 8 are kept
    Data->Auths[3].Code = "Пароль";      // Windows-1251 in the file
    QString out = Path("codes.vrk");
    ASSERT_TRUE(Data->SaveToFile(out));
    const QByteArray b = ReadAll(out);
    const int auths = SectionStarts(20000)[7] + 8;

    auto plain = [&](int slot) {
        // Points at the 10-byte block: k[0] and k[1] are the masks, and k[2] to k[9] the masked
        // bytes.
        const uint8_t* k = reinterpret_cast<const uint8_t*>(b.constData()) + auths + slot * 18 + 8;
        QByteArray p;
        for (int i = 0; i < 8; ++i)
            p.append(char(k[2 + i] ^ k[i % 2]));
        return p;
    };
    for (int slot = 0; slot < 4; ++slot) {
        const uint8_t* k = reinterpret_cast<const uint8_t*>(b.constData()) + auths + slot * 18 + 8;
        // Both mask bytes stay within 1..254, so neither is 0 nor 255.
        EXPECT_GE(k[0], 1);
        EXPECT_LE(k[0], 254);
        EXPECT_GE(k[1], 1);
        EXPECT_LE(k[1], 254);
    }
    EXPECT_EQ(plain(0), QByteArray("ABCDEFGH"));
    // An empty code puts its zero byte first; the rest is fill, which must not be zero.
    EXPECT_EQ(plain(1)[0], '\0');
    for (int i = 1; i < 8; ++i)
        EXPECT_NE(plain(1)[i], '\0') << "fill byte " << i;
    EXPECT_EQ(plain(2), QByteArray("12345678"));
    // Six Windows-1251 bytes and the zero byte; the eighth byte is fill.
    EXPECT_EQ(plain(3).left(7), QStringToCp1251(QStringLiteral("Пароль")) + QByteArray(1, '\0'));

    Data->NewConfig(20000, 30000);
    ASSERT_TRUE(Data->LoadFromFile(out));
    EXPECT_EQ(Data->Auths[0].Code, "ABCDEFGH");
    EXPECT_EQ(Data->Auths[1].Code, "");
    EXPECT_EQ(Data->Auths[2].Code, "12345678");
    EXPECT_EQ(Data->Auths[3].Code, "Пароль");
}

using FileSizeLimit = vtest::TFileSizeLimit;

TEST_F(VrkFileTest, FailedSavesKeepTheOldFileAndTheState)
{
    QString target = Path("keep.vrk");
    const QByteArray old = SampleFile();
    WriteAll(target, old);

    struct Case {
        const char* Name;
        // Each case breaks one thing the writer must refuse; the disk case breaks nothing in the
        // data.
        std::function<void(TAppData&)> Break;
    };
    const Case cases[] = {
        {"malformed interval text",
         [](TAppData& d) {
             TTimeZoneRow z = d.cdsTimeZones.At(5);
             z.INT3 = "8,0,17";
             d.cdsTimeZones.PostAt(5, z);
         }},
        {"IP octet above 255", [](TAppData& d) { d.Net.IpAddr = "192.168.1.256"; }},
        {"gateway that is no address", [](TAppData& d) { d.Net.Gateway = "gateway"; }},
        {"allowed address with a missing octet", [](TAppData& d) { d.IpList.Addr[4] = "10.0.0"; }},
        {"fewer cells than a file may hold", [](TAppData& d) { d.NewConfig(999, 30000); }},
        {"disk full half-way", [](TAppData&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Data->NewConfig(20000, 30000);
        Data->FileName = "previous.vrk";
        Data->Modified = true;
        // Break may reset the data, so the file name and the modified mark are set again
        // afterwards.
        c.Break(*Data);
        Data->FileName = "previous.vrk";
        Data->Modified = true;
        Messages.clear();
        {
            // The limit lives only in this block, so only the disk-case save runs with files
            // capped at 100000 bytes, far below the 485057 needed.
            std::unique_ptr<FileSizeLimit> limit;
            if (std::string(c.Name) == "disk full half-way")
                limit = std::make_unique<FileSizeLimit>(100000);
            EXPECT_FALSE(Data->SaveToFile(target));
        }
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_EQ(Messages[0], "Не могу сохранить данные в файл \"" + target + "\"!");
        EXPECT_EQ(Data->FileName, "previous.vrk");
        EXPECT_TRUE(Data->Modified);
        // The old file must still hold its original bytes.
        EXPECT_TRUE(ReadAll(target) == old);
        // No temporary file is left behind.
        EXPECT_EQ(QDir(Dir.path()).entryList({"*.vrk*"}, QDir::Files), QStringList{"keep.vrk"});
    }

    Messages.clear();
    // A save into a folder that does not exist fails with the same message.
    QString inMissingFolder = Path("no/such/folder/x.vrk");
    EXPECT_FALSE(Data->SaveToFile(inMissingFolder));
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0], "Не могу сохранить данные в файл \"" + inMissingFolder + "\"!");
}

TEST_F(VrkFileTest, SaveWithoutPathUsesTheCurrentFile)
{
    // Neither a path nor a current file: nothing to do, nothing said.
    EXPECT_FALSE(Data->SaveToFile(QString()));
    EXPECT_TRUE(Messages.empty());

    QString current = Path("current.vrk");
    Data->FileName = current;
    Data->Modified = true;
    // With an empty path the save goes to FileName, and success clears Modified.
    ASSERT_TRUE(Data->SaveToFile(QString()));
    EXPECT_EQ(QFileInfo(current).size(), 485057);
    EXPECT_EQ(Data->FileName, current);
    EXPECT_FALSE(Data->Modified);
    EXPECT_TRUE(Messages.empty());
}

TEST_F(VrkFileTest, SavedFilesKeepTheirPermissionsAndLinks)
{
    // A new file holds the controller's codes: for its owner only.
    QString fresh = Path("fresh.vrk");
    ASSERT_TRUE(Data->SaveToFile(fresh));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(fresh).constData(), &st), 0);
    // A file the save creates gets mode 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A file that is replaced keeps the permissions it had.
    ASSERT_EQ(::chmod(QFile::encodeName(fresh).constData(), 0640), 0);
    ASSERT_TRUE(Data->SaveToFile(fresh));
    ASSERT_EQ(::stat(QFile::encodeName(fresh).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // Saving through a link writes the file it points to and keeps the link.
    QString link = Path("link.vrk");
    ASSERT_TRUE(QFile::link(fresh, link));
    Data->Auths[0].Code = "5555";
    // After a save through the link, FileName is the link's path, and loading the target shows the
    // new code.
    ASSERT_TRUE(Data->SaveToFile(link));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(Data->FileName, link);
    Data->Auths[0].Code.clear();
    ASSERT_TRUE(Data->LoadFromFile(fresh));
    EXPECT_EQ(Data->Auths[0].Code, "5555");
}

// ---- Entry readers on their own ---------------------------------------------------

TEST(VrkEntries, ShortReadsAreFormatErrorsAndNeverStaleData)
{
    // Each entry reader, given one byte less than its entry, refuses.
    struct Case {
        const char* Name;
        int Size;
        std::function<void(TVrkStream&)> Read;
    };
    // The sizes are the format's entry sizes; the version 2 network entry lacks the 4-byte
    // gateway.
    const Case cases[] = {
        {"cell", 24,
         [](TVrkStream& s) {
             TVrkCellRec r;
             ReadVrkCell(s, r);
         }},
        {"holiday", 6,
         [](TVrkStream& s) {
             TVrkHolidayRec r;
             ReadVrkHoliday(s, r);
         }},
        {"time zone", 28,
         [](TVrkStream& s) {
             TVrkTzRec r;
             ReadVrkTimeZone(s, r);
         }},
        {"reader", 14,
         [](TVrkStream& s) {
             TVrkRdrRec r;
             ReadVrkReader(s, r);
         }},
        {"link", 28,
         [](TVrkStream& s) {
             TVrkLinkRec r;
             ReadVrkLink(s, r);
         }},
        {"parameters", 16,
         [](TVrkStream& s) {
             TVrkCfgRec r;
             ReadVrkCfg(s, r);
         }},
        {"network v3", 17,
         [](TVrkStream& s) {
             TVrkNetRec r;
             ReadVrkNet(s, 3, r);
         }},
        {"network v2", 13,
         [](TVrkStream& s) {
             TVrkNetRec r;
             ReadVrkNet(s, 2, r);
         }},
        {"authorization", 18,
         [](TVrkStream& s) {
             TVrkAuthRec r;
             ReadVrkAuth(s, r);
         }},
        {"IP list", 32,
         [](TVrkStream& s) {
             TVrkIpRec r;
             ReadVrkIpList(s, r);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The exact size must read without error and leave the buffer at its end. One byte less
        // must throw the format exception with the message below.
        for (int size : {c.Size, c.Size - 1}) {
            QByteArray bytes(size, '\x01');
            QBuffer buffer(&bytes);
            ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
            TVrkStream s(buffer);
            if (size == c.Size) {
                EXPECT_NO_THROW(c.Read(s));
                EXPECT_TRUE(buffer.atEnd());
            } else {
                try {
                    c.Read(s);
                    ADD_FAILURE() << "no error";
                } catch (const Exception& e) {
                    EXPECT_EQ(e.Message(), "Wrong VRK file!");
                }
            }
        }
    }
}

}  // namespace
