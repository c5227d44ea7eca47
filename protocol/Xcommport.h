// Serial port component: one port, opened under its number, with the line
// settings and flags of the Windows device control block mapped onto termios.
//
// Port n is the device the host's port map gives for n, else the one named by
// $VARTEK_COM<n> when that is set and not empty, otherwise /dev/ttyS<n-1>.
//
// How the control block fields land on Linux ("default" always means: leave
// the driver's current setting alone):
//   ParityCheck       INPCK
//   FlowOutXonXoff    IXON
//   FlowInXonXoff     IXOFF
//   FlowCts           CRTSCTS; Linux has one bit for CTS output and RTS input
//                     flow, so it is set when FlowCts is true or RtsControl is
//                     rtsHandshake, and cleared when either of them says
//                     otherwise (non-default) and neither asks for it
//   RtsControl        rtsEnable/rtsDisable raise/drop RTS (TIOCMBIS/TIOCMBIC),
//                     rtsHandshake: CRTSCTS as above
//   DtrControl        dtrEnable/dtrDisable raise/drop DTR
//   Binary            true: the translations cfmakeraw switches off (break,
//                     strip, CR/NL mapping, PARMRK, output processing, signal
//                     and extended characters), except the bits other fields
//                     own (INPCK, IXON, size, parity)
//   ErrorReplacement  true: IGNPAR and PARMRK cleared, so a byte with a parity
//                     or framing error is read as 0
//   NullStrip         true: zero bytes are dropped by Read (in our code; the
//                     input queue count still includes them)
//   ByteSize          5..8 -> CS5..CS8; 4 has no termios size and gives CS5
//   StopBits          stbOne5 and stbTwo both set CSTOPB (a UART sends 1.5
//                     stop bits for that bit with 5-bit bytes, 2 otherwise)
//   Parity            ptyMark = PARENB|CMSPAR|PARODD, ptySpace = PARENB|CMSPAR
//   BaudRate          the standard rates 50..4000000 only; any other rate
//                     fails configuration
// Kept but without effect, as Linux has no equivalent:
//   AbortOnError (both values), FlowDsr (both), DsrSensitivity (both),
//   TXContinueOnXoff (both; IXANY means something else), DtrControl
//   dtrHandshake, RtsControl rtsToggle, Binary false (non-binary transfers),
//   ErrorReplacement false (a checked byte cannot pass unchanged),
//   InQueueSize and OutQueueSize (the kernel's buffers are fixed),
//   the comm event mask (kept and returned; WaitTXEmpty always waits for the
//   transmitter to empty, whatever the mask).
// Always applied on open, in place of the Windows read and write timeouts:
// non-canonical input without echo, VMIN 0 and VTIME 0 on a non-blocking
// descriptor (reads return what is there), CREAD and CLOCAL (the carrier line
// does not gate the port).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <sys/types.h>

struct termios;

enum TParity { ptyNone, ptyOdd, ptyEven, ptyMark, ptySpace };
enum TStopBits { stbOne, stbOne5, stbTwo };
enum TDcbFlag { dcbFalse, dcbTrue, dcbDefault };
enum TDtrFlow { dtrDisable, dtrEnable, dtrHandshake, dtrDefault };
enum TRtsFlow { rtsDisable, rtsEnable, rtsHandshake, rtsToggle, rtsDefault };

// Purge flags. The abort flags have nothing to cancel: all I/O is synchronous.
constexpr uint32_t PURGE_TXABORT = 0x0001;
constexpr uint32_t PURGE_RXABORT = 0x0002;
constexpr uint32_t PURGE_TXCLEAR = 0x0004;
constexpr uint32_t PURGE_RXCLEAR = 0x0008;

// Comm event mask bits, kept for callers that set a mask.
constexpr uint32_t EV_RXCHAR = 0x0001;
constexpr uint32_t EV_RXFLAG = 0x0002;
constexpr uint32_t EV_TXEMPTY = 0x0004;
constexpr uint32_t EV_CTS = 0x0008;
constexpr uint32_t EV_DSR = 0x0010;
constexpr uint32_t EV_RLSD = 0x0020;
constexpr uint32_t EV_BREAK = 0x0040;
constexpr uint32_t EV_ERR = 0x0080;
constexpr uint32_t EV_RING = 0x0100;

