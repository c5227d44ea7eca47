// Write buffers: which requests a run of batched writes turns into, called
// early-bound and by name through IDispatch alike.
#include "AutoTest.h"

#include "Datetime.h"
#include "Vartekrequest.h"

namespace autotest {
namespace {

// The controller id used by every call unless a test passes another one.
constexpr LONG Id = 7;

// Parameterised by Style, so each test runs once bound early and once called by name through
// IDispatch.
class Batching : public ServerTest, public ::testing::WithParamInterface<Style> {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        ctl = &AddUdp(Id, 3, "127.0.0.1");
        Start();
        // Online first, so that what follows is only the test's traffic.
        ASSERT_TRUE(TickUntil([&] { return ctl->requests.size() >= 2; }));
        // Created only after the controller is online, with the style of the current parameter.
        client = std::make_unique<Client>(obj.Get(), GetParam());
    }

    // A full cell record whose card number names the cell.
    HRESULT Cell(LONG num, LONG id = Id)
    {
        // Every field is fixed except the card number, 100000+num, which CellBatches turns back
        // into the cell number.
        return client->Call("SetCell", {id, num, 1, 100000 + num, Date{45000.0}, Date{0.0}, 1234, 1, 2, 3, 4, 0});
    }
    // Each holiday gets its own date, 45000+num.
    HRESULT Holiday(LONG num) { return client->Call("SetHoliday", {Id, num, 1, Date{45000.0 + num}}); }
    HRESULT Link(LONG num) { return client->Call("SetLink", {Id, num, 1, 2, 3, 4, 5, 6}); }
    HRESULT Flush() { return client->Call("Flush", {Id}); }

    // Batches sent as SetCells: first cell and the cells they carry.
    std::vector<std::pair<int, std::vector<int>>> CellBatches()
    {
        // Parses every SetCells request in the order it was sent. For each one it gives the first
        // cell number and the cells rebuilt from their card numbers.
        std::vector<std::pair<int, std::vector<int>>> out;
        for (const auto& r : ctl->WithCode(VartekCmd::SetCells)) {
            auto [first, records] = ParseSetCells(r);
            std::vector<int> cells;
            for (const auto& c : records)
                cells.push_back(int(c.card) - 100000);
            out.push_back({first, cells});
        }
        return out;
    }

    FakeController* ctl = nullptr;
    std::unique_ptr<Client> client;
};

using Batches = std::vector<std::pair<int, std::vector<int>>>;

TEST_P(Batching, ConsecutiveCellsThenFlushMakeOneRequest)
{
    // Three consecutive cells. Nothing goes out until Flush, and then they leave as one request
    // starting at 1.
    for (LONG n : {1, 2, 3})
        ASSERT_EQ(Cell(n), S_OK) << client->lastError;
    Settle();
    EXPECT_TRUE(CellBatches().empty()) << "nothing leaves before Flush";
    ASSERT_EQ(Flush(), S_OK);
    Settle();
    EXPECT_EQ(CellBatches(), (Batches{{1, {1, 2, 3}}}));
}

TEST_P(Batching, GapClosesTheBatchAndTheLastCellWaitsForFlush)
{
    // Cell 9 does not follow 6, so it sends the pending batch of 5 and 6 and then waits alone
    // until Flush.
    for (LONG n : {5, 6, 9})
        ASSERT_EQ(Cell(n), S_OK);
    Settle();
    EXPECT_EQ(CellBatches(), (Batches{{5, {5, 6}}}));
    ASSERT_EQ(Flush(), S_OK);
    Settle();
    EXPECT_EQ(CellBatches(), (Batches{{5, {5, 6}}, {9, {9}}}));
}

TEST_P(Batching, RepeatedCellIsSentAloneAndTheSecondWaits)
{
    // A repeated number closes the batch as a gap would: the first 7 is sent, and the second stays
    // buffered.
    ASSERT_EQ(Cell(7), S_OK);
    ASSERT_EQ(Cell(7), S_OK);
    Settle();
    EXPECT_EQ(CellBatches(), (Batches{{7, {7}}}));
    ASSERT_EQ(Flush(), S_OK);
    Settle();
    EXPECT_EQ(CellBatches(), (Batches{{7, {7}}, {7, {7}}}));
}

TEST_P(Batching, DescendingCellStartsANewBatch)
{
    // Cell 4 after 11 closes the batch of 10 and 11 and opens a new one.
    for (LONG n : {10, 11, 4, 5})
        ASSERT_EQ(Cell(n), S_OK);
    ASSERT_EQ(Flush(), S_OK);
    Settle();
    EXPECT_EQ(CellBatches(), (Batches{{10, {10, 11}}, {4, {4, 5}}}));
}

TEST_P(Batching, AnotherKindClosesTheBatch)
{
    // Holidays 1 and 9 share one request although their numbers are not consecutive, because each
    // record carries its own number (own[0] and own[5]).
    ASSERT_EQ(Holiday(1), S_OK);
    ASSERT_EQ(Holiday(9), S_OK);
    // A record of another kind sends the holiday batch. The link itself waits for Flush.
    ASSERT_EQ(Link(3), S_OK);
    Settle();
    auto holidays = ctl->WithCode(VartekCmd::SetHolidays);
    ASSERT_EQ(holidays.size(), 1u);
    auto own = holidays[0].Own();
    ASSERT_EQ(own.size(), 10u);  // two records of five bytes
    EXPECT_EQ(own[0], 1);
    EXPECT_EQ(own[5], 9);
    EXPECT_TRUE(ctl->WithCode(VartekCmd::SetLink).empty());
    ASSERT_EQ(Flush(), S_OK);
    Settle();
    auto links = ctl->WithCode(VartekCmd::SetLink);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].Own(), (std::vector<uint8_t>{3, 1, 2, 3, 4, 5, 6}));
}

