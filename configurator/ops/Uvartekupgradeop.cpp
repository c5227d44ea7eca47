/*
 * Drives the upgrade as a chain of states. The first online report moves Connecting to Connected.
 * BeginTransfer queues every write block and enters Loading; once every write is acknowledged, all
 * blocks are queued for reading back and Verifying begins. OnMem compares each block read back,
 * and after the last one queues a restart and enters Restarting. There, silence or an unanswered
 * restart marks the restart as taken, and the next version reply, or an error to the version
 * request, confirms success. A timer tick past ComeBackMs ends the operation as failed, and any
 * other controller error ends it as refused.
 */
#include "Uvartekupgradeop.h"

#include "Uctlvocab.h"
#include "Varteklistitem.h"
#include "Vartekrequest.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstring>

QString TVartekUpgradeOp::StateText(int state)
{
    switch (state) {
    case Connecting: return tr("Подключаемся...");
    case Connected: return tr("Установлена связь с контроллером");
    case Loading: return tr("Загрузка прошивки...");
    case Verifying: return tr("Верификация...");
    case Restarting: return tr("Рестарт...");
    default: return QString();
    }
}

TVartekUpgradeOp::TVartekUpgradeOp(const TVartekRec& rec, const TLinkSettings& link, QObject* parent)
    : TVartekOperation(rec, link, parent)
{
    TVartekEvents& ev = Conn().Events;
    ev.OnComm = [this](TVartekPoller*, int, int online) {
        if (online == 1) {
            if (CurrentState() == Connecting)
                Enter(Connected);
            else if (CurrentState() == Restarting && FRestartTaken)
                AskVersion();  // back after the link had fallen; the queue went with it
            return;
        }
        // Silence is expected while restarting, so the status line is left alone.
        if (CurrentState() == Restarting) {
            // Silent after the restart request: the controller took it. The
            // upgrade is confirmed only once it answers again.
            FRestartTaken = true;
            return;
        }
        // The status stays hidden only in Idle.
        SetStatus(QCoreApplication::translate("Uvartekupgradeop", "Нет связи с контроллером"), CurrentState() != Idle);
    };
    ev.OnUnanswered = [this](TVartekPoller*, int, TVartekRequest* request) {
        // Only an unanswered Restart request counts as the restart being taken; other unanswered
        // requests are ignored.
        if (CurrentState() != Restarting || !request || request->GetCode() != VartekCmd::Restart)
            return;
        FRestartTaken = true;
        AskVersion();
    };
    ev.OnVersion = [this](TVartekPoller*, int, long version) {
        if (CurrentState() == Restarting && FRestartTaken)
            Confirmed(version);
    };
    ev.OnOk = [this](TVartekPoller*, int, TVartekRequest*) {
        if (CurrentState() != Loading)
            return;
        ++FDone;
        // Integer percent: with 8 blocks, the 3rd acknowledgement gives 3 × 100 / 8 = 37.
        SetProgress(FDone * 100 / FBlocks);
        if (FDone < FBlocks)
            return;
        // The counter is reused for the read-back, and every read request is queued at once.
        FDone = 0;
        for (int i = 0; i < FBlocks; ++i) {
            auto request = NewRequest();
            if (!request)
                return;
            // Block i lies at BaseAddress + 128·i, so block 2 is at 0xC0020100.
            request->GetMem(static_cast<int>(BaseAddress + uint32_t(BlockSize * i)), BlockSize);
            Queue(std::move(request));
        }
        SetProgress(0);
        Enter(Verifying);
    };
    ev.OnMem = [this](TVartekPoller*, int, long address, const uint8_t* data, int size) { OnMem(address, data, size); };
    ev.OnError = [this](TVartekPoller*, int, int error, TVartekRequest* request) {
        // An old controller refuses the version command: it has answered.
        if (CurrentState() == Restarting && FRestartTaken && request && request->GetCode() == VartekCmd::GetVersion) {
            Confirmed(-1);
            return;
        }
        Finish(TOpResult::Refused(error, VartekErrorText(error)));
    };
    connect(&Conn(), &TVartekConnection::Ticked, this, [this](bool timerTick) {
        // Only timer ticks are counted, and Ending keeps an already decided end from being
        // finished a second time.
        if (!timerTick || CurrentState() != Restarting || Ending())
            return;
        if (Conn().TickCount() - FRestartTick < TicksFor(ComeBackMs))
            return;
        // A controller that took the restart but never answered again is reported as a lost link.
        // One that never went silent is reported as not restarted.
        if (FRestartTaken)
            Finish(TOpResult::Failure(TOpResult::LinkLost, TextNotBack()));
        else
            Finish(TOpResult::Failure(TOpResult::ControllerError, TextNotRestarted()));
    });
}