// The system calls the port makes; tests replace them to watch or fake the
// device. The base class calls the real ones.
class TCommSys {
public:
    virtual ~TCommSys() = default;

    virtual int Open(const char* path, int flags);
    virtual int Close(int fd);
    virtual int Ioctl(int fd, unsigned long request, void* arg);
    virtual int Flock(int fd, int operation);
    virtual int TcGetAttr(int fd, termios* t);
    virtual int TcSetAttr(int fd, int actions, const termios* t);
    virtual ssize_t Read(int fd, void* buffer, size_t count);
    virtual ssize_t Write(int fd, const void* buffer, size_t count);
    virtual int TcDrain(int fd);
    virtual int TcFlush(int fd, int queue);
    // poll() on one descriptor.
    virtual int Poll(int fd, short events, int timeoutMs);
    // Monotonic milliseconds and a sleep, for the bounded waits.
    virtual int64_t NowMs();
    virtual void SleepMs(int ms);

    static TCommSys& Real();
};

class TXCommPort {
public:
    // sys: the system calls to use (not owned); null means the real ones.
    explicit TXCommPort(TCommSys* sys = nullptr);
    virtual ~TXCommPort();
    TXCommPort(const TXCommPort&) = delete;
    TXCommPort& operator=(const TXCommPort&) = delete;

    // Opens and configures the port; on any failure the port stays closed
    // and nothing is raised. Nothing if already active.
    virtual void Open();
    // Purges both queues and closes. Nothing if not active.
    virtual void Close();

    // Device path of a port number.
    static std::string DeviceName(int portNum);
    std::string GetDeviceName() const { return DeviceName(portNum); }
    // The host's map of port numbers to device paths (empty paths are
    // ignored); it replaces the previous map for the whole process.
    static void SetPortMap(const std::map<int, std::string>& map);
    static std::map<int, std::string> PortMap();
    // Why the last Open failed, naming the device ("" after a good open).
    const std::string& GetLastError() const { return lastError; }

    // One non-blocking read of up to count bytes: true with 0 bytes when
    // nothing waits; false on a closed port or a device error.
    bool Read(void* buffer, int count);
    bool Read(void* buffer, int count, int& bytesRead);
    // Writes all count bytes, waiting at most 10 + 2*count ms for the driver
    // to take them; true only when all were taken.
    bool Write(const void* buffer, int count);
    bool Write(const void* buffer, int count, int& bytesWritten);

    int GetInQueCount() const;
    int GetOutQueCount() const;
    bool Purge(uint32_t flags);

    bool GetCTS() const;
    bool GetDSR() const;
    bool GetRing() const;
    bool GetRLSD() const;

    // Stores the state; on an open port puts it on the line at once.
    void SetDTR(bool value);
    void SetRTS(bool value);
    bool GetDTR() const { return dtr; }
    bool GetRTS() const { return rts; }

    // Kept per open port (0 when closed); see the table above.
    void SetCommMask(uint32_t mask);
    uint32_t GetCommMask() const;

    // Waits until the transmitter is empty, bounded by twice the time the
    // queued bytes need plus 50 ms, then makes ByteTimeOut status queries.
    // False when closed or the queue did not empty in time.
    bool WaitTXEmpty();
    // n (0..10000) status queries: a short settling pause.
    void Wait(int n);

    // 9-bit addressed write: the byte at index with mark parity, the others
    // with space parity. Leaves Parity at ptySpace. False when closed, the
    // index is outside the buffer or a write fails (the rest is not sent).
    bool WriteWithMark(const void* buffer, int count, int index);

    bool GetGood() const { return fd >= 0; }
    // The open device's descriptor (-1 when closed), for a host watching it.
    int GetHandle() const { return fd; }

    // Read: the bytes waiting in the input queue, up to the first zero byte.
    // Write: sends the text's bytes.
    std::string GetBuf();
    void SetBuf(const std::string& text);

    int GetByteTimeOut() const { return byteTimeOut; }
    void SetByteTimeOut(int value);

    bool GetActive() const { return active; }
    void SetActive(bool value);

