// Serial port component on termios; the field mapping is listed in Xcommport.h.
#include "Xcommport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

// ---- real system calls ----

int TCommSys::Open(const char* path, int flags)
{
    // Each wrapper passes the call's return value straight through. Callers in this file test
    // errno right after the call, so nothing may run between the system call and that test.
    return ::open(path, flags);
}
int TCommSys::Close(int fd)
{
    return ::close(fd);
}
int TCommSys::Ioctl(int fd, unsigned long request, void* arg)
{
    return ::ioctl(fd, request, arg);
}
int TCommSys::Flock(int fd, int operation)
{
    return ::flock(fd, operation);
}
int TCommSys::TcGetAttr(int fd, termios* t)
{
    return ::tcgetattr(fd, t);
}
int TCommSys::TcSetAttr(int fd, int actions, const termios* t)
{
    return ::tcsetattr(fd, actions, t);
}
ssize_t TCommSys::Read(int fd, void* buffer, size_t count)
{
    return ::read(fd, buffer, count);
}
ssize_t TCommSys::Write(int fd, const void* buffer, size_t count)
{
    return ::write(fd, buffer, count);
}
int TCommSys::TcDrain(int fd)
{
    return ::tcdrain(fd);
}
int TCommSys::TcFlush(int fd, int queue)
{
    return ::tcflush(fd, queue);
}

int TCommSys::Poll(int fd, short events, int timeoutMs)
{
    // Only one descriptor is watched, and revents is never read. The result is the ready count: 0
    // on timeout, negative on error.
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, timeoutMs);
}