TEST_P(Batching, SingleRecordWriteSendsPendingCellsFirstAndLeavesNothing)
{
    ASSERT_EQ(Cell(1), S_OK);
    ASSERT_EQ(Cell(2), S_OK);
    // Unlike SetLocat below, SetCfg first sends the pending cells and then goes out at once. After
    // it, the buffer is empty.
    ASSERT_EQ(client->Call("SetCfg", {Id, 0x1234, 4, 1, 15, 3, 0, 2, 0, 8, 8, 16, 20000, 30000}), S_OK);
    Settle();
    std::vector<int> codes;
    for (const auto& r : ctl->requests)
        if (r.Code() == VartekCmd::SetCells || r.Code() == VartekCmd::SetCfg)
            codes.push_back(r.Code());
    EXPECT_EQ(codes, (std::vector<int>{VartekCmd::SetCells, VartekCmd::SetCfg}));
    EXPECT_EQ(CellBatches(), (Batches{{1, {1, 2}}}));
    auto cfg = ctl->WithCode(VartekCmd::SetCfg);
    ASSERT_EQ(cfg.size(), 1u);
    // Multi-byte values go low byte first: 0x1234 gives 0x34, 0x12; 20000 (0x4E20) gives 0x20,
    // 0x4E; 30000 (0x7530) gives 0x30, 0x75.
    EXPECT_EQ(cfg[0].Own(), (std::vector<uint8_t>{0x34, 0x12, 4, 1, 15, 3, 0, 2, 0, 8, 8, 16, 0x20, 0x4E, 0x30, 0x75}));
    // Idle: Flush has nothing to send.
    ASSERT_EQ(Flush(), S_OK);
    Settle();
    EXPECT_EQ(CellBatches().size(), 1u);
    EXPECT_EQ(ctl->WithCode(VartekCmd::SetCfg).size(), 1u);
}

TEST_P(Batching, FlushOnIdleBufferQueuesNothing)
{
    size_t before = ctl->requests.size();
    ASSERT_EQ(Flush(), S_OK);
    Settle();
    // After a Flush on an empty buffer, only polls may follow.
    for (size_t i = before; i < ctl->requests.size(); ++i)
        EXPECT_EQ(ctl->requests[i].Code(), VartekCmd::Poll);
}

