/*
 * Reads a controller's whole configuration into FImage by moving through states driven by the
 * connection's event callbacks. Connecting waits for the link; Parameters asks for the
 * configuration; Version asks for the version, and a refusal of that request marks the older kind.
 * Reading then queues one request per section plus the first cell batch, and further batches
 * follow from PollAnswered. Each accepted reply fills its slot in the image, sets its received
 * flag and goes through Counted, which updates progress and checks completion. Any other error
 * reply finishes the operation as refused.
 */
#include "Uvartekdownloadop.h"

#include "Uctlvocab.h"
#include "Ucompare.h"
#include "Vartekrequest.h"

#include <algorithm>

namespace {
// Replies the expected count takes for the tables read whole: 32 holidays,
// 4 readers, 100 links, 4 authorization entries.
constexpr int FixedReplies = VRK_HOLIDAYS + VRK_READERS + VRK_LINKS + VRK_AUTHS;
constexpr int BasicZones = 16;
}  // namespace

TVartekDownloadOp::TVartekDownloadOp(const TVartekRec& rec, const TLinkSettings& link, QObject* parent)
    : TVartekOperation(rec, link, parent), FImage(std::make_unique<TVrkConfig>())
{
    // The handlers go in at construction, before Start opens the connection, so the first link
    // report already reaches OnComm.
    InstallHandlers();
}

TVartekDownloadOp::~TVartekDownloadOp() = default;

std::unique_ptr<TVrkConfig> TVartekDownloadOp::TakeImage()
{
    // The operation keeps a fresh empty image, so Image() stays valid after the hand-over.
    auto image = std::move(FImage);
    FImage = std::make_unique<TVrkConfig>();
    return image;
}

void TVartekDownloadOp::Begin()
{
    SetStatus(TextConnecting());
    SetState(Connecting);
}

void TVartekDownloadOp::InstallHandlers()
{
    TVartekEvents& ev = Conn().Events;
    // A lost link only changes the status and keeps the state, so reading resumes where it was;
    // only Connecting moves on, so a link that comes back mid-reading does not start over.
    ev.OnComm = [this](TVartekPoller*, int, int online) {
        if (State() == Idle)
            return;
        if (online == 0) {
            SetStatus(TextNoLink());
            return;
        }
        if (State() != Connecting)
            return;
        auto r = Conn().NewRequest();
        r->GetCfg();
        Queue(std::move(r));
        SetStatus(TextParameters());
        SetState(Parameters);
    };
    ev.OnCfg = [this](TVartekPoller*, int, TVartekCfgData data) {
        if (State() != Parameters)
            return;
        TVrkConfig& img = *FImage;
        // A repeated configuration reply outside Parameters is ignored above, so the cell count
        // cannot change during reading.
        img.Cfg = VrkCfg(data);
        // The image has room for 20000 cells; a larger count could never be reached.
        img.CellCount = std::min<int>(data.TotalCards, VRK_MAX_CELLS);
        // Zones the controller does not send are empty, not stale.
        for (int i = 0; i < VRK_TIMEZONES; ++i)
            img.TimeZones[i] = TVrkTzRec{i, {}, false};
        // The state changes before the request is queued, so a reply or refusal always finds
        // Version.
        SetState(Version);
        auto r = Conn().NewRequest();
        r->GetVersion();
        Queue(std::move(r));
    };
    ev.OnVersion = [this](TVartekPoller*, int, long) {
        if (State() == Version)
            StartReading(true);
    };
    ev.OnError = [this](TVartekPoller*, int, int error, TVartekRequest* request) {
        if (State() == Idle)
            return;
        // The older kind refuses the version request: 16 zones.
        if (State() == Version && request && request->GetCode() == VartekCmd::GetVersion) {
            StartReading(false);
            return;
        }
        Fail(error);
    };
    ev.OnHoliday = [this](TVartekPoller*, int, TVartekHolidayData d) {
        // A slot number outside the table is dropped without being counted, so the reply count
        // cannot exceed FExpected through it.
        if (State() != Reading || d.HNum >= VRK_HOLIDAYS)
            return;
        FImage->Holidays[d.HNum] = VrkHoliday(d);
        FGotHoliday[d.HNum] = true;
        Counted();
    };
    ev.OnTimeZone = [this](TVartekPoller*, int, TVartekTzData d) {
        if (State() != Reading || d.TzNum < 0 || d.TzNum >= VRK_TIMEZONES)
            return;
        FImage->TimeZones[d.TzNum] = VrkTimeZone(d);
        FGotZone[d.TzNum] = true;
        Counted();
    };
    ev.OnRdrCfg = [this](TVartekPoller*, int, TVartekRdrCfgData d) {
        if (State() != Reading || d.RdrNum < 0 || d.RdrNum >= VRK_READERS)
            return;
        FImage->Readers[d.RdrNum] = VrkReader(d);
        FGotReader[d.RdrNum] = true;
        Counted();
    };
    ev.OnLink = [this](TVartekPoller*, int, TVartekLinkData d) {
        if (State() != Reading || d.LinkNum < 0 || d.LinkNum >= VRK_LINKS)
            return;
        FImage->Links[d.LinkNum] = VrkLink(d);
        FGotLink[d.LinkNum] = true;
        Counted();
    };
    ev.OnNetCfg = [this](TVartekPoller*, int, TVartekNetData d) {
        if (State() != Reading)
            return;
        FImage->Net = VrkNet(d);
        FGotNet = true;
        Counted();
    };
    ev.OnAuth = [this](TVartekPoller*, int, TVartekAuthData d) {
        if (State() != Reading || d.AuthNum < 0 || d.AuthNum >= VRK_AUTHS)
            return;
        FImage->Auths[d.AuthNum] = VrkAuth(d);
        FGotAuth[d.AuthNum] = true;
        Counted();
    };
    ev.OnIPList = [this](TVartekPoller*, int, TVartekIpList d) {
        if (State() != Reading)
            return;
        FImage->IpList = VrkIpList(d);
        FGotIpList = true;
        Counted();
    };
    ev.OnCell = [this](TVartekPoller*, int, int cell, TVartekCellData d) {
        if (State() != Reading || cell < 1 || cell > VRK_MAX_CELLS)
            return;
        // Cell numbers start at 1 and the image stores them from index 0.
        FImage->Cells[cell - 1] = VrkCell(cell, d);
        ++FCellsReceived;
        Counted();
        // Counted may already have finished the operation, so the state is checked again before
        // another batch is asked for.
        if (State() == Reading && FCellsReceived < FImage->CellCount)
            FMoreCells = true;
    };
}