int64_t TCommSys::NowMs()
{
    using namespace std::chrono;
    // The steady clock does not jump when the wall clock is changed, so the deadlines computed
    // from it in Write and WaitTXEmpty stay correct.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void TCommSys::SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TCommSys& TCommSys::Real()
{
    // A function-local static gives one shared instance for the whole process, built on first use.
    // The constructor uses it when it is given a null sys.
    static TCommSys real;
    return real;
}

// ---- helpers ----

namespace {

// The search is linear and needs an exact match. For example, 9600 finds B9600 and returns true,
// while 14400 is not in the table and returns false, which makes ApplyField fail.
bool SpeedOf(long baud, speed_t& speed)
{
    static const struct {
        long baud;
        speed_t speed;
    } table[] = {
        {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
        {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
        {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
        {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
        {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
    };
    for (const auto& e : table) {
        if (e.baud == baud) {
            speed = e.speed;
            return true;
        }
    }
    return false;
}

// SetByteSize clamps to 4..8, so the default branch only ever sees 4 or 5.
tcflag_t SizeBits(int byteSize)
{
    switch (byteSize) {
    case 8: return CS8;
    case 7: return CS7;
    case 6: return CS6;
    default: return CS5;  // 5, and 4 which termios cannot express
    }
}

void SetBits(tcflag_t& flags, tcflag_t bits, bool on)
{
    if (on)
        flags |= bits;
    else
        flags &= ~bits;
}

}  // namespace

// ---- component ----

TXCommPort::TXCommPort(TCommSys* sys) : sys(sys ? sys : &TCommSys::Real()) {}

// Close does nothing unless the port is active, so destroying a port that was never opened makes
// no system call.
TXCommPort::~TXCommPort()
{
    Close();
}

namespace {
// One mutex guards the process-wide map, which lives as a function-local static in PortMapStore.
std::mutex portMapLock;
std::map<int, std::string>& PortMapStore()
{
    static std::map<int, std::string> map;
    return map;
}

std::string OpenFailure(const std::string& path, int error)
{
    std::string text = "cannot open " + path + ": " + std::strerror(error);
    if (error == EACCES || error == EPERM)
        text += " (the user needs access to the device, usually membership of the dialout group)";
    else if (error == ENOENT)
        text += " (no such device: is the adapter plugged in, and is the port map right?)";
    return text;
}
}  // namespace

void TXCommPort::SetPortMap(const std::map<int, std::string>& map)
{
    std::lock_guard<std::mutex> guard(portMapLock);
    PortMapStore() = map;
}

std::map<int, std::string> TXCommPort::PortMap()
{
    std::lock_guard<std::mutex> guard(portMapLock);
    return PortMapStore();
}

// The order is: a non-empty map entry, then a non-empty environment variable, then the ttyS
// fallback. For example, port 3 with no map entry and VARTEK_COM3 unset gives /dev/ttyS2. The
// inner scope releases the lock before getenv is called.
std::string TXCommPort::DeviceName(int portNum)
{
    {
        std::lock_guard<std::mutex> guard(portMapLock);
        auto it = PortMapStore().find(portNum);
        if (it != PortMapStore().end() && !it->second.empty())
            return it->second;
    }
    std::string var = "VARTEK_COM" + std::to_string(portNum);
    const char* mapped = std::getenv(var.c_str());
    if (mapped && *mapped)
        return mapped;
    return "/dev/ttyS" + std::to_string(portNum - 1);
}

// The steps run in order: open without blocking, take the lock, set exclusive mode, read the
// attributes, apply every field, then write the attributes back. Each failure calls Release, and
// active is set only at the end, so a failed Open always leaves the port closed.
void TXCommPort::Open()
{
    if (active)
        return;
    std::string path = GetDeviceName();
    lastError.clear();
    fd = sys->Open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // errno is read at once, before any other call can overwrite it.
        lastError = OpenFailure(path, errno);
        fd = -1;
        return;
    }
    // No sharing: the lock keeps out other programs that lock as well (and
    // a second component here); TIOCEXCL keeps out any later open.
    if (sys->Flock(fd, LOCK_EX | LOCK_NB) != 0) {
        lastError = "cannot open " + path + ": in use by another program";
        Release();
        return;
    }
    if (sys->Ioctl(fd, TIOCEXCL, nullptr) != 0) {
        lastError = "cannot open " + path + (errno == ENOTTY ? ": not a serial device" : ": in use by another program");
        Release();
        return;
    }
    termios t{};
    if (sys->TcGetAttr(fd, &t) != 0) {
        lastError = "cannot open " + path + ": not a serial device (" + std::strerror(errno) + ")";
        Release();
        return;
    }
    // FlowCts and RtsControl both lead to ApplyFlowCtsRts. It therefore runs twice on the same
    // termios, and both runs give the same result.
    static const Field all[] = {
        Field::BaudRate,   Field::ByteSize,       Field::Parity,        Field::StopBits,
        Field::Binary,     Field::ParityCheck,    Field::FlowCts,       Field::RtsControl,
        Field::DtrControl, Field::FlowOutXonXoff, Field::FlowInXonXoff, Field::ErrorReplacement,
    };
    for (Field f : all) {
        // Of all the fields, only BaudRate can fail here, when the rate is missing from SpeedOf's
        // table.
        if (!ApplyField(f, t)) {
            Release();
            return;
        }
    }
    ApplyAlways(t);
    if (!SetAttr(t)) {
        Release();
        return;
    }
    // The DTR and RTS lines are set only after the attributes are in place. Failures here do not
    // close the port.
    ApplyLines(Field::DtrControl);
    ApplyLines(Field::RtsControl);
    // Discards any bytes that were queued in either direction before the configuration took
    // effect.
    sys->TcFlush(fd, TCIOFLUSH);
    commMask = 0;
    active = true;
}

void TXCommPort::Close()
{
    if (!active)
        return;
    sys->TcFlush(fd, TCIOFLUSH);
    Release();
    active = false;
    commMask = 0;
}

// Because of the fd check, calling Release twice is harmless. Both Close and every failure path in
// Open rely on this.
void TXCommPort::Release()
{
    if (fd < 0)
        return;
    // The exclusive flag outlives our descriptor on a pseudo-terminal.
    sys->Ioctl(fd, TIOCNXCL, nullptr);
    sys->Close(fd);
    fd = -1;
}

void TXCommPort::SetActive(bool value)
{
    if (value)
        Open();
    else
        Close();
}

// Each case changes only the bits its own field owns, and a default value leaves the bits that
// were read untouched. False comes back only for an unsupported baud rate.
bool TXCommPort::ApplyField(Field field, termios& t) const
{
    switch (field) {
    case Field::BaudRate: {
        speed_t speed;
        if (!SpeedOf(baudRate, speed))
            return false;
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
        break;
    }
    // CSIZE is cleared first so the old size bits do not OR into the new ones. For example, CS7 to
    // CS8 must not keep stray bits.
    case Field::ByteSize: t.c_cflag = (t.c_cflag & ~CSIZE) | SizeBits(byteSize); break;
    case Field::Parity:
        // All three parity bits are cleared before any is set. Without this, switching from mark
        // to even would leave CMSPAR behind.
        t.c_cflag &= ~(PARENB | PARODD | CMSPAR);
        switch (parity) {
        case ptyNone: break;
        case ptyOdd: t.c_cflag |= PARENB | PARODD; break;
        case ptyEven: t.c_cflag |= PARENB; break;
        case ptyMark: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
        case ptySpace: t.c_cflag |= PARENB | CMSPAR; break;
        }
        break;
    case Field::StopBits: SetBits(t.c_cflag, CSTOPB, stopBits != stbOne); break;
    case Field::Binary:
        // False and default leave every translation bit as the driver has it.
        if (binary == dcbTrue) {
            t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL);
            t.c_oflag &= ~OPOST;
            t.c_lflag &= ~(ISIG | IEXTEN);
        }
        break;
    case Field::ParityCheck:
        if (parityCheck != dcbDefault)
            SetBits(t.c_iflag, INPCK, parityCheck == dcbTrue);
        break;
    case Field::FlowCts:
    case Field::RtsControl: ApplyFlowCtsRts(t); break;
    case Field::DtrControl: break;  // line state only
    case Field::FlowOutXonXoff:
        if (flowOutXonXoff != dcbDefault)
            SetBits(t.c_iflag, IXON, flowOutXonXoff == dcbTrue);
        break;
    case Field::FlowInXonXoff:
        if (flowInXonXoff != dcbDefault)
            SetBits(t.c_iflag, IXOFF, flowInXonXoff == dcbTrue);
        break;
    case Field::ErrorReplacement:
        if (errorReplacement == dcbTrue)
            t.c_iflag &= ~(IGNPAR | PARMRK);
        break;
    }
    return true;
}

// A request for flow control wins over a refusal. When both fields are default, CRTSCTS is left
// alone. For example, FlowCts false with rtsHandshake sets the bit, and FlowCts default with
// rtsEnable clears it.
void TXCommPort::ApplyFlowCtsRts(termios& t) const
{
    bool wanted = flowCts == dcbTrue || rtsControl == rtsHandshake;
    bool refused = flowCts == dcbFalse || (rtsControl != rtsDefault && rtsControl != rtsHandshake);
    if (wanted)
        t.c_cflag |= CRTSCTS;
    else if (refused)
        t.c_cflag &= ~CRTSCTS;
}

void TXCommPort::ApplyAlways(termios& t) const
{
    t.c_lflag &= ~(ICANON | ECHO | ECHOE | ECHOK | ECHONL);
    t.c_cflag |= CREAD | CLOCAL;
    // With VMIN 0 and VTIME 0, a read returns at once with whatever is buffered, possibly nothing.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
}

void TXCommPort::ApplyLines(Field field)
{
    // Devices without modem lines (pseudo-terminals, some adapters) refuse
    // these; that does not make the port unusable.
    if (field == Field::DtrControl) {
        // Only the enable and disable values touch the line. The handshake and default values
        // leave it as it is.
        if (dtrControl == dtrEnable || dtrControl == dtrDisable)
            SetLine(TIOCM_DTR, dtrControl == dtrEnable);
    } else if (field == Field::RtsControl) {
        if (rtsControl == rtsEnable || rtsControl == rtsDisable)
            SetLine(TIOCM_RTS, rtsControl == rtsEnable);
    }
}

// Reapply reads the current attributes first, so the bits owned by other fields survive. The
// setters ignore its result, and a value set while the port is closed is stored and then applied
// by the next Open.
bool TXCommPort::Reapply(Field field)
{
    if (!active)
        return false;
    termios t{};
    if (sys->TcGetAttr(fd, &t) != 0 || !ApplyField(field, t) || !SetAttr(t))
        return false;
    ApplyLines(field);
    return true;
}

bool TXCommPort::SetAttr(const termios& t)
{
    // TCSANOW applies the change at once, without waiting for output to drain.
    if (sys->TcSetAttr(fd, TCSANOW, &t) == 0)
        return true;
    // The C library reports EINVAL when the driver dropped the parity or size
    // bits, which a pseudo-terminal always does (it stays 8 bits, no parity).
    // Everything else taken counts as success, as it does for any other
    // setting a driver cannot honour.
    if (errno != EINVAL)
        return false;
    termios now{};
    if (sys->TcGetAttr(fd, &now) != 0)
        return false;
    const tcflag_t loose = PARENB | CSIZE;
    // For example, if a device refuses CS7 and reports EINVAL, the re-read shows CS8. Every other
    // flag and both speeds still match, so the call counts as a success.
    return now.c_iflag == t.c_iflag && now.c_oflag == t.c_oflag && now.c_lflag == t.c_lflag &&
           (now.c_cflag & ~loose) == (t.c_cflag & ~loose) && cfgetispeed(&now) == cfgetispeed(&t) &&
           cfgetospeed(&now) == cfgetospeed(&t);
}

void TXCommPort::SetLine(int bit, bool on)
{
    // A copy is made because ioctl takes a pointer to the bits. The result is ignored.
    int bits = bit;
    sys->Ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits);
}

// ---- transfers ----

bool TXCommPort::Read(void* buffer, int count)
{
    int n;
    return Read(buffer, count, n);
}

bool TXCommPort::Read(void* buffer, int count, int& bytesRead)
{
    bytesRead = 0;
    if (fd < 0 || count < 0 || (count > 0 && !buffer))
        return false;
    if (count == 0)
        return true;
    ssize_t n = -1;
    // An interrupted read is retried at most three times. Any other outcome ends the loop.
    for (int tries = 0; tries < 3; ++tries) {
        n = sys->Read(fd, buffer, static_cast<size_t>(count));
        if (n >= 0 || errno != EINTR)
            break;
    }
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK;
    if (nullStrip == dcbTrue) {
        auto* p = static_cast<uint8_t*>(buffer);
        // std::remove compacts the buffer in place. For example, the 5 bytes A 0 B 0 C become ABC,
        // and bytesRead is 3.
        n = std::remove(p, p + n, uint8_t(0)) - p;
    }
    bytesRead = static_cast<int>(n);
    return true;
}

bool TXCommPort::Write(const void* buffer, int count)
{
    int n;
    return Write(buffer, count, n);
}

bool TXCommPort::Write(const void* buffer, int count, int& bytesWritten)
{
    bytesWritten = 0;
    if (fd < 0 || count < 0 || (count > 0 && !buffer))
        return false;
    const auto* p = static_cast<const uint8_t*>(buffer);
    // The deadline grows with the size of the write. For example, 100 bytes allow 10 + 200 = 210
    // ms.
    const int64_t deadline = sys->NowMs() + 10 + 2 * int64_t(count);
    // Each pass either moves bytes or waits for room until the deadline; the
    // pass limit only guards against a clock that does not move.
    for (int pass = 0; bytesWritten < count && pass < count + 1000; ++pass) {
        ssize_t n = sys->Write(fd, p + bytesWritten, static_cast<size_t>(count - bytesWritten));
        if (n > 0) {
            bytesWritten += static_cast<int>(n);
            continue;
        }
        // A write that returns 0, or fails with EAGAIN, falls through to a poll for room until the
        // deadline.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            break;
        int64_t left = deadline - sys->NowMs();
        if (left <= 0)
            break;
        // A poll that times out or succeeds loops back to try again. The deadline check ends the
        // loop on the next pass.
        if (sys->Poll(fd, POLLOUT, static_cast<int>(left)) < 0 && errno != EINTR)
            break;
    }
    return bytesWritten == count;
}

int TXCommPort::GetInQueCount() const
{
    int n = 0;
    // A closed port and a failed ioctl both report 0, so they look the same as an empty queue.
    if (fd < 0 || sys->Ioctl(fd, FIONREAD, &n) != 0)
        return 0;
    return std::max(n, 0);
}

int TXCommPort::GetOutQueCount() const
{
    int n = 0;
    if (fd < 0 || sys->Ioctl(fd, TIOCOUTQ, &n) != 0)
        return 0;
    return std::max(n, 0);
}

bool TXCommPort::Purge(uint32_t flags)
{
    if (fd < 0)
        return false;
    // The abort flags are ignored. With no clear flag at all, the call succeeds without any system
    // call.
    bool tx = flags & PURGE_TXCLEAR;
    bool rx = flags & PURGE_RXCLEAR;
    if (!tx && !rx)
        return true;
    return sys->TcFlush(fd, tx && rx ? TCIOFLUSH : tx ? TCOFLUSH : TCIFLUSH) == 0;
}

// ---- modem lines ----

bool TXCommPort::ModemBit(int bit) const
{
    int bits = 0;
    // A closed port or a failed query reads as every line being low.
    if (fd < 0 || sys->Ioctl(fd, TIOCMGET, &bits) != 0)
        return false;
    return (bits & bit) != 0;
}

bool TXCommPort::GetCTS() const
{
    return ModemBit(TIOCM_CTS);
}
bool TXCommPort::GetDSR() const
{
    return ModemBit(TIOCM_DSR);
}
bool TXCommPort::GetRing() const
{
    return ModemBit(TIOCM_RI);
}
bool TXCommPort::GetRLSD() const
{
    return ModemBit(TIOCM_CD);
}

void TXCommPort::SetDTR(bool value)
{
    // The value is stored even while the port is closed. Open applies dtrControl, not this stored
    // value. WriteWithMark pushes it again.
    dtr = value;
    if (fd >= 0)
        SetLine(TIOCM_DTR, value);
}

void TXCommPort::SetRTS(bool value)
{
    rts = value;
    if (fd >= 0)
        SetLine(TIOCM_RTS, value);
}

void TXCommPort::SetCommMask(uint32_t mask)
{
    // A mask set while the port is closed is discarded. Open and Close both reset it to 0.
    if (fd >= 0)
        commMask = mask;
}

uint32_t TXCommPort::GetCommMask() const
{
    return fd >= 0 ? commMask : 0;
}

// ---- waits ----

bool TXCommPort::WaitTXEmpty()
{
    if (fd < 0)
        return false;
    // tcdrain alone could wait forever on a port held by flow control, so
    // first watch the queue for as long as its bytes should need.
    int pending = GetOutQueCount();
    int bitsPerByte = 1 + std::max(byteSize, 5) + (parity == ptyNone ? 0 : 1) + (stopBits == stbOne ? 1 : 2);
    long baud = baudRate > 0 ? baudRate : 1;
    // For example, 8N1 gives bitsPerByte = 1+8+0+1 = 10. With 100 bytes queued at 9600 baud,
    // 2*(1,000,000+9599)/9600 = 210, so the limit is 260 ms. A byte size of 4 counts as 5, and a
    // rate of 0 or less counts as 1.
    int64_t limit = 50 + 2 * (int64_t(pending) * bitsPerByte * 1000 + baud - 1) / baud;
    const int64_t deadline = sys->NowMs() + limit;
    bool empty = pending == 0;
    // The queue is polled every 1 ms. The pass bound stops the loop even if the clock never moves.
    for (int64_t pass = 0; !empty && pass <= limit; ++pass) {
        if (sys->NowMs() >= deadline)
            break;
        sys->SleepMs(1);
        empty = GetOutQueCount() == 0;
    }
    if (!empty)
        return false;
    // The queue is empty; this waits for the last byte to leave the UART.
    while (sys->TcDrain(fd) != 0 && errno == EINTR) {
    }
    Wait(byteTimeOut);
    return true;
}

// The delay comes only from repeated queue queries, with no sleep, so its length depends on how
// fast the system call is. It stops early if the port closes.
void TXCommPort::Wait(int n)
{
    n = std::clamp(n, 0, 10000);
    for (int i = 0; i < n && fd >= 0; ++i)
        GetOutQueCount();
}

// Each step sets the parity, pushes the stored RTS and DTR, writes, then waits for the
// transmitter. For example, count 4 with index 2 sends bytes 0-1 with space parity, byte 2 with
// mark parity and byte 3 with space parity. When index is 0, the first step is skipped.
bool TXCommPort::WriteWithMark(const void* buffer, int count, int index)
{
    if (fd < 0 || !buffer || count <= 0 || index < 0 || index >= count)
        return false;
    const auto* p = static_cast<const uint8_t*>(buffer);
    auto step = [&](TParity pty, const uint8_t* data, int n) {
        parity = pty;
        if (!Reapply(Field::Parity))
            return false;
        SetRTS(rts);
        SetDTR(dtr);
        bool ok = n == 0 || Write(data, n);
        WaitTXEmpty();
        return ok;
    };
    // The chain stops at the first failing step. When the marked byte is the last one, the final
    // step writes nothing but still switches parity to space.
    bool ok = (index == 0 || step(ptySpace, p, index)) && step(ptyMark, p + index, 1) &&
              step(ptySpace, p + index + 1, count - index - 1);
    // parity is assigned directly inside each step. After a failure, SetParity puts the stored
    // value back to ptySpace and tries to apply it.
    if (!ok && parity != ptySpace)
        SetParity(ptySpace);
    return ok;
}

// ---- Buf ----

std::string TXCommPort::GetBuf()
{
    // GetBuf reads exactly what the input queue reports. With NullStrip, fewer bytes than that may
    // come back.
    int waiting = GetInQueCount();
    if (waiting <= 0)
        return {};
    std::vector<char> data(static_cast<size_t>(waiting));
    int n = 0;
    if (!Read(data.data(), waiting, n))
        return {};
    auto end = std::find(data.begin(), data.begin() + n, '\0');
    return std::string(data.begin(), end);
}

void TXCommPort::SetBuf(const std::string& text)
{
    // The write result is dropped, so a partial send goes unreported.
    if (!text.empty())
        Write(text.data(), static_cast<int>(text.size()));
}

// ---- properties ----

void TXCommPort::SetByteTimeOut(int value)
{
    byteTimeOut = std::clamp(value, 0, 10000);
}

void TXCommPort::SetPortNum(int value)
{
    // A port number is kept within 1..32. Setting the same number does nothing, which avoids a
    // needless reopen. On an active port, a reopen that fails leaves the port closed, with
    // lastError set.
    value = std::clamp(value, 1, 32);
    if (value == portNum)
        return;
    portNum = value;
    if (active) {
        Close();
        Open();
    }
}

void TXCommPort::SetBaudRate(long value)
{
    // The rate is not checked here. An unsupported rate is still stored, and the next Open fails
    // during configuration.
    baudRate = value;
    Reapply(Field::BaudRate);
}

void TXCommPort::SetByteSize(int value)
{
    byteSize = std::clamp(value, 4, 8);
    Reapply(Field::ByteSize);
}

void TXCommPort::SetParity(TParity value)
{
    parity = value;
    Reapply(Field::Parity);
}

void TXCommPort::SetStopBits(TStopBits value)
{
    stopBits = value;
    Reapply(Field::StopBits);
}

void TXCommPort::SetAbortOnError(TDcbFlag value)
{
    abortOnError = value;
}

void TXCommPort::SetBinary(TDcbFlag value)
{
    binary = value;
    // Only true changes any bits, so false and default are stored without touching the driver.
    if (value == dcbTrue)
        Reapply(Field::Binary);
}

void TXCommPort::SetParityCheck(TDcbFlag value)
{
    parityCheck = value;
    if (value != dcbDefault)
        Reapply(Field::ParityCheck);
}

void TXCommPort::SetFlowCts(TDcbFlag value)
{
    flowCts = value;
    if (value != dcbDefault)
        Reapply(Field::FlowCts);
}

void TXCommPort::SetFlowDsr(TDcbFlag value)
{
    flowDsr = value;
}

void TXCommPort::SetDtrControl(TDtrFlow value)
{
    dtrControl = value;
    if (value != dtrDefault)
        Reapply(Field::DtrControl);
}

void TXCommPort::SetDsrSensitivity(TDcbFlag value)
{
    dsrSensitivity = value;
}

void TXCommPort::SetRtsControl(TRtsFlow value)
{
    rtsControl = value;
    if (value != rtsDefault)
        Reapply(Field::RtsControl);
}

void TXCommPort::SetTXContinueOnXoff(TDcbFlag value)
{
    txContinueOnXoff = value;
}

void TXCommPort::SetFlowOutXonXoff(TDcbFlag value)
{
    flowOutXonXoff = value;
    if (value != dcbDefault)
        Reapply(Field::FlowOutXonXoff);
}

void TXCommPort::SetFlowInXonXoff(TDcbFlag value)
{
    flowInXonXoff = value;
    if (value != dcbDefault)
        Reapply(Field::FlowInXonXoff);
}

void TXCommPort::SetErrorReplacement(TDcbFlag value)
{
    errorReplacement = value;
    if (value == dcbTrue)
        Reapply(Field::ErrorReplacement);
}

// Only Read consults this flag, when data comes in. No termios bit is involved.
void TXCommPort::SetNullStrip(TDcbFlag value)
{
    nullStrip = value;
}
