/*
 * Writes the configuration image into a controller as a queued batch of set requests, then counts
 * every reply against an expected total. A link that comes online in Connecting queues a version
 * request. Its answer or its refusal fixes the zone count and the network format, and then
 * StartTransfer builds the batch, either in full or from change marks only. Each echo handler
 * compares its reply with the image through Echo, which keeps differences and calls CountReply.
 * When the count reaches FExpected, CheckComplete moves on to reading cells back in Verifying or
 * to EndTransfer, which may queue a restart; TryResult reports only after the delay and after that
 * restart has left.
 */
#include "Uvartekuploadop.h"

#include "Uctlvocab.h"
#include "Ucompare.h"
#include "Ucp1251.h"
#include "Vartekrequest.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace {
// Zone count of a controller that did not answer the version request. Since it equals
// ZonesPerRequest, BuildFull sends exactly one zone request for it.
constexpr int BasicZones = 16;
// Zones packed into one SetTimeZone payload. BuildFull adds this many to FExpected for each
// request, one echo per zone.
constexpr int ZonesPerRequest = 16;
}  // namespace

// The result timer is single-shot with a 500 ms default, which SetResultDelay may replace. Its
// timeout only marks the delay as elapsed, so the result still waits for a pending restart.
// Handlers are installed once here, before Begin can run.
TVartekUploadOp::TVartekUploadOp(const TVartekRec& rec, const TLinkSettings& link, QObject* parent)
    : TVartekOperation(rec, link, parent), FImage(std::make_unique<TVrkConfig>())
{
    FResultTimer.setSingleShot(true);
    FResultTimer.setInterval(500);
    connect(&FResultTimer, &QTimer::timeout, this, [this] {
        FDelayElapsed = true;
        TryResult();
    });
    InstallHandlers();
}

TVartekUploadOp::~TVartekUploadOp()
{
    // Stopping the timer here means no timeout is pending while the members are destroyed.
    FResultTimer.stop();
}

void TVartekUploadOp::Begin()
{
    // Only the state is set here. The first request is queued by OnComm when the link reports it
    // is online.
    SetStatus(TextConnecting());
    SetState(Connecting);
}