TEST_P(Batching, FullPayloadsContinueTheirFirstCellNumber)
{
    // 56 full records fill one payload of 1012 bytes.
    for (LONG n = 1; n <= 150; ++n)
        ASSERT_EQ(Cell(n), S_OK);
    ASSERT_EQ(Flush(), S_OK);
    Settle();
    // 150 cells split as 56, 56 and 38. Each batch starts where the previous one stopped, at 1, 57
    // and 113, so expect ends at 151.
    auto batches = CellBatches();
    ASSERT_EQ(batches.size(), 3u);
    int expect = 1;
    for (const auto& [first, cells] : batches) {
        EXPECT_EQ(first, expect);
        for (size_t i = 0; i < cells.size(); ++i)
            EXPECT_EQ(cells[i], first + int(i));
        expect = first + int(cells.size());
    }
    EXPECT_EQ(batches[0].second.size(), 56u);
    EXPECT_EQ(batches[1].second.size(), 56u);
    EXPECT_EQ(expect, 151);
}

TEST_P(Batching, FullHolidayPayloadStartsTheNextBatch)
{
    // 32 holidays of five bytes fill one payload.
    for (LONG n = 0; n < 40; ++n)
        ASSERT_EQ(Holiday(n), S_OK);
    ASSERT_EQ(Flush(), S_OK);
    Settle();
    // 40 holidays numbered from 0: 32 of them make 160 bytes, and the remaining 8 make 40 bytes,
    // starting with holiday 32.
    auto sent = ctl->WithCode(VartekCmd::SetHolidays);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].Own().size(), 160u);
    EXPECT_EQ(sent[1].Own().size(), 40u);
    EXPECT_EQ(sent[1].Own()[0], 32);
}

TEST_P(Batching, RefusedCellLeavesThePendingBatchAlone)
{
    ASSERT_EQ(Cell(1), S_OK);
    ASSERT_EQ(Cell(2), S_OK);
    // Cell numbers 0, -1 and 65536 are refused with this message. Each refusal neither closes the
    // batch of 1 and 2 nor joins it.
    for (LONG bad : {0, -1, 65536}) {
        EXPECT_EQ(Cell(bad), DISP_E_EXCEPTION) << bad;
        EXPECT_EQ(client->lastError, "Invalid cell number!");
    }
    // A date no controller can hold is refused as well.
    EXPECT_EQ(client->Call("SetCell", {Id, 3, 1, 100003, Date{1e9}, Date{0.0}, 0, 0, 0, 0, 0, 0}), DISP_E_EXCEPTION);
    EXPECT_FALSE(client->lastError.empty());
    // Cell 3 still continues the batch of 1 and 2, which shows the refusals changed nothing.
    ASSERT_EQ(Cell(3), S_OK);
    ASSERT_EQ(Flush(), S_OK);
    Settle();
    EXPECT_EQ(CellBatches(), (Batches{{1, {1, 2, 3}}}));
}

TEST_P(Batching, LastCellNumberIsAccepted)
{
    // Together with the refusal of 65536 above, this bounds cell numbers to 1 to 65535.
    ASSERT_EQ(Cell(65534), S_OK);
    ASSERT_EQ(Cell(65535), S_OK);
    ASSERT_EQ(Flush(), S_OK);
    Settle();
    EXPECT_EQ(CellBatches(), (Batches{{65534, {65534, 65535}}}));
}

TEST_P(Batching, RefusedNetworkRecordLeavesNoBytesBehind)
{
    // The first address converts, the second does not.
    EXPECT_EQ(client->Call("SetNetCfg", {Id, std::string("10.0.0.5"), std::string("255.300.0.0"), 2048, 0, 1}),
              DISP_E_EXCEPTION);
    // Cell 4 then leaves alone. Had the converted first address stayed in the buffer, the later
    // requests would carry extra bytes.
    EXPECT_EQ(client->lastError, "Wrong IP!");
    ASSERT_EQ(Cell(4), S_OK);
    ASSERT_EQ(Flush(), S_OK);
    ASSERT_EQ(client->Call("SetNetCfg", {Id, std::string("10.0.0.5"), std::string("255.255.0.0"), 2048, 0, 1}), S_OK);
    Settle();
    EXPECT_EQ(CellBatches(), (Batches{{4, {4}}}));
    auto net = ctl->WithCode(VartekCmd::SetNetCfg);
    ASSERT_EQ(net.size(), 1u);
    // Port 2048 is 0x0800, sent low byte first as 0x00, 0x08.
    EXPECT_EQ(net[0].Own(), (std::vector<uint8_t>{10, 0, 0, 5, 255, 255, 0, 0, 0x00, 0x08, 0, 1}));
}