void TVartekUpgradeOp::AskVersion()
{
    auto request = NewRequest();
    if (request && request->GetVersion())
        Queue(std::move(request));
}

void TVartekUpgradeOp::Confirmed(long version)
{
    QString text = TextSuccess();
    if (version >= 0)
        text +=
            tr("\nВерсия прошивки: 0x") + QString::number(version, 16).rightJustified(4, QLatin1Char('0')).toUpper();
    Finish(TOpResult::Success(text));
}

void TVartekUpgradeOp::Begin()
{
    Enter(Connecting);
}

bool TVartekUpgradeOp::LoadImage(const QString& path)
{
    // A refused file leaves no image of an earlier one behind to be written.
    FImage.clear();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        Notify(tr("Указанный файл не существует!"));
        return false;
    }
    QFile file(path);
    QByteArray image;
    bool ok = file.open(QIODevice::ReadOnly);
    // The size is read only from an opened file; a length of 0 fails the check below as an empty
    // file.
    qint64 length = ok ? file.size() : 0;
    ok = ok && length > 0;
    if (ok && length > ImageAreaSize) {
        Notify(TextTooLarge());
        return false;
    }
    if (ok) {
        // The length is rounded up to whole blocks and the tail is zero-filled: 300 bytes become
        // (300 + 127) / 128 × 128 = 384, of which the last 84 are zero.
        qint64 padded = (length + BlockSize - 1) / BlockSize * BlockSize;
        image = QByteArray(static_cast<qsizetype>(padded), '\0');
        // A short read counts as unreadable, and FImage keeps the empty value set above.
        ok = file.read(image.data(), length) == length;
    }
    if (!ok) {
        Notify(tr("Не могу прочитать файл прошивки!"));
        return false;
    }
    FImage = image;
    return true;
}

bool TVartekUpgradeOp::BeginTransfer()
{
    TVartekListItem* item = Conn().Item();
    // The transfer starts only from Connected with a loaded image that fits the area.
    if (CurrentState() != Connected || !item || FImage.isEmpty() || FImage.size() > ImageAreaSize)
        return false;
    // The item's automatic polling is off for the transfer and is switched back on once every
    // block has verified.
    item->AutoPoll = false;
    FDone = 0;
    // The division is exact, because LoadImage padded the image to whole blocks.
    FBlocks = static_cast<int>(FImage.size() / BlockSize);
    for (int i = 0; i < FBlocks; ++i) {
        auto request = NewRequest();
        request->SetMem(static_cast<int>(BaseAddress + uint32_t(BlockSize * i)), BlockSize,
                        reinterpret_cast<const uint8_t*>(FImage.constData()) + BlockSize * i);
        Queue(std::move(request));
    }
    SetProgress(0);
    EnableProgress(true);
    Enter(Loading);
    return true;
}

void TVartekUpgradeOp::OnMem(long address, const uint8_t* data, int size)
{
    if (CurrentState() != Verifying)
        return;
    ++FDone;
    SetProgress(FDone * 100 / FBlocks);
    // A reply whose block lies outside the image is as wrong as a differing one.
    // The reply carries the address as the 32-bit value of the request.
    int64_t offset = int64_t(uint32_t(address)) - int64_t(BaseAddress);
    bool same = size == BlockSize && offset >= 0 && offset + BlockSize <= FImage.size() &&
                std::memcmp(FImage.constData() + offset, data, BlockSize) == 0;
    if (!same) {
        // A reply below the base has a negative offset and is reported as block -1.
        const int block = offset >= 0 ? int(offset / BlockSize) : -1;
        Finish(TOpResult::Mismatch(1, {{QStringLiteral("firmware"), block}}, tr("Ошибка верификации!")));
        return;
    }
    if (FDone < FBlocks)
        return;
    TVartekListItem* item = Conn().Item();
    if (item)
        item->AutoPoll = true;
    auto request = NewRequest();
    if (request) {
        request->Restart(3);
        Queue(std::move(request));
    }
    EnableProgress(false);
    // Restarting starts with the restart not yet taken, and the come-back timer counts ticks from
    // this moment.
    FRestartTaken = false;
    FRestartTick = Conn().TickCount();
    Enter(Restarting);
}

void TVartekUpgradeOp::Enter(State state)
{
    SetState(state);
    // The status line is hidden for Idle, whose StateText is empty.
    SetStatus(StateText(state), state != Idle);
}