void TVartekUploadOp::InstallHandlers()
{
    TVartekEvents& ev = Conn().Events;
    // Offline: when the result is awaited, the restart request is given up so that TryResult can
    // report; otherwise only the status changes. Online matters only in Connecting, where it moves
    // to Version and queues the version request, so a repeated online report starts nothing twice.
    ev.OnComm = [this](TVartekPoller*, int, int online) {
        if (online == 0) {
            // A restart request dropped with the link will never leave.
            if (FAwaitResult) {
                FRestartPending = false;
                // Clearing FRestartPending changes what BulkState returns, hence the UpdateBulk
                // call.
                UpdateBulk();
                TryResult();
            }
            if (State() != Idle)
                SetStatus(TextNoLink());
            return;
        }
        if (State() != Connecting)
            return;
        SetState(Version);
        auto r = Conn().NewRequest();
        r->GetVersion();
        Queue(std::move(r));
    };
    ev.OnVersion = [this](TVartekPoller*, int, long version) {
        if (State() != Version)
            return;
        FExtended = true;
        // Any version answer marks the controller extended. The newer network payload, which
        // carries a gateway (see AddNet), is chosen when the low byte is at least 15 and the next
        // byte is at least 8. For example, 0x080F gives bytes 15 and 8, so FNewNet is true, while
        // 0x070F gives false.
        FNewNet = (version & 0xFF) >= 15 && ((version >> 8) & 0xFF) >= 8;
        StartTransfer();
    };
    ev.OnError = [this](TVartekPoller*, int, int error, TVartekRequest* request) {
        if (State() == Idle)
            return;
        // A refused version request in Version means the transfer goes ahead with basic zones and
        // the old network format. Any other error while not Idle ends the operation as refused.
        if (State() == Version && request && request->GetCode() == VartekCmd::GetVersion) {
            FExtended = false;
            FNewNet = false;
            StartTransfer();
            return;
        }
        Finish(TOpResult::Refused(error, VartekErrorText(error)));
    };
    ev.OnOk = [this](TVartekPoller*, int, TVartekRequest*) {
        // A plain acknowledgement carries nothing to compare and counts as one reply only during
        // Transferring.
        if (State() == Transferring)
            CountReply();
    };
    ev.OnCfg = [this](TVartekPoller*, int, TVartekCfgData d) {
        if (State() != Transferring)
            return;
        // The lambda builds the texts of both records, and Echo calls it only for a difference it
        // keeps.
        Echo(SameCfg(FImage->Cfg, d), "parameters", 0,
             [&] { return TTexts{VrkRecordText(FImage->Cfg), VrkRecordText(VrkCfg(d))}; });
    };
    // An echo naming a slot outside its section confirms nothing written:
    // it counts as a difference.
    ev.OnRdrCfg = [this](TVartekPoller*, int, TVartekRdrCfgData d) {
        if (State() != Transferring)
            return;
        const bool in = d.RdrNum >= 0 && d.RdrNum < VRK_READERS;
        Echo(in && SameReader(FImage->Readers[d.RdrNum], d), "readers", d.RdrNum, [&] {
            return TTexts{in ? VrkRecordText(FImage->Readers[d.RdrNum]) : QString(), VrkRecordText(VrkReader(d))};
        });
    };
    ev.OnHoliday = [this](TVartekPoller*, int, TVartekHolidayData d) {
        if (State() != Transferring)
            return;
        // An index at or past VRK_HOLIDAYS counts as a difference, with an empty text for what was
        // sent.
        const bool in = d.HNum < VRK_HOLIDAYS;
        Echo(in && SameHoliday(FImage->Holidays[d.HNum], d), "holidays", d.HNum, [&] {
            return TTexts{in ? VrkRecordText(FImage->Holidays[d.HNum]) : QString(), VrkRecordText(VrkHoliday(d))};
        });
    };
    ev.OnTimeZone = [this](TVartekPoller*, int, TVartekTzData d) {
        if (State() != Transferring)
            return;
        const bool in = d.TzNum >= 0 && d.TzNum < VRK_TIMEZONES;
        Echo(in && SameTimeZone(FImage->TimeZones[d.TzNum], d), "timezones", d.TzNum, [&] {
            return TTexts{in ? VrkRecordText(FImage->TimeZones[d.TzNum]) : QString(), VrkRecordText(VrkTimeZone(d))};
        });
    };
    ev.OnLink = [this](TVartekPoller*, int, TVartekLinkData d) {
        if (State() != Transferring)
            return;
        const bool in = d.LinkNum >= 0 && d.LinkNum < VRK_LINKS;
        Echo(in && SameLink(FImage->Links[d.LinkNum], d), "links", d.LinkNum, [&] {
            return TTexts{in ? VrkRecordText(FImage->Links[d.LinkNum]) : QString(), VrkRecordText(VrkLink(d))};
        });
    };
    ev.OnAuth = [this](TVartekPoller*, int, TVartekAuthData d) {
        if (State() != Transferring)
            return;
        const bool in = d.AuthNum >= 0 && d.AuthNum < VRK_AUTHS;
        Echo(in && SameAuth(FImage->Auths[d.AuthNum], d), "auth", d.AuthNum, [&] {
            return TTexts{in ? VrkRecordText(FImage->Auths[d.AuthNum]) : QString(), VrkRecordText(VrkAuth(d))};
        });
    };
    ev.OnIPList = [this](TVartekPoller*, int, TVartekIpList d) {
        if (State() == Transferring)
            Echo(SameIpList(FImage->IpList, d), "iplist", 0,
                 [&] { return TTexts{VrkRecordText(FImage->IpList), VrkRecordText(VrkIpList(d))}; });
    };
    ev.OnNetCfg = [this](TVartekPoller*, int, TVartekNetData d) {
        if (State() == Transferring)
            Echo(SameNet(FImage->Net, d, FNewNet), "network", 0,
                 [&] { return TTexts{VrkRecordText(FImage->Net), VrkRecordText(VrkNet(d))}; });
    };
    ev.OnCell = [this](TVartekPoller*, int, int cell, TVartekCellData d) {
        // Read-back replies count only in Verifying. A cell number outside 1..VRK_MAX_CELLS is
        // dropped without being counted. Cells are numbered from 1, while the image is indexed
        // from 0.
        if (State() != Verifying || cell < 1 || cell > VRK_MAX_CELLS)
            return;
        if (FFull)
            FMoreCells = true;
        Echo(SameCell(FImage->Cells[cell - 1], d), "cells", cell,
             [&] { return TTexts{VrkRecordText(FImage->Cells[cell - 1]), VrkRecordText(VrkCell(cell, d))}; });
    };
}