TEST_P(Batching, IPListIsOneRequestOfEightAddresses)
{
    // args[0] is the id and args[1] to args[8] are the eight addresses, so args[8] is the last
    // address.
    std::vector<Arg> args{Id};
    for (int i = 1; i <= 8; ++i)
        args.push_back("192.168.0." + std::to_string(i));
    args[8] = std::string("");  // an empty address is 0.0.0.0
    ASSERT_EQ(client->Call("SetIPList", args), S_OK);
    Settle();
    auto sent = ctl->WithCode(VartekCmd::SetIPList);
    ASSERT_EQ(sent.size(), 1u);
    auto own = sent[0].Own();
    // Eight addresses of four bytes each make 32 bytes. The empty last address fills bytes 28 to
    // 31 with zeros.
    ASSERT_EQ(own.size(), 32u);
    EXPECT_EQ(std::vector<uint8_t>(own.begin(), own.begin() + 4), (std::vector<uint8_t>{192, 168, 0, 1}));
    EXPECT_EQ(std::vector<uint8_t>(own.begin() + 28, own.end()), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_P(Batching, DirectRequestGoesAheadOfThePendingBatch)
{
    ASSERT_EQ(Cell(1), S_OK);
    // SetLocat goes out without waiting for the cell buffered before it, which only leaves at the
    // Flush after.
    ASSERT_EQ(client->Call("SetLocat", {Id, 300, 0x1FF}), S_OK);
    ASSERT_EQ(Flush(), S_OK);
    Settle();
    std::vector<int> codes;
    for (const auto& r : ctl->requests)
        if (r.Code() == VartekCmd::SetCells || r.Code() == VartekCmd::SetLocat)
            codes.push_back(r.Code());
    EXPECT_EQ(codes, (std::vector<int>{VartekCmd::SetLocat, VartekCmd::SetCells}));
    // Area number: low byte only.
    EXPECT_EQ(ctl->WithCode(VartekCmd::SetLocat)[0].Own(), (std::vector<uint8_t>{0x2C, 0x01, 0xFF}));
}

TEST_P(Batching, BuffersAreKeptPerController)
{
    // Switched off while the second controller is added and the pollers are rebuilt, then switched
    // back on.
    ASSERT_EQ(obj->put_Active(0), S_OK);
    auto& other = AddUdp(8, 4, "127.0.0.2");
    ASSERT_EQ(obj->CreatePollers(), S_OK);
    ASSERT_EQ(obj->put_Active(1), S_OK);
    ASSERT_EQ(Cell(1), S_OK);
    ASSERT_EQ(Cell(2, 8), S_OK);
    // Cell 2 for controller 8 in between does not close controller 7's batch, so 1 and 2 still go
    // together.
    ASSERT_EQ(Cell(2), S_OK);
    ASSERT_EQ(client->Call("Flush", {8}), S_OK);
    ASSERT_EQ(Flush(), S_OK);
    Settle();
    EXPECT_EQ(CellBatches(), (Batches{{1, {1, 2}}}));
    auto theirs = other.WithCode(VartekCmd::SetCells);
    ASSERT_EQ(theirs.size(), 1u);
    EXPECT_EQ(ParseSetCells(theirs[0]).first, 2);
}

// Each test's name gets the style name as a suffix.
INSTANTIATE_TEST_SUITE_P(Styles, Batching, ::testing::Values(Style::Early, Style::Late),
                         [](const auto& info) { return StyleName(info.param); });

}  // namespace
}  // namespace autotest