void TVartekDownloadOp::PollAnswered()
{
    // One batch after each answered poll; an access request waiting for a
    // decision answers it as well as the state.
    if (State() != Reading || !FMoreCells)
        return;
    // Cleared before queuing, so each answered poll adds at most one batch.
    FMoreCells = false;
    auto r = Conn().NewRequest();
    // The next batch starts after the number received so far: with 120 cells received, it starts
    // at cell 121.
    r->GetCells(FCellsReceived + 1, 0);
    Queue(std::move(r));
}

QString TVartekDownloadOp::SilenceText() const
{
    if (!Answered())
        return TextNoLink();
    // Answered() means the link was up at some point, so a partly received image is reported as
    // such.
    return TextNoLink() + tr(" Конфигурация получена не полностью.");
}

void TVartekDownloadOp::StartReading(bool extended)
{
    FExtended = extended;
    FCounted = 0;
    // The expected count covers every cell, the fixed tables and the zones for this kind: 500
    // cells on the older kind give 500 + 140 + 16 = 656.
    FExpected = FImage->CellCount + FixedReplies + (extended ? VRK_TIMEZONES : BasicZones);
    SetState(Reading);
    auto queue = [this](auto build) {
        auto r = Conn().NewRequest();
        build(*r);
        Queue(std::move(r));
    };
    // The helper builds and queues one new request per section.
    queue([](TVartekRequest& r) { r.GetHolidays(255); });
    queue([](TVartekRequest& r) { r.GetTimeZone(255); });
    if (extended)
        for (int selector : {254, 253, 252})
            queue([selector](TVartekRequest& r) { r.GetTimeZone(selector); });
    queue([](TVartekRequest& r) { r.GetRdrCfg(255); });
    queue([](TVartekRequest& r) { r.GetLink(255); });
    queue([](TVartekRequest& r) { r.GetNetCfg(); });
    queue([](TVartekRequest& r) { r.GetAuth(255); });
    queue([](TVartekRequest& r) { r.GetIPList(); });
    // A controller without cells is refused a cell request (no cell 1).
    if (FImage->CellCount > 0)
        queue([](TVartekRequest& r) { r.GetCells(1, 0); });
    SetStatus(TextReading());
    SetProgress(0);
    EnableProgress(true);
    FCellsReceived = 0;
    FMoreCells = false;
}

void TVartekDownloadOp::Counted()
{
    ++FCounted;
    // This guard prevents a division by zero; with 656 expected, 328 counted replies show 50%.
    if (FExpected > 0)
        SetProgress(FCounted * 100 / FExpected);
    CheckComplete();
}

bool TVartekDownloadOp::SectionsArrived() const
{
    auto all = [](const auto& got, int n) {
        return std::all_of(got.begin(), got.begin() + n, [](bool b) { return b; });
    };
    // The older kind is checked only over its first 16 zone slots; the rest stay empty.
    return all(FGotHoliday, VRK_HOLIDAYS) && all(FGotZone, FExtended ? VRK_TIMEZONES : BasicZones) &&
           all(FGotLink, VRK_LINKS) && all(FGotReader, VRK_READERS) && all(FGotAuth, VRK_AUTHS) && FGotNet &&
           FGotIpList;
}

void TVartekDownloadOp::CheckComplete()
{
    // Every cell and every other section: an image with a section missing
    // would replace the operator's configuration with zeros.
    if (State() == Reading && FCellsReceived >= FImage->CellCount && SectionsArrived())
        Finish(TOpResult::Success());
}

void TVartekDownloadOp::Fail(int error)
{
    // Error codes reach the result together with their text.
    Finish(TOpResult::Refused(error, VartekErrorText(error)));
}