void TVartekUploadOp::PollAnswered()
{
    // Runs only in a full verification after at least one cell reply, and stops once FCounted
    // reaches FExpected. It queues one GetCells starting after the last counted cell; for example,
    // with 120 counted it asks from cell 121. Clearing FMoreCells lets only one request follow
    // each group of replies.
    if (State() != Verifying || !FMoreCells || FCounted >= FExpected)
        return;
    FMoreCells = false;
    auto r = Conn().NewRequest();
    r->GetCells(FCounted + 1, 0);
    Queue(std::move(r));
}

QString TVartekUploadOp::SilenceText() const
{
    // With no answer at all, only the no-link text is shown. After answers, it adds how far the
    // count got, as checked in Verifying or confirmed otherwise, for example 40 of 120.
    if (!Answered())
        return TextNoLink();
    const QString what = State() == Verifying ? tr("проверено") : tr("подтверждено");
    return TextNoLink() + tr(" Загрузка не завершена: %1 %2 из %3.").arg(what).arg(FCounted).arg(FExpected);
}

void TVartekUploadOp::StartTransfer()
{
    // Resets the counters of a previous run, including the marked cells that BuildPartial fills.
    // The batch is queued only after building has succeeded, so a throw leaves nothing queued.
    SetState(Transferring);
    FErrors = 0;
    FDifferences.clear();
    FExpected = 0;
    FMarkedCells.clear();
    TBatch batch;
    try {
        if (FFull)
            BuildFull(batch);
        else
            BuildPartial(batch);
    } catch (const std::exception& e) {
        // A text that is no address (network settings, IP list): nothing
        // has been queued yet.
        Finish(TOpResult::Failure(TOpResult::LocalError,
                                  tr("Ошибка в передаваемой конфигурации: %1").arg(QString::fromUtf8(e.what()))));
        return;
    }
    if (batch.empty()) {
        // Only what was left out carries marks: its marks must stay.
        FNothing = true;
        // The operation ends as a cancel, so EndTransfer and TryResult are not reached.
        Finish(TOpResult::Cancel(TextNothing()));
        return;
    }
    for (auto& r : batch)
        Queue(std::move(r));
    // Progress starts from zero, and CountReply raises it as replies arrive.
    FCounted = 0;
    SetProgress(0);
    EnableProgress(true);
    SetStatus(TextTransferring());
}

void TVartekUploadOp::Push(TBatch& batch, int code, int first)
{
    // Wraps the accumulated FData into one request of the given command and clears FData for the
    // next payload. The first parameter is used only by SetCells, as the first cell number. An
    // unknown code returns before the clear, so its payload stays in FData.
    auto r = Conn().NewRequest();
    switch (code) {
    case VartekCmd::SetCfg: r->SetCfg(&FData); break;
    case VartekCmd::SetRdrCfg: r->SetRdrCfg(&FData); break;
    case VartekCmd::SetHolidays: r->SetHolidays(&FData); break;
    case VartekCmd::SetTimeZone: r->SetTimeZone(&FData); break;
    case VartekCmd::SetLink: r->SetLink(&FData); break;
    case VartekCmd::SetCells: r->SetCells(first, &FData); break;
    case VartekCmd::SetAuth: r->SetAuth(&FData); break;
    case VartekCmd::SetIPList: r->SetIPList(&FData); break;
    case VartekCmd::SetNetCfg: r->SetNetCfg(&FData); break;
    default: return;
    }
    batch.push_back(std::move(r));
    FData.Clear();
}

