#include "Uvartekupgradeop.h"

#include "Dmappdata.h"
#include "Varteklistitem.h"
#include "Vartekrequest.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

QString TVartekUpgradeOp::StateText(int state)
{
    switch (state) {
    case Connecting: return QStringLiteral("Подключаемся...");
    case Connected: return QStringLiteral("Установлена связь с контроллером");
    case Loading: return QStringLiteral("Загрузка прошивки...");
    case Verifying: return QStringLiteral("Верификация...");
    case Restarting: return QStringLiteral("Рестарт...");
    default: return QString();
    }
}

void TVartekUpgradeOp::Start()
{
    FConn.Events.OnComm = [this](TVartekPoller*, int, int online) {
        if (online == 1) {
            if (FState == Connecting)
                SetState(Connected);
            return;
        }
        if (FState == Restarting) {
            // The restarted controller has stopped answering.
            SetState(Idle);
            CloseLink();
            emit Message(QStringLiteral("Загрузка прошивки и рестарт выполнены успешно!"), TOpIcon::Information);
            emit Finished(true);
            return;
        }
        emit Status(QStringLiteral("Нет связи с контроллером"), FState != Idle);
    };
    FConn.Events.OnOk = [this](TVartekPoller*, int, TVartekRequest*) {
        if (FState != Loading)
            return;
        ++FDone;
        Step(FDone * 100 / FBlocks);
        if (FDone < FBlocks)
            return;
        FDone = 0;
        for (int i = 0; i < FBlocks; ++i) {
            auto request = NewItemRequest();
            if (!request)
                return;
            request->GetMem(static_cast<int>(BaseAddress + uint32_t(BlockSize * i)), BlockSize);
            FConn.AddRequest(std::move(request));
        }
        SetState(Verifying);
    };
    FConn.Events.OnMem = [this](TVartekPoller*, int, long address, const uint8_t* data, int size) {
        OnMem(address, data, size);
    };
    FConn.Events.OnError = [this](TVartekPoller*, int, int error, TVartekRequest*) {
        Fail(TAppData::ErrorText(error));
    };
    if (!OpenLink())
        return;
    SetState(Connecting);
}

bool TVartekUpgradeOp::LoadImage(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        emit Message(QStringLiteral("Указанный файл не существует!"), TOpIcon::Error);
        return false;
    }
    QFile file(path);
    QByteArray image;
    bool ok = file.open(QIODevice::ReadOnly);
    qint64 length = ok ? file.size() : 0;
    ok = ok && length > 0;
    if (ok) {
        qint64 padded = (length + BlockSize - 1) / BlockSize * BlockSize;
        image = QByteArray(static_cast<qsizetype>(padded), '\0');
        ok = file.read(image.data(), length) == length;
    }
    if (!ok) {
        emit Message(QStringLiteral("Не могу прочитать файл прошивки!"), TOpIcon::Error);
        return false;
    }
    FImage = image;
    return true;
}

bool TVartekUpgradeOp::BeginTransfer()
{
    TVartekListItem* item = FConn.Item();
    if (FState != Connected || !item || FImage.isEmpty())
        return false;
    item->AutoPoll = false;
    FDone = 0;
    FBlocks = static_cast<int>(FImage.size() / BlockSize);
    for (int i = 0; i < FBlocks; ++i) {
        auto request = FConn.NewRequest();
        request->SetMem(static_cast<int>(BaseAddress + uint32_t(BlockSize * i)), BlockSize,
                        reinterpret_cast<const uint8_t*>(FImage.constData()) + BlockSize * i);
        FConn.AddRequest(std::move(request));
    }
    SetState(Loading);
    return true;
}

void TVartekUpgradeOp::OnMem(long address, const uint8_t* data, int size)
{
    if (FState != Verifying)
        return;
    ++FDone;
    Step(FDone * 100 / FBlocks);
    // A reply whose block lies outside the image is as wrong as a differing one.
    // The reply carries the address as the 32-bit value of the request.
    int64_t offset = int64_t(uint32_t(address)) - int64_t(BaseAddress);
    bool same = size == BlockSize && offset >= 0 && offset + BlockSize <= FImage.size() &&
                std::memcmp(FImage.constData() + offset, data, BlockSize) == 0;
    if (!same) {
        Fail(QStringLiteral("Ошибка верификации!"));
        return;
    }
    if (FDone < FBlocks)
        return;
    TVartekListItem* item = FConn.Item();
    if (item)
        item->AutoPoll = true;
    auto request = NewItemRequest();
    if (request) {
        request->Restart(3);
        FConn.AddRequest(std::move(request));
    }
    SetState(Restarting);
}

void TVartekUpgradeOp::SetState(State state)
{
    FState = state;
    FConn.SetBulk(state == Loading || state == Verifying);
    emit StateChanged(state);
    emit Status(StateText(state), state != Idle);
}

void TVartekUpgradeOp::Fail(const QString& text)
{
    SetState(Idle);
    CloseLink();
    emit Message(text, TOpIcon::Error);
    emit Finished(false);
}

void TVartekUpgradeOp::Step(int percent)
{
    emit Progress(percent);
}