    int GetPortNum() const { return portNum; }
    void SetPortNum(int value);
    long GetBaudRate() const { return baudRate; }
    void SetBaudRate(long value);
    int GetByteSize() const { return byteSize; }
    void SetByteSize(int value);
    TParity GetParity() const { return parity; }
    void SetParity(TParity value);
    TStopBits GetStopBits() const { return stopBits; }
    void SetStopBits(TStopBits value);

    TDcbFlag GetAbortOnError() const { return abortOnError; }
    void SetAbortOnError(TDcbFlag value);
    TDcbFlag GetBinary() const { return binary; }
    void SetBinary(TDcbFlag value);
    TDcbFlag GetParityCheck() const { return parityCheck; }
    void SetParityCheck(TDcbFlag value);
    TDcbFlag GetFlowCts() const { return flowCts; }
    void SetFlowCts(TDcbFlag value);
    TDcbFlag GetFlowDsr() const { return flowDsr; }
    void SetFlowDsr(TDcbFlag value);
    TDtrFlow GetDtrControl() const { return dtrControl; }
    void SetDtrControl(TDtrFlow value);
    TDcbFlag GetDsrSensitivity() const { return dsrSensitivity; }
    void SetDsrSensitivity(TDcbFlag value);
    TRtsFlow GetRtsControl() const { return rtsControl; }
    void SetRtsControl(TRtsFlow value);
    TDcbFlag GetTXContinueOnXoff() const { return txContinueOnXoff; }
    void SetTXContinueOnXoff(TDcbFlag value);
    TDcbFlag GetFlowOutXonXoff() const { return flowOutXonXoff; }
    void SetFlowOutXonXoff(TDcbFlag value);
    TDcbFlag GetFlowInXonXoff() const { return flowInXonXoff; }
    void SetFlowInXonXoff(TDcbFlag value);
    TDcbFlag GetErrorReplacement() const { return errorReplacement; }
    void SetErrorReplacement(TDcbFlag value);
    TDcbFlag GetNullStrip() const { return nullStrip; }
    void SetNullStrip(TDcbFlag value);

    long GetInQueueSize() const { return inQueueSize; }
    void SetInQueueSize(long value) { inQueueSize = value; }
    long GetOutQueueSize() const { return outQueueSize; }
    void SetOutQueueSize(long value) { outQueueSize = value; }

private:
    std::string lastError;

    enum class Field {
        BaudRate,
        ByteSize,
        Parity,
        StopBits,
        Binary,
        ParityCheck,
        FlowCts,
        RtsControl,
        DtrControl,
        FlowOutXonXoff,
        FlowInXonXoff,
        ErrorReplacement,
    };

    bool ApplyField(Field field, termios& t) const;
    void ApplyAlways(termios& t) const;
    void ApplyFlowCtsRts(termios& t) const;
    void ApplyLines(Field field);
    // Reads the settings, changes one field, writes them back.
    bool Reapply(Field field);
    bool SetAttr(const termios& t);
    bool ModemBit(int bit) const;
    void SetLine(int bit, bool on);
    void Release();

    TCommSys* sys;
    int fd = -1;
    bool active = false;
    uint32_t commMask = 0;
    int byteTimeOut = 0;

    int portNum = 1;
    long baudRate = 9600;
    int byteSize = 8;
    TParity parity = ptyNone;
    TStopBits stopBits = stbOne;
    TDcbFlag abortOnError = dcbDefault;
    TDcbFlag binary = dcbDefault;
    TDcbFlag parityCheck = dcbDefault;
    TDcbFlag flowCts = dcbDefault;
    TDcbFlag flowDsr = dcbDefault;
    TDtrFlow dtrControl = dtrDefault;
    TDcbFlag dsrSensitivity = dcbDefault;
    TRtsFlow rtsControl = rtsDefault;
    TDcbFlag txContinueOnXoff = dcbDefault;
    TDcbFlag flowOutXonXoff = dcbDefault;
    TDcbFlag flowInXonXoff = dcbDefault;
    TDcbFlag errorReplacement = dcbDefault;
    TDcbFlag nullStrip = dcbDefault;
    long inQueueSize = 16384;
    long outQueueSize = 16384;
    bool dtr = false;
    bool rts = false;
};