void TVartekUploadOp::AddCell(int slot)
{
    // Callers check the result: a full payload is sent first.
    const TVrkCellRec& c = FImage->Cells[slot];
    // A cell that fails on a freshly cleared payload could never be sent. The throw is reported by
    // StartTransfer as an error in the configuration.
    if (!FData.AddDbCell(c.Flags, c.CardNum, c.Activate, c.Deactivate, c.Pin, c.Tzr[0], c.Tzr[1], c.Tzr[2], c.Tzr[3],
                         c.UseLimit))
        throw std::logic_error("cell does not fit an empty payload");
}

void TVartekUploadOp::AddZone(int slot)
{
    int values[24];
    // VrkZoneBytes fills 24 values per zone for AddTimeZone.
    VrkZoneBytes(FImage->TimeZones[slot], values);
    FData.AddTimeZone(slot, values);
}

void TVartekUploadOp::AddReader(int slot)
{
    const TVrkRdrRec& r = FImage->Readers[slot];
    FData.AddReader(slot, r.Type, r.Program, r.Flags, r.HoldTimeout, r.LockTime, r.LockDelay, r.EntryArea, r.ExitArea);
}

void TVartekUploadOp::AddHoliday(int slot)
{
    const TVrkHolidayRec& h = FImage->Holidays[slot];
    FData.AddHoliday(slot, h.Flags, h.Date);
}

void TVartekUploadOp::AddLink(int slot)
{
    const TVrkLinkRec& l = FImage->Links[slot];
    FData.AddLink(slot, l.EvCode, l.EvSource, l.Action, l.Device, l.Data, l.Filter);
}

void TVartekUploadOp::AddAuth(int slot)
{
    const TVrkAuthRec& a = FImage->Auths[slot];
    // The code text is converted by QStringToCp1251Std before it goes into the payload.
    FData.AddAuth(slot, a.Level, QStringToCp1251Std(a.Code));
}

void TVartekUploadOp::AddNet()
{
    const TVrkNetRec& n = FImage->Net;
    // The newer format adds the gateway; the older one sends the same fields without it.
    if (FNewNet)
        FData.AddNet(n.IpAddr.toStdString(), n.SubnetMask.toStdString(), n.UdpPort, n.SerialAddr, n.NetFlags,
                     n.Gateway.toStdString());
    else
        FData.AddNet(n.IpAddr.toStdString(), n.SubnetMask.toStdString(), n.UdpPort, n.SerialAddr, n.NetFlags);
}

void TVartekUploadOp::AddIpList()
{
    for (const QString& ip : FImage->IpList.Addr)
        FData.AddIPList(ip.toStdString());
}

void TVartekUploadOp::BuildFull(TBatch& batch)
{
    const TVrkConfig& img = *FImage;
    // A full upload ignores change marks, and it always asks for a restart and for cell
    // verification. FExpected grows by the echoes each request brings back: one per record for
    // readers, holidays, zones, links and auths, and one each for the settings, the IP list, the
    // network and each cell request.
    FRestart = true;
    FVerify = true;
    FData.Clear();
    const TVrkCfgRec& c = img.Cfg;
    FData.AddConfig(c.Facility, c.PinDigits, c.DuressOffset, c.ReaderPresence, c.InputsButtons, c.InputTypes,
                    c.BroadcastCount, c.FacilityFirstBit, c.FacilityBitCount, c.CardFirstBit, c.CardBitCount,
                    c.TotalCards, c.TotalEvents);
    Push(batch, VartekCmd::SetCfg);
    FExpected += 1;
    for (int i = 0; i < VRK_READERS; ++i)
        AddReader(i);
    Push(batch, VartekCmd::SetRdrCfg);
    FExpected += VRK_READERS;
    for (int i = 0; i < VRK_HOLIDAYS; ++i)
        AddHoliday(i);
    Push(batch, VartekCmd::SetHolidays);
    FExpected += VRK_HOLIDAYS;
    // With an extended controller, VRK_TIMEZONES zones go out in requests of 16. The basic kind
    // gets a single request of 16.
    int zones = FExtended ? VRK_TIMEZONES : BasicZones;
    for (int first = 0; first < zones; first += ZonesPerRequest) {
        for (int i = first; i < first + ZonesPerRequest; ++i)
            AddZone(i);
        Push(batch, VartekCmd::SetTimeZone);
        FExpected += ZonesPerRequest;
    }
    for (int i = 0; i < VRK_LINKS; ++i)
        AddLink(i);
    Push(batch, VartekCmd::SetLink);
    FExpected += VRK_LINKS;
    // Cells are packed greedily. When a cell does not fit, the full payload is pushed starting at
    // first, and that cell opens a new payload numbered i + 1. For example, if 50 cells fit, cells
    // 1..50 go as one request, and cell 51 starts the next with first = 51.
    int count = std::clamp(img.CellCount, 0, VRK_MAX_CELLS);
    int first = 1;
    for (int i = 0; i < count; ++i) {
        const TVrkCellRec& cell = img.Cells[i];
        if (!FData.AddDbCell(cell.Flags, cell.CardNum, cell.Activate, cell.Deactivate, cell.Pin, cell.Tzr[0],
                             cell.Tzr[1], cell.Tzr[2], cell.Tzr[3], cell.UseLimit)) {
            Push(batch, VartekCmd::SetCells, first);
            FExpected += 1;
            first = i + 1;
            AddCell(i);
        }
    }
    // Pushes the last, partly filled payload; nothing is pushed when the clamped cell count is 0.
    if (FData.GetLength() > 0) {
        Push(batch, VartekCmd::SetCells, first);
        FExpected += 1;
    }
    // Auths, the IP list and the network are written only when FWithoutNet is off.
    if (!FWithoutNet) {
        for (int i = 0; i < VRK_AUTHS; ++i)
            AddAuth(i);
        Push(batch, VartekCmd::SetAuth);
        FExpected += VRK_AUTHS;
        AddIpList();
        Push(batch, VartekCmd::SetIPList);
        FExpected += 1;
        AddNet();
        Push(batch, VartekCmd::SetNetCfg);
        FExpected += 1;
    }
}

void TVartekUploadOp::BuildPartial(TBatch& batch)
{
    const TVrkConfig& img = *FImage;
    // Only marked records are sent. A restart is wanted only when auths, the IP list or the
    // network are written, and verification only when some cell is written.
    FRestart = false;
    FVerify = false;
    FData.Clear();
    if (img.Cfg.Changed) {
        const TVrkCfgRec& c = img.Cfg;
        FData.AddConfig(c.Facility, c.PinDigits, c.DuressOffset, c.ReaderPresence, c.InputsButtons, c.InputTypes,
                        c.BroadcastCount, c.FacilityFirstBit, c.FacilityBitCount, c.CardFirstBit, c.CardBitCount,
                        c.TotalCards, c.TotalEvents);
        Push(batch, VartekCmd::SetCfg);
        FExpected += 1;
    }
    for (int pair = 0; pair < VRK_READERS; pair += 2) {
        // Readers go in pairs: a mark on either reader sends both and expects two echoes. For
        // example, marking only reader 3 sends readers 2 and 3.
        if (!img.Readers[pair].Changed && !img.Readers[pair + 1].Changed)
            continue;
        AddReader(pair);
        AddReader(pair + 1);
        Push(batch, VartekCmd::SetRdrCfg);
        FExpected += 2;
    }
    int holidays = 0;
    // All marked holidays share one request, which expects one echo per holiday.
    for (int i = 0; i < VRK_HOLIDAYS; ++i)
        if (img.Holidays[i].Changed)
            AddHoliday(i), ++holidays;
    if (holidays > 0) {
        Push(batch, VartekCmd::SetHolidays);
        FExpected += holidays;
    }
    // The older kind has zones 0..15 only; an empty zone request would be
    // refused as bad data, so none is sent when none of them is marked.
    int zones = FExtended ? VRK_TIMEZONES : BasicZones;
    int inPayload = 0;
    for (int i = 0; i < zones; ++i) {
        if (!img.TimeZones[i].Changed)
            continue;
        // The payload is pushed when a seventeenth marked zone arrives, so each request carries at
        // most ZonesPerRequest zones. FExpected grows by one per zone, not per request.
        if (inPayload == ZonesPerRequest) {
            Push(batch, VartekCmd::SetTimeZone);
            inPayload = 0;
        }
        AddZone(i);
        ++inPayload;
        ++FExpected;
    }
    if (inPayload > 0)
        Push(batch, VartekCmd::SetTimeZone);
    int links = 0;
    for (int i = 0; i < VRK_LINKS; ++i)
        if (img.Links[i].Changed)
            AddLink(i), ++links;
    if (links > 0) {
        Push(batch, VartekCmd::SetLink);
        FExpected += links;
    }
    // Runs of consecutive marked cells, each as one request while it fits.
    int count = std::clamp(img.CellCount, 0, VRK_MAX_CELLS);
    int runFirst = 0, runLength = 0;
    for (int i = 0; i < count; ++i) {
        if (!img.Cells[i].Changed)
            continue;
        // Every marked cell number, counted from 1, is kept for the read-back in StartVerify.
        FMarkedCells.push_back(i + 1);
        const TVrkCellRec& cell = img.Cells[i];
        // A marked cell extends the run only when it directly follows the run and still fits the
        // payload. Otherwise the run so far is pushed, and this cell starts a new one. For
        // example, marks on cells 5, 6 and 9 give one request from 5 with two cells and one
        // request from 9.
        if (runLength > 0 && i + 1 == runFirst + runLength &&
            FData.AddDbCell(cell.Flags, cell.CardNum, cell.Activate, cell.Deactivate, cell.Pin, cell.Tzr[0],
                            cell.Tzr[1], cell.Tzr[2], cell.Tzr[3], cell.UseLimit)) {
            ++runLength;
            continue;
        }
        if (runLength > 0) {
            Push(batch, VartekCmd::SetCells, runFirst);
            FExpected += 1;
        }
        runFirst = i + 1;
        runLength = 1;
        AddCell(i);
    }
    if (runLength > 0) {
        Push(batch, VartekCmd::SetCells, runFirst);
        FExpected += 1;
        // FVerify is set only here, so it holds exactly when at least one cell request was pushed.
        FVerify = true;
    }
    if (!FWithoutNet) {
        int auths = 0;
        for (int i = 0; i < VRK_AUTHS; ++i)
            if (img.Auths[i].Changed)
                AddAuth(i), ++auths;
        if (auths > 0) {
            Push(batch, VartekCmd::SetAuth);
            FExpected += auths;
            FRestart = true;
        }
        if (img.IpList.Changed) {
            AddIpList();
            Push(batch, VartekCmd::SetIPList);
            FExpected += 1;
            FRestart = true;
        }
        if (img.Net.Changed) {
            AddNet();
            Push(batch, VartekCmd::SetNetCfg);
            FExpected += 1;
            FRestart = true;
        }
    }
}

void TVartekUploadOp::Echo(bool same, const char* section, int index, const std::function<TTexts()>& texts)
{
    // Every difference counts in FErrors, but only the first TOpResult::KeptDifferences are
    // described, and the texts lambda runs only for those. The reply is counted whether or not it
    // matches.
    if (!same) {
        ++FErrors;
        if (FDifferences.size() < size_t(TOpResult::KeptDifferences)) {
            const TTexts t = texts();
            FDifferences.push_back({QString::fromLatin1(section), index, t.first, t.second});
        }
    }
    CountReply();
}

void TVartekUploadOp::CountReply()
{
    ++FCounted;
    // Progress is the percentage of expected replies; for example, 30 of 120 gives 25. When
    // FExpected is 0, the progress is left as it is.
    if (FExpected > 0)
        SetProgress(FCounted * 100 / FExpected);
    CheckComplete();
}

void TVartekUploadOp::CheckComplete()
{
    // Runs after every counted reply, and straight from StartVerify when nothing is to be read
    // back. Reaching the count in Transferring starts verification when FVerify holds; otherwise,
    // and also in Verifying, it ends the transfer. Once Idle, a reached count does nothing.
    if (FCounted < FExpected || State() == Idle)
        return;
    if (State() == Transferring && FVerify)
        StartVerify();
    else
        EndTransfer();
}

void TVartekUploadOp::StartVerify()
{
    // Counting restarts for the read-back replies. A full upload expects one reply per image cell,
    // asks from cell 1 and relies on PollAnswered for the rest; a zero cell count completes at
    // once.
    SetState(Verifying);
    SetStatus(TextVerifying());
    FCounted = 0;
    FMoreCells = false;
    SetProgress(0);
    if (FFull) {
        FExpected = std::clamp(FImage->CellCount, 0, VRK_MAX_CELLS);
        if (FExpected == 0) {
            CheckComplete();
            return;
        }
        auto r = Conn().NewRequest();
        r->GetCells(1, 0);
        Queue(std::move(r));
        return;
    }
    // A partial upload expects one reply per marked cell and groups consecutive numbers into
    // requests of at most VerifyRun cells. For example, marks 5, 6, 7 and 20 give GetCells(5, 3)
    // and GetCells(20, 1).
    FExpected = static_cast<int>(FMarkedCells.size());
    size_t i = 0;
    while (i < FMarkedCells.size()) {
        int first = FMarkedCells[i];
        int length = 1;
        while (i + length < FMarkedCells.size() && length < VerifyRun && FMarkedCells[i + length] == first + length)
            ++length;
        auto r = Conn().NewRequest();
        r->GetCells(first, length);
        Queue(std::move(r));
        i += length;
    }
}

void TVartekUploadOp::EndTransfer()
{
    FRestartPending = false;
    // The restart is queued only when it is both wanted and allowed. FRestartPending stays true
    // until RequestSent reports it sent, and it is false when Queue does not accept the request.
    if (FRestart && FRestartAllowed) {
        auto r = Conn().NewRequest();
        r->Restart(RestartKind);
        FRestartPending = Queue(std::move(r));
    }
    SetState(Idle);
    HideStatus();
    EnableProgress(false);
    // While FAwaitResult holds, LinkLossEnds and Recovers return false, so the link loss the
    // restart causes does not end the operation.
    FAwaitResult = true;
    // Without a timer the ticks are counted, not the time.
    FDelayElapsed = Conn().Link().Period <= 0;
    if (!FDelayElapsed)
        FResultTimer.start();
    TryResult();
}

void TVartekUploadOp::RequestSent(int code)
{
    // Called for each sent request; only the pending closing restart matters here.
    if (code == VartekCmd::Restart && FRestartPending) {
        FRestartPending = false;
        UpdateBulk();
        TryResult();
    }
}

void TVartekUploadOp::TryResult()
{
    // Reports only when the result is awaited, the delay has elapsed and no restart is waiting to
    // leave. It is called from the timer, RequestSent, link loss and EndTransfer, and clearing
    // FAwaitResult makes it report once. Any counted difference gives a mismatch with the error
    // count; otherwise the result is success.
    if (!FAwaitResult || !FDelayElapsed || FRestartPending)
        return;
    FAwaitResult = false;
    FResultTimer.stop();
    if (FErrors > 0)
        Finish(TOpResult::Mismatch(FErrors, FDifferences, TextErrors() + QString::number(FErrors)));
    else
        Finish(TOpResult::Success(TextSuccess()));
}
