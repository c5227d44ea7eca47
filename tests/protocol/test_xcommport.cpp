/*
 * Exercises TXCommPort, a serial port chosen by COM number, on real pseudo-terminals and on
 * FakeCommSys, which the port takes in its constructor and which records each system call. Pty
 * creates a pseudo-terminal and points the VARTEK_COMn environment variable at its slave, so
 * DeviceName and Open reach it; the test reads the master and checks the slave's termios through
 * its own descriptor. A port is configured through setters, opened, then used. The tests check how
 * settings become termios flags and modem-line calls, that a failed open closes what it opened and
 * drops the exclusive lock, and that a closed port makes no calls. The last group traces
 * WriteWithMark, which sends the address byte with mark parity and the rest with space parity.
 */
#include "FakeCommSys.h"
#include "Xcommport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Name of the environment variable DeviceName reads for a port number.
std::string VarName(int port)
{
    return "VARTEK_COM" + std::to_string(port);
}

// The settings the channel poller gives its port.
void ConfigureLikePoller(TXCommPort& p)
{
    p.SetBaudRate(9600);
    p.SetByteSize(8);
    p.SetParity(ptyEven);
    p.SetParityCheck(dcbTrue);
    p.SetStopBits(stbOne);
    p.SetBinary(dcbTrue);
    // Eight flags are set false through member pointers; ParityCheck and Binary stay true.
    for (auto set : {&TXCommPort::SetAbortOnError, &TXCommPort::SetFlowCts, &TXCommPort::SetFlowDsr,
                     &TXCommPort::SetFlowOutXonXoff, &TXCommPort::SetFlowInXonXoff, &TXCommPort::SetErrorReplacement,
                     &TXCommPort::SetDsrSensitivity, &TXCommPort::SetNullStrip})
        (p.*set)(dcbFalse);
    p.SetDtrControl(dtrDisable);
    p.SetRtsControl(rtsDisable);
}

// One pseudo-terminal named as a COM port; the test keeps the master and its
// own descriptor of the slave (to look at the slave's settings).
struct Pty {
    // Pseudo-terminal master, read and written by the test; -1 if openpty failed.
    int master = -1;
    // The test's own descriptor of the slave, kept for reading and changing its termios.
    int slave = -1;
    // COM number whose environment variable points at the slave.
    int port = 0;

    // If openpty fails the descriptors stay -1, no variable is set, and Ok() reports the failure.
    explicit Pty(int portNum) : port(portNum)
    {
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return;
        // A non-blocking master, so a read after poll cannot hang.
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        // Overwrites any earlier value so DeviceName(port) resolves to this slave.
        setenv(VarName(port).c_str(), name, 1);
    }
    // Unsets the variable so later tests fall back to the default device name for this number.
    ~Pty()
    {
        unsetenv(VarName(port).c_str());
        if (master >= 0)
            close(master);
        if (slave >= 0)
            close(slave);
    }
    bool Ok() const { return master >= 0; }

    // Asks whether exclusive mode is set on the terminal; on starts at -1 so a failed ioctl reads
    // as not exclusive.
    bool Exclusive() const
    {
        int on = -1;
        EXPECT_EQ(ioctl(slave, TIOCGEXCL, &on), 0);
        return on == 1;
    }

    // Reads the slave's current settings, which the port changes through its own descriptor of the
    // same terminal.
    termios Slave() const
    {
        termios t{};
        tcgetattr(slave, &t);
        return t;
    }
    // Read-modify-write of the slave's settings, used to preload bits the port must then override
    // or keep.
    void SetSlave(const std::function<void(termios&)>& change) const
    {
        termios t = Slave();
        change(t);
        tcsetattr(slave, TCSANOW, &t);
    }

    // The whole buffer must go in one write.
    void Send(const Bytes& data) const { ASSERT_EQ(write(master, data.data(), data.size()), ssize_t(data.size())); }

    // Up to n bytes from the master, waiting at most rounds * 10 ms.
    Bytes Receive(size_t n, int rounds = 200) const
    {
        Bytes out;
        // Each round waits up to 10 ms; the loop ends early once n bytes have come.
        for (int i = 0; i < rounds && out.size() < n; ++i) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0)
                continue;
            uint8_t buf[256];
            // Reads no more than is still wanted, so bytes past n stay in the terminal.
            ssize_t got = read(master, buf, std::min(sizeof buf, n - out.size()));
            if (got > 0)
                out.insert(out.end(), buf, buf + got);
        }
        return out;
    }
};

// Waits (at most 2 s) until the port's input queue holds n bytes.
bool WaitInQue(const TXCommPort& p, int n)
{
    for (int i = 0; i < 200; ++i) {
        // Once the count reaches n it reports whether it is exactly n, so surplus bytes fail the
        // wait instead of passing it.
        if (p.GetInQueCount() >= n)
            return p.GetInQueCount() == n;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Gives every test a fresh pseudo-terminal as COM 7 and stops the test in SetUp if none could be
// made.
class PtyPort : public ::testing::Test {
protected:
    static constexpr int PortNo = 7;
    Pty pty{PortNo};

    void SetUp() override { ASSERT_TRUE(pty.Ok()); }
};

}  // namespace

// ---- transfers on a pseudo-terminal ----

TEST_F(PtyPort, BytesTravelBothWaysUnchanged)
{
    TXCommPort p;
    p.SetPortNum(PortNo);
    ConfigureLikePoller(p);
    p.Open();
    ASSERT_TRUE(p.GetActive());
    ASSERT_TRUE(p.GetGood());

    // Bytes a cooked line would change or swallow: CR, LF, XON, XOFF, ^C, 0.
    Bytes out = {0xF2, 0x01, '\r', '\n', 0x11, 0x13, 0x03, 0x00, 0xFF, 0x7F};
    int written = -1;
    // Write reports through written how many bytes went out.
    EXPECT_TRUE(p.Write(out.data(), int(out.size()), written));
    EXPECT_EQ(written, int(out.size()));
    EXPECT_EQ(pty.Receive(out.size()), out);

    Bytes in = {0xF2, 0x05, '\r', 0x13, 0x00, 0x03, 0x1C};
    pty.Send(in);
    // Waits until the port itself counts all seven bytes as queued before reading.
    ASSERT_TRUE(WaitInQue(p, int(in.size())));
    // A larger buffer prefilled with 0xAA shows that Read returns exactly the waiting count.
    Bytes got(32, 0xAA);
    int n = -1;
    ASSERT_TRUE(p.Read(got.data(), int(got.size()), n));
    ASSERT_EQ(n, int(in.size()));
    got.resize(n);
    EXPECT_EQ(got, in);

    // Nothing waiting: the read returns at once with nothing.
    EXPECT_EQ(p.GetInQueCount(), 0);
    EXPECT_TRUE(p.Read(got.data(), 4, n));
    EXPECT_EQ(n, 0);
}

TEST_F(PtyPort, ReadTakesNoMoreThanAsked)
{
    TXCommPort p;
    p.SetPortNum(PortNo);
    ConfigureLikePoller(p);
    p.Open();
    ASSERT_TRUE(p.GetActive());
    pty.Send({1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(WaitInQue(p, 6));
    uint8_t buf[4] = {};
    int n = 0;
    // Read takes four of the six bytes and the other two stay queued.
    ASSERT_TRUE(p.Read(buf, 4, n));
    EXPECT_EQ(n, 4);
    EXPECT_EQ(p.GetInQueCount(), 2);
}

TEST_F(PtyPort, BufReadsWaitingBytesUpToZeroAndWritesText)
{
    TXCommPort p;
    p.SetPortNum(PortNo);
    ConfigureLikePoller(p);
    p.Open();
    ASSERT_TRUE(p.GetActive());

    // With nothing waiting GetBuf returns empty text.
    EXPECT_EQ(p.GetBuf(), "");
    pty.Send({'A', 'B', 0, 'C', 'D'});
    ASSERT_TRUE(WaitInQue(p, 5));
    // Only the text before the zero byte is returned.
    EXPECT_EQ(p.GetBuf(), "AB");
    EXPECT_EQ(p.GetInQueCount(), 0);  // the bytes after the zero are taken too

    // SetBuf writes the text's characters to the line.
    p.SetBuf("xyz");
    Bytes expected = {'x', 'y', 'z'};
    EXPECT_EQ(pty.Receive(3), expected);
}

TEST_F(PtyPort, NullStripDropsZeroBytesOnRead)
{
    // Both rounds reuse the same pseudo-terminal; each round's port is destroyed at the end of
    // that round, before the next opens.
    for (TDcbFlag strip : {dcbTrue, dcbFalse}) {
        SCOPED_TRACE(strip);
        TXCommPort p;
        p.SetPortNum(PortNo);
        ConfigureLikePoller(p);
        p.SetNullStrip(strip);
        p.Open();
        ASSERT_TRUE(p.GetActive());
        pty.Send({'A', 0, 'B', 0});
        ASSERT_TRUE(WaitInQue(p, 4));
        uint8_t buf[8];
        int n = 0;
        ASSERT_TRUE(p.Read(buf, 8, n));
        // With stripping on, Read returns only the two non-zero bytes; with it off, all four.
        if (strip == dcbTrue) {
            ASSERT_EQ(n, 2);
            EXPECT_EQ(buf[0], 'A');
            EXPECT_EQ(buf[1], 'B');
        } else {
            EXPECT_EQ(n, 4);
        }
    }
}

TEST_F(PtyPort, PurgeDropsWaitingInput)
{
    TXCommPort p;
    p.SetPortNum(PortNo);
    ConfigureLikePoller(p);
    p.Open();
    ASSERT_TRUE(p.GetActive());
    pty.Send({1, 2, 3});
    ASSERT_TRUE(WaitInQue(p, 3));
    // Abort flags alone flush nothing, so the three bytes stay.
    EXPECT_TRUE(p.Purge(PURGE_TXABORT | PURGE_RXABORT));
    EXPECT_EQ(p.GetInQueCount(), 3);
    EXPECT_TRUE(p.Purge(PURGE_RXCLEAR));
    EXPECT_EQ(p.GetInQueCount(), 0);
}

TEST_F(PtyPort, OpenDiscardsInputThatArrivedBefore)
{
    // These bytes already wait on the slave when Open runs, and Open must discard them.
    pty.Send({9, 9, 9});
    TXCommPort p;
    p.SetPortNum(PortNo);
    ConfigureLikePoller(p);
    p.Open();
    ASSERT_TRUE(p.GetActive());
    EXPECT_EQ(p.GetInQueCount(), 0);
}

// ---- line settings ----

TEST_F(PtyPort, PollerSettingsReachTheDriver)
{
    // A pseudo-terminal keeps the speed and most flags but always reports 8
    // bits without parity, so size and parity are checked in what was asked.
    pty.SetSlave([](termios& t) {
        // Flow control, CR translation, two stop bits and 38400 baud are preloaded so the port has
        // to override each.
        t.c_iflag |= IXON | IXOFF | ICRNL;
        t.c_cflag |= CRTSCTS | CSTOPB;
        cfsetospeed(&t, B38400);
        cfsetispeed(&t, B38400);
    });
    // FakeCommSys(false) records the calls while they still act on the real pseudo-terminal, as
    // the checks on pty.Slave() below show.
    FakeCommSys log(false);
    TXCommPort p(&log);
    p.SetPortNum(PortNo);
    ConfigureLikePoller(p);
    p.Open();
    ASSERT_TRUE(p.GetActive());

    termios t = pty.Slave();
    EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
    EXPECT_EQ(cfgetispeed(&t), speed_t(B9600));
    EXPECT_TRUE(t.c_iflag & INPCK);
    EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK | IGNPAR));
    EXPECT_FALSE(t.c_cflag & (CRTSCTS | CSTOPB | PARODD | CMSPAR));
    EXPECT_TRUE((t.c_cflag & (CREAD | CLOCAL)) == (CREAD | CLOCAL));
    EXPECT_FALSE(t.c_oflag & OPOST);
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
    // VMIN and VTIME of 0 make a read return at once with whatever is waiting.
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);

    // Open issues exactly one tcsetattr, asking for 8 bits, even parity (PARENB without PARODD or
    // CMSPAR) and one stop bit.
    auto sets = log.Only({"tcsetattr"});
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].attr.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_TRUE(sets[0].attr.c_cflag & PARENB);
    EXPECT_FALSE(sets[0].attr.c_cflag & (PARODD | CMSPAR | CSTOPB));
}

TEST(XCommPortLine, CharacterFormats)
{
    struct Case {
        int byteSize;
        TParity parity;
        TStopBits stop;
        tcflag_t size;
        tcflag_t parityBits;  // of PARENB | PARODD | CMSPAR
        bool cstopb;
    } cases[] = {
        {8, ptyNone, stbOne, CS8, 0, false},
        {8, ptyEven, stbOne, CS8, PARENB, false},
        {7, ptyOdd, stbTwo, CS7, PARENB | PARODD, true},
        {6, ptyMark, stbOne, CS6, PARENB | PARODD | CMSPAR, false},
        {5, ptySpace, stbOne5, CS5, PARENB | CMSPAR, true},
        {4, ptyEven, stbOne5, CS5, PARENB, true},
    };
    // Mark parity is PARENB, PARODD and CMSPAR together, space is PARENB with CMSPAR, a byte size
    // of 4 is sent as CS5, and stbOne5 sets CSTOPB like stbTwo.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.byteSize * 100 + c.parity * 10 + c.stop);
        // FakeCommSys(true) answers every call itself and keeps the terminal settings in sys.attr.
        FakeCommSys sys(true);
        sys.attr.c_cflag |= PARODD | CMSPAR | CSTOPB | PARENB;  // all to be overridden
        TXCommPort p(&sys);
        p.SetByteSize(c.byteSize);
        p.SetParity(c.parity);
        p.SetStopBits(c.stop);
        p.Open();
        ASSERT_TRUE(p.GetActive());
        EXPECT_EQ(sys.attr.c_cflag & CSIZE, c.size);
        EXPECT_EQ(sys.attr.c_cflag & (PARENB | PARODD | CMSPAR), c.parityBits);
        EXPECT_EQ((sys.attr.c_cflag & CSTOPB) != 0, c.cstopb);
    }
}

TEST(XCommPortLine, UnsupportedSpeedFailsAndReleasesThePort)
{
    Pty pty(9);
    ASSERT_TRUE(pty.Ok());
    FakeCommSys log(false);
    TXCommPort p(&log);
    p.SetPortNum(9);
    // 12345 has no termios speed constant, so Open fails after the device was opened.
    p.SetBaudRate(12345);
    p.Open();
    EXPECT_FALSE(p.GetActive());
    EXPECT_FALSE(p.GetGood());
    // The device is opened once and closed once, and the exclusive lock is not left on the
    // terminal.
    EXPECT_EQ(log.opened, 1);
    EXPECT_EQ(log.closed, 1);
    EXPECT_FALSE(pty.Exclusive());

    // Nothing left behind: the same port opens at a real speed.
    TXCommPort q;
    q.SetPortNum(9);
    q.SetBaudRate(19200);
    q.Open();
    EXPECT_TRUE(q.GetActive());
    termios t = pty.Slave();
    EXPECT_EQ(cfgetospeed(&t), speed_t(B19200));
}

// Each flag with each value, against a driver that had the bit set and one
// that had it clear. "default" must leave the driver's bit as it was.
TEST_F(PtyPort, FlagsMapOntoTermiosAndDefaultLeavesTheDriverAlone)
{
    // Set and Clear are forced results; Keep means the bit must stay as the driver had it.
    enum Effect { Set, Clear, Keep };
    struct Case {
        const char* name;
        std::function<void(TXCommPort&, TDcbFlag)> apply;
        // Pointer to the termios flag word that holds the bit.
        tcflag_t termios::*field;
        tcflag_t bit;
        Effect onTrue, onFalse;
    } cases[] = {
        {"ParityCheck", [](TXCommPort& p, TDcbFlag v) { p.SetParityCheck(v); }, &termios::c_iflag, INPCK, Set, Clear},
        {"FlowOutXonXoff", [](TXCommPort& p, TDcbFlag v) { p.SetFlowOutXonXoff(v); }, &termios::c_iflag, IXON, Set,
         Clear},
        {"FlowInXonXoff", [](TXCommPort& p, TDcbFlag v) { p.SetFlowInXonXoff(v); }, &termios::c_iflag, IXOFF, Set,
         Clear},
        {"FlowCts", [](TXCommPort& p, TDcbFlag v) { p.SetFlowCts(v); }, &termios::c_cflag, CRTSCTS, Set, Clear},
        {"ErrorReplacement/IGNPAR", [](TXCommPort& p, TDcbFlag v) { p.SetErrorReplacement(v); }, &termios::c_iflag,
         IGNPAR, Clear, Keep},
        {"ErrorReplacement/PARMRK", [](TXCommPort& p, TDcbFlag v) { p.SetErrorReplacement(v); }, &termios::c_iflag,
         PARMRK, Clear, Keep},
        {"Binary/ICRNL", [](TXCommPort& p, TDcbFlag v) { p.SetBinary(v); }, &termios::c_iflag, ICRNL, Clear, Keep},
        {"Binary/OPOST", [](TXCommPort& p, TDcbFlag v) { p.SetBinary(v); }, &termios::c_oflag, OPOST, Clear, Keep},
        {"Binary/ISIG", [](TXCommPort& p, TDcbFlag v) { p.SetBinary(v); }, &termios::c_lflag, ISIG, Clear, Keep},
    };
    // ErrorReplacement true clears both IGNPAR and PARMRK and Binary true clears ICRNL, OPOST and
    // ISIG, while false leaves them as found.
    for (const Case& c : cases) {
        for (bool before : {true, false}) {
            for (TDcbFlag value : {dcbTrue, dcbFalse, dcbDefault}) {
                SCOPED_TRACE(std::string(c.name) + (before ? " was set, value " : " was clear, value ") +
                             std::to_string(value));
                // Preloads the bit set or clear before each open.
                pty.SetSlave([&](termios& t) {
                    if (before)
                        t.*c.field |= c.bit;
                    else
                        t.*c.field &= ~c.bit;
                });
                TXCommPort p;
                p.SetPortNum(PortNo);
                c.apply(p, value);
                p.Open();
                ASSERT_TRUE(p.GetActive());
                // dcbDefault always maps to Keep; ErrorReplacement false on a slave with IGNPAR
                // set, for example, must leave IGNPAR set.
                Effect e = value == dcbTrue ? c.onTrue : value == dcbFalse ? c.onFalse : Keep;
                bool expected = e == Set || (e == Keep && before);
                EXPECT_EQ((pty.Slave().*c.field & c.bit) != 0, expected);
            }
        }
    }
}

// Linux has one bit for CTS output and RTS input flow control.
TEST(XCommPortLine, FlowCtsAndRtsHandshakeShareCrtscts)
{
    enum Effect { Set, Clear, Keep };
    struct Case {
        TDcbFlag flowCts;
        TRtsFlow rts;
        Effect effect;
    } cases[] = {
        {dcbDefault, rtsDefault, Keep},  {dcbTrue, rtsDefault, Set},    {dcbFalse, rtsDefault, Clear},
        {dcbDefault, rtsHandshake, Set}, {dcbFalse, rtsHandshake, Set}, {dcbDefault, rtsEnable, Clear},
        {dcbDefault, rtsToggle, Clear},  {dcbTrue, rtsDisable, Set},
    };
    // RTS handshake sets CRTSCTS even with FlowCts false, RTS enable or toggle clear it with
    // FlowCts at default, and FlowCts true sets it with RTS disabled; in this table only both at
    // default keep the driver's bit.
    for (const Case& c : cases) {
        for (bool before : {true, false}) {
            SCOPED_TRACE(std::to_string(c.flowCts) + "/" + std::to_string(c.rts) +
                         (before ? " was set" : " was clear"));
            FakeCommSys sys(true);
            if (before)
                sys.attr.c_cflag |= CRTSCTS;
            TXCommPort p(&sys);
            p.SetFlowCts(c.flowCts);
            p.SetRtsControl(c.rts);
            p.Open();
            ASSERT_TRUE(p.GetActive());
            bool expected = c.effect == Set || (c.effect == Keep && before);
            EXPECT_EQ((sys.attr.c_cflag & CRTSCTS) != 0, expected);
        }
    }
}

TEST(XCommPortLine, DtrAndRtsControlSetTheLinesOnOpen)
{
    struct Case {
        TDtrFlow dtr;
        TRtsFlow rts;
        std::vector<std::pair<unsigned long, int>> lineCalls;
    } cases[] = {
        {dtrDefault, rtsDefault, {}},
        {dtrEnable, rtsDisable, {{TIOCMBIS, TIOCM_DTR}, {TIOCMBIC, TIOCM_RTS}}},
        {dtrDisable, rtsEnable, {{TIOCMBIC, TIOCM_DTR}, {TIOCMBIS, TIOCM_RTS}}},
        {dtrHandshake, rtsToggle, {}},
        {dtrDefault, rtsHandshake, {}},
    };
    // Enable sets a line with TIOCMBIS and disable clears it with TIOCMBIC, DTR before RTS;
    // default, handshake and toggle make no line call at open.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dtr) + "/" + std::to_string(c.rts));
        FakeCommSys sys(true);
        TXCommPort p(&sys);
        p.SetDtrControl(c.dtr);
        p.SetRtsControl(c.rts);
        p.Open();
        ASSERT_TRUE(p.GetActive());
        std::vector<std::pair<unsigned long, int>> seen;
        for (const auto& call : sys.Only({"ioctl"}))
            if (call.request == TIOCMBIS || call.request == TIOCMBIC)
                seen.emplace_back(call.request, call.arg);
        EXPECT_EQ(seen, c.lineCalls);
    }
}

TEST(XCommPortLine, LineFailureDoesNotStopTheOpen)
{
    // A pseudo-terminal has no modem lines; the port must still open.
    Pty pty(10);
    ASSERT_TRUE(pty.Ok());
    TXCommPort p;
    p.SetPortNum(10);
    // Enable asks for line calls that fail on this terminal; the port opens anyway.
    p.SetDtrControl(dtrEnable);
    p.SetRtsControl(rtsEnable);
    p.Open();
    EXPECT_TRUE(p.GetActive());
}

// ---- setters on an open port ----

TEST_F(PtyPort, SettersChangeAnOpenPortAtOnce)
{
    FakeCommSys log(false);
    TXCommPort p(&log);
    p.SetPortNum(PortNo);
    ConfigureLikePoller(p);
    p.Open();
    ASSERT_TRUE(p.GetActive());

    // Each setter on an open port takes effect at once, as seen on the slave.
    p.SetBaudRate(19200);
    termios t = pty.Slave();
    EXPECT_EQ(cfgetospeed(&t), speed_t(B19200));
    p.SetStopBits(stbTwo);
    EXPECT_TRUE(pty.Slave().c_cflag & CSTOPB);
    p.SetFlowOutXonXoff(dcbTrue);
    EXPECT_TRUE(pty.Slave().c_iflag & IXON);
    // The slave drops parity, so PARENB is checked in the last tcsetattr asked for.
    p.SetParity(ptyOdd);
    EXPECT_TRUE(pty.Slave().c_cflag & PARODD);
    auto sets = log.Only({"tcsetattr"});
    ASSERT_FALSE(sets.empty());
    EXPECT_TRUE(sets.back().attr.c_cflag & PARENB);
    // Byte size likewise: CS7 is seen only in the call.
    p.SetByteSize(7);
    sets = log.Only({"tcsetattr"});
    EXPECT_EQ(sets.back().attr.c_cflag & CSIZE, tcflag_t(CS7));

    // Back to "default": the driver keeps what it has.
    size_t before = log.Count("tcsetattr");
    p.SetFlowOutXonXoff(dcbDefault);
    p.SetParityCheck(dcbDefault);
    // Setting a flag back to default issues no tcsetattr, so IXON and INPCK keep the values set
    // before.
    EXPECT_EQ(size_t(log.Count("tcsetattr")), before);
    EXPECT_TRUE(pty.Slave().c_iflag & IXON);
    EXPECT_TRUE(pty.Slave().c_iflag & INPCK);
    EXPECT_TRUE(p.GetActive());
}

TEST_F(PtyPort, PortNumberChangeReopensOnTheNewDevice)
{
    // A second pseudo-terminal as COM 8.
    Pty other(PortNo + 1);
    ASSERT_TRUE(other.Ok());
    TXCommPort p;
    p.SetPortNum(PortNo);
    ConfigureLikePoller(p);
    p.Open();
    ASSERT_TRUE(p.GetActive());
    // Changing the number of an open port closes it and opens the new device, and the port stays
    // active.
    p.SetPortNum(PortNo + 1);
    ASSERT_TRUE(p.GetActive());
    EXPECT_EQ(p.GetPortNum(), PortNo + 1);
    ASSERT_TRUE(p.Write("Q", 1));
    EXPECT_EQ(other.Receive(1), Bytes{'Q'});
    // Nothing reaches the first terminal within 10 rounds, about 100 ms.
    EXPECT_TRUE(pty.Receive(1, 10).empty());

    // The first port is free again.
    TXCommPort q;
    // A second port opening COM 7 shows the first was released, exclusive lock included.
    q.SetPortNum(PortNo);
    q.Open();
    EXPECT_TRUE(q.GetActive());
}

// ---- opening and failures ----

TEST(XCommPortOpen, DeviceNameComesFromTheEnvironment)
{
    // With the variable unset or empty, COM n maps to /dev/ttyS(n-1).
    unsetenv("VARTEK_COM3");
    EXPECT_EQ(TXCommPort::DeviceName(3), "/dev/ttyS2");
    setenv("VARTEK_COM3", "", 1);
    EXPECT_EQ(TXCommPort::DeviceName(3), "/dev/ttyS2");
    setenv("VARTEK_COM3", "/dev/pts/77", 1);
    EXPECT_EQ(TXCommPort::DeviceName(3), "/dev/pts/77");
    unsetenv("VARTEK_COM3");
}

TEST(XCommPortOpen, UnusableDeviceLeavesThePortClosedAndReleased)
{
    struct Case {
        const char* device;
    } cases[] = {{"/nonexistent/vartek-tty"}, {"/dev/null"}};
    // A path that does not exist, and a device that opens but with which the port still does not
    // become active.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        setenv("VARTEK_COM11", c.device, 1);
        FakeCommSys log(false);
        TXCommPort p(&log);
        p.SetPortNum(11);
        // SetActive(true) must not throw when the open fails.
        EXPECT_NO_THROW(p.SetActive(true));
        EXPECT_FALSE(p.GetActive());
        EXPECT_FALSE(p.GetGood());
        // Whatever was opened is closed again.
        EXPECT_EQ(log.opened, log.closed);
        // A write on the failed port is refused.
        EXPECT_FALSE(p.Write("x", 1));
    }
    unsetenv("VARTEK_COM11");
}

TEST_F(PtyPort, ReopensWithParityOnAPseudoTerminal)
{
    // A pseudo-terminal keeps no parity; the C library then reports the
    // settings as refused although everything else was taken.
    for (int round = 0; round < 3; ++round) {
        // Each round opens a new port on the same terminal, so the previous round's port must have
        // released it.
        SCOPED_TRACE(round);
        TXCommPort p;
        p.SetPortNum(PortNo);
        ConfigureLikePoller(p);
        p.Open();
        ASSERT_TRUE(p.GetActive());
        // Odd then even must end with PARODD cleared on the slave.
        p.SetParity(ptyOdd);
        p.SetParity(ptyEven);
        EXPECT_FALSE(pty.Slave().c_cflag & PARODD);
    }
}

TEST(XCommPortOpen, DriverMayDropOnlyParityAndSize)
{
    struct Case {
        tcflag_t dropped;
        bool active;
    } cases[] = {
        {PARENB, true},
        {PARENB | CSIZE, true},
        {CRTSCTS, false},
        {CSTOPB, false},
    };
    // Missing parity or size bits after the set are tolerated and the port stays open; missing
    // CRTSCTS or CSTOPB makes Open fail and close the device again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dropped);
        FakeCommSys sys(true);
        sys.dropCflag = c.dropped;
        TXCommPort p(&sys);
        p.SetParity(ptyEven);
        p.SetByteSize(7);
        p.SetStopBits(stbTwo);
        p.SetFlowCts(dcbTrue);
        p.Open();
        EXPECT_EQ(p.GetActive(), c.active);
        EXPECT_EQ(sys.opened - sys.closed, c.active ? 1 : 0);
    }
}

TEST(XCommPortOpen, RefusedSettingsLeaveThePortClosedAndReleased)
{
    FakeCommSys sys(true);
    // tcsetattr fails outright; the device opened once must be closed once.
    sys.setAttrFails = true;
    TXCommPort p(&sys);
    p.Open();
    EXPECT_FALSE(p.GetActive());
    EXPECT_FALSE(p.GetGood());
    EXPECT_EQ(sys.opened, 1);
    EXPECT_EQ(sys.closed, 1);
}

TEST_F(PtyPort, PortIsNotShared)
{
    TXCommPort a, b;
    a.SetPortNum(PortNo);
    b.SetPortNum(PortNo);
    a.Open();
    ASSERT_TRUE(a.GetActive());
    // The first open puts the terminal in exclusive mode, so b's open fails.
    EXPECT_TRUE(pty.Exclusive());
    b.Open();
    EXPECT_FALSE(b.GetActive());
    a.SetActive(false);
    EXPECT_FALSE(a.GetActive());
    // The flag lives in the terminal, not in our descriptor: it must be
    // taken back or nobody but root could open the port again.
    EXPECT_FALSE(pty.Exclusive());
    b.Open();
    EXPECT_TRUE(b.GetActive());
}

TEST(XCommPortOpen, ClosedPortDoesNothing)
{
    FakeCommSys sys(true);
    TXCommPort p(&sys);
    p.Open();
    ASSERT_TRUE(p.GetActive());
    p.Close();
    EXPECT_FALSE(p.GetActive());
    EXPECT_FALSE(p.GetGood());
    // Clearing the log leaves only calls made while closed, and none may happen.
    sys.calls.clear();

    uint8_t buf[4] = {1, 2, 3, 4};
    int n = -1;
    EXPECT_FALSE(p.Read(buf, 4, n));
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(p.Write(buf, 4, n));
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(p.Write(buf, 4));
    EXPECT_EQ(p.GetInQueCount(), 0);
    EXPECT_EQ(p.GetOutQueCount(), 0);
    EXPECT_FALSE(p.Purge(PURGE_RXCLEAR | PURGE_TXCLEAR));
    EXPECT_FALSE(p.GetCTS() || p.GetDSR() || p.GetRing() || p.GetRLSD());
    EXPECT_FALSE(p.WaitTXEmpty());
    EXPECT_FALSE(p.WriteWithMark(buf, 4, 1));
    EXPECT_EQ(p.GetBuf(), "");
    // SetBuf, SetCommMask, Wait and the line and format setters on a closed port make no calls
    // either.
    p.SetBuf("text");
    p.SetCommMask(EV_TXEMPTY);
    EXPECT_EQ(p.GetCommMask(), 0u);
    p.Wait(100);
    p.SetDTR(true);
    p.SetRTS(true);
    p.SetParity(ptyMark);
    p.SetBaudRate(4800);
    p.SetFlowCts(dcbTrue);
    // Closing a port that is already closed makes no call.
    p.Close();
    EXPECT_TRUE(sys.calls.empty());
    // The setters still keep their values for the next open.
    EXPECT_TRUE(p.GetDTR());
    EXPECT_EQ(p.GetParity(), ptyMark);
    EXPECT_EQ(p.GetBaudRate(), 4800);
}

TEST(XCommPortOpen, CommMaskIsKeptWhileOpen)
{
    FakeCommSys sys(true);
    TXCommPort p(&sys);
    p.Open();
    // The mask reads back while open, but a reopen starts again at 0.
    p.SetCommMask(EV_TXEMPTY | EV_RXCHAR);
    EXPECT_EQ(p.GetCommMask(), EV_TXEMPTY | EV_RXCHAR);
    p.Close();
    p.Open();
    EXPECT_EQ(p.GetCommMask(), 0u);
}

TEST(XCommPortOpen, NewComponentDefaults)
{
    TXCommPort p;
    EXPECT_FALSE(p.GetActive());
    // A new port is COM 1 at 9600, 8 bits, no parity, one stop bit, with every flag and line
    // control at default and 16384-byte queues.
    EXPECT_EQ(p.GetPortNum(), 1);
    EXPECT_EQ(p.GetBaudRate(), 9600);
    EXPECT_EQ(p.GetByteSize(), 8);
    EXPECT_EQ(p.GetParity(), ptyNone);
    EXPECT_EQ(p.GetStopBits(), stbOne);
    for (TDcbFlag f : {p.GetAbortOnError(), p.GetBinary(), p.GetParityCheck(), p.GetFlowCts(), p.GetFlowDsr(),
                       p.GetDsrSensitivity(), p.GetTXContinueOnXoff(), p.GetFlowOutXonXoff(), p.GetFlowInXonXoff(),
                       p.GetErrorReplacement(), p.GetNullStrip()})
        EXPECT_EQ(f, dcbDefault);
    EXPECT_EQ(p.GetDtrControl(), dtrDefault);
    EXPECT_EQ(p.GetRtsControl(), rtsDefault);
    EXPECT_EQ(p.GetInQueueSize(), 16384);
    EXPECT_EQ(p.GetOutQueueSize(), 16384);
    EXPECT_FALSE(p.GetDTR());
    EXPECT_FALSE(p.GetRTS());
    EXPECT_EQ(p.GetByteTimeOut(), 0);
}

TEST(XCommPortOpen, SettersClamp)
{
    struct Case {
        std::function<void(TXCommPort&, int)> set;
        std::function<int(const TXCommPort&)> get;
        int in, out;
    };
    auto port = [](TXCommPort& p, int v) { p.SetPortNum(v); };
    auto portGet = [](const TXCommPort& p) { return p.GetPortNum(); };
    auto size = [](TXCommPort& p, int v) { p.SetByteSize(v); };
    auto sizeGet = [](const TXCommPort& p) { return p.GetByteSize(); };
    auto bto = [](TXCommPort& p, int v) { p.SetByteTimeOut(v); };
    auto btoGet = [](const TXCommPort& p) { return p.GetByteTimeOut(); };
    // Port numbers clamp to 1..32, byte sizes to 4..8 and the byte timeout to 0..10000.
    const Case cases[] = {
        {port, portGet, 0, 1},   {port, portGet, -5, 1}, {port, portGet, 40, 32},     {port, portGet, 32, 32},
        {port, portGet, 17, 17}, {size, sizeGet, 9, 8},  {size, sizeGet, 3, 4},       {size, sizeGet, 4, 4},
        {size, sizeGet, 6, 6},   {bto, btoGet, -1, 0},   {bto, btoGet, 20000, 10000}, {bto, btoGet, 250, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        TXCommPort p;
        c.set(p, c.in);
        EXPECT_EQ(c.get(p), c.out);
    }
}

// ---- queues, lines and waits on a fake device ----

TEST(XCommPortFake, PurgeFlagsChooseTheQueue)
{
    struct Case {
        uint32_t flags;
        int queue;  // -1: no flush
    } cases[] = {
        {PURGE_RXCLEAR, TCIFLUSH},
        {PURGE_TXCLEAR, TCOFLUSH},
        {PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT, TCIOFLUSH},
        {PURGE_RXABORT | PURGE_TXABORT, -1},
    };
    // Clear flags pick TCIFLUSH, TCOFLUSH or TCIOFLUSH for receive, send or both; abort flags
    // alone flush nothing, yet Purge still returns true.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        FakeCommSys sys(true);
        TXCommPort p(&sys);
        p.Open();
        sys.calls.clear();
        EXPECT_TRUE(p.Purge(c.flags));
        auto flushes = sys.Only({"flush"});
        if (c.queue < 0) {
            EXPECT_TRUE(flushes.empty());
        } else {
            ASSERT_EQ(flushes.size(), 1u);
            EXPECT_EQ(flushes[0].request, static_cast<unsigned long>(c.queue));
        }
    }
}

TEST(XCommPortFake, ModemLines)
{
    struct Case {
        int bits;
        bool cts, dsr, ring, rlsd;
    } cases[] = {
        {TIOCM_CTS | TIOCM_RI, true, false, true, false},
        {TIOCM_DSR | TIOCM_CD, false, true, false, true},
        {0, false, false, false, false},
    };
    // CTS, DSR, Ring and RLSD read TIOCM_CTS, TIOCM_DSR, TIOCM_RI and TIOCM_CD.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        FakeCommSys sys(true);
        TXCommPort p(&sys);
        p.Open();
        sys.modemBits = c.bits;
        EXPECT_EQ(p.GetCTS(), c.cts);
        EXPECT_EQ(p.GetDSR(), c.dsr);
        EXPECT_EQ(p.GetRing(), c.ring);
        EXPECT_EQ(p.GetRLSD(), c.rlsd);
    }

    FakeCommSys sys(true);
    TXCommPort p(&sys);
    p.Open();
    p.SetDTR(true);
    EXPECT_TRUE(sys.modemBits & TIOCM_DTR);
    p.SetRTS(true);
    EXPECT_TRUE(sys.modemBits & TIOCM_RTS);
    // SetDTR(false) clears only DTR and leaves RTS set.
    p.SetDTR(false);
    EXPECT_FALSE(sys.modemBits & TIOCM_DTR);
    EXPECT_TRUE(sys.modemBits & TIOCM_RTS);
}

TEST(XCommPortFake, WriteGivesUpAfterItsTimeout)
{
    struct Case {
        int chunk, limit, count;
        bool ok;
        int written;
        int64_t maxElapsed;
    } cases[] = {
        {-1, -1, 40, true, 40, 0},           // taken at once
        {7, -1, 20, true, 20, 0},            // in pieces, no waiting needed
        {0, -1, 50, false, 0, 10 + 2 * 50},  // device never takes a byte
        {5, 12, 20, false, 12, 10 + 2 * 20},
    };
    // Writing gives up after 10 plus 2 per byte of fake clock time, so 50 bytes never taken fail
    // after 110, and a device stuck at 12 of 20 bytes fails after 50 with 12 written; a device
    // that keeps taking bytes needs no waiting.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.chunk) + "/" + std::to_string(c.limit));
        FakeCommSys sys(true);
        TXCommPort p(&sys);
        p.Open();
        // writeChunk is -1 for a device taking everything at once and 0 for one taking nothing;
        // writeLimit caps the total taken, -1 for no cap.
        sys.writeChunk = c.chunk;
        sys.writeLimit = c.limit;
        std::vector<uint8_t> data(size_t(c.count), 0x55);
        int written = -1;
        int64_t start = sys.clock;
        EXPECT_EQ(p.Write(data.data(), c.count, written), c.ok);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(sys.clock - start, c.maxElapsed);
    }
}

TEST(XCommPortFake, WaitTXEmptyIsBoundedWhenTheQueueDoesNotDrain)
{
    FakeCommSys sys(true);
    TXCommPort p(&sys);
    // Even parity adds a bit, giving the 11 bits per byte in the estimate.
    p.SetParity(ptyEven);
    p.Open();
    sys.outQueue = 100;  // 100 bytes of 11 bits need about 115 ms at 9600
    int64_t start = sys.clock;
    // The queue never empties: WaitTXEmpty returns false without calling drain, after waiting
    // longer than the estimated send time but less than 1000.
    EXPECT_FALSE(p.WaitTXEmpty());
    EXPECT_EQ(sys.Count("drain"), 0);
    EXPECT_GT(sys.clock - start, 115);
    EXPECT_LT(sys.clock - start, 1000);
}

TEST(XCommPortFake, WaitTXEmptyDrainsThenSettles)
{
    FakeCommSys sys(true);
    TXCommPort p(&sys);
    // A byte timeout of 5 is expected to give five output-queue queries after the drain.
    p.SetByteTimeOut(5);
    p.Open();
    sys.calls.clear();
    EXPECT_TRUE(p.WaitTXEmpty());
    ASSERT_EQ(sys.Count("drain"), 1);
    size_t drainAt = 0;
    // Finds where the single drain was called.
    while (sys.calls[drainAt].what != "drain")
        ++drainAt;
    int queriesAfter = 0;
    for (size_t i = drainAt + 1; i < sys.calls.size(); ++i)
        queriesAfter += sys.calls[i].what == "ioctl" && sys.calls[i].request == TIOCOUTQ;
    EXPECT_EQ(queriesAfter, 5);
}

TEST(XCommPortFake, WaitMakesClampedNumberOfQueries)
{
    // Wait makes one ioctl per unit asked, none for a negative count and at most 10000.
    for (auto [n, queries] : {std::pair{3, 3}, {-4, 0}, {20000, 10000}}) {
        SCOPED_TRACE(n);
        FakeCommSys sys(true);
        TXCommPort p(&sys);
        p.Open();
        sys.calls.clear();
        p.Wait(n);
        EXPECT_EQ(sys.Count("ioctl"), queries);
    }
}

// ---- 9-bit addressed writes ----

namespace {

// Parity changes, writes and drains, in order, as text.
std::vector<std::string> MarkTrace(const FakeCommSys& sys)
{
    std::vector<std::string> out;
    for (const auto& c : sys.Only({"tcsetattr", "write", "drain"})) {
        if (c.what == "tcsetattr") {
            tcflag_t f = c.attr.c_cflag;
            // Only PARENB with CMSPAR counts as sticky parity; PARODD then means mark and its
            // absence space, and anything else shows as other.
            bool sticky = (f & PARENB) && (f & CMSPAR);
            out.push_back(!sticky ? "other" : (f & PARODD) ? "mark" : "space");
        } else if (c.what == "write") {
            std::string w = "W";
            for (uint8_t b : c.data)
                w += " " + std::to_string(b);
            out.push_back(w);
        } else {
            out.push_back("drain");
        }
    }
    return out;
}

}  // namespace

TEST(XCommPortMark, ParityFollowsTheAddressByte)
{
    struct Case {
        int count, index;
        std::vector<std::string> trace;
    } cases[] = {
        {4, 0, {"mark", "W 0", "drain", "space", "W 1 2 3", "drain"}},
        {6, 3, {"space", "W 0 1 2", "drain", "mark", "W 3", "drain", "space", "W 4 5", "drain"}},
        {4, 3, {"space", "W 0 1 2", "drain", "mark", "W 3", "drain", "space", "drain"}},
        {1, 0, {"mark", "W 0", "drain", "space", "drain"}},
    };
    // Bytes before the index go with space parity, the byte at it with mark, the rest with space
    // again; every write is followed by a drain, and space is set even when nothing follows, so
    // 4@3 ends with space and a drain but no write.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + "@" + std::to_string(c.index));
        FakeCommSys sys(true);
        TXCommPort p(&sys);
        ConfigureLikePoller(p);
        // DTR on and RTS off are stored so their restoring can be checked.
        p.SetDTR(true);
        p.SetRTS(false);
        p.Open();
        ASSERT_TRUE(p.GetActive());
        sys.calls.clear();
        std::vector<uint8_t> data;
        for (int i = 0; i < c.count; ++i)
            data.push_back(uint8_t(i));
        EXPECT_TRUE(p.WriteWithMark(data.data(), c.count, c.index));
        EXPECT_EQ(MarkTrace(sys), c.trace);
        EXPECT_EQ(p.GetParity(), ptySpace);

        // After every parity change RTS and DTR are put back as stored.
        int steps = 0;
        // After each tcsetattr the next two calls clear RTS and set DTR, putting back the stored
        // lines.
        for (size_t i = 0; i < sys.calls.size(); ++i) {
            if (sys.calls[i].what != "tcsetattr")
                continue;
            ++steps;
            ASSERT_LT(i + 2, sys.calls.size());
            EXPECT_EQ(sys.calls[i + 1].request, static_cast<unsigned long>(TIOCMBIC));
            EXPECT_EQ(sys.calls[i + 1].arg, TIOCM_RTS);
            EXPECT_EQ(sys.calls[i + 2].request, static_cast<unsigned long>(TIOCMBIS));
            EXPECT_EQ(sys.calls[i + 2].arg, TIOCM_DTR);
        }
        // Three parity changes when bytes precede the address byte, two when it is first.
        EXPECT_EQ(steps, c.index > 0 ? 3 : 2);
    }
}

TEST_F(PtyPort, MarkedWriteDeliversEveryByteInOrder)
{
    TXCommPort p;
    p.SetPortNum(PortNo);
    ConfigureLikePoller(p);
    p.Open();
    ASSERT_TRUE(p.GetActive());
    Bytes frame = {0xF2, 0x05, 0x00, 0x10, 0x20, 0xF1};
    // Index 1 marks the second byte; the pseudo-terminal must still get all six in order, and
    // parity is left at space.
    EXPECT_TRUE(p.WriteWithMark(frame.data(), int(frame.size()), 1));
    EXPECT_EQ(pty.Receive(frame.size()), frame);
    EXPECT_EQ(p.GetParity(), ptySpace);
}

TEST(XCommPortMark, RefusesIndexOutsideTheBuffer)
{
    // An index below zero, an index equal to the count, or any index with a count of 0 is refused
    // before any parity change or write.
    for (auto [count, index] : {std::pair{4, -1}, {4, 4}, {0, 0}}) {
        SCOPED_TRACE(std::to_string(count) + "@" + std::to_string(index));
        FakeCommSys sys(true);
        TXCommPort p(&sys);
        p.Open();
        sys.calls.clear();
        uint8_t data[4] = {1, 2, 3, 4};
        EXPECT_FALSE(p.WriteWithMark(data, count, index));
        EXPECT_EQ(sys.Count("write"), 0);
        EXPECT_EQ(sys.Count("tcsetattr"), 0);
    }
}

TEST(XCommPortMark, StopsWhenAWriteFailsAndLeavesSpaceParity)
{
    FakeCommSys sys(true);
    TXCommPort p(&sys);
    ConfigureLikePoller(p);
    p.Open();
    sys.calls.clear();
    sys.writeChunk = 0;  // the address byte never leaves
    uint8_t data[4] = {1, 2, 3, 4};
    EXPECT_FALSE(p.WriteWithMark(data, 4, 0));
    // Every write call carried no bytes.
    for (const auto& w : sys.Only({"write"}))
        EXPECT_TRUE(w.data.empty());
    std::vector<std::string> trace = MarkTrace(sys);
    ASSERT_FALSE(trace.empty());
    // Parity went to mark first and was still put back to space after the failure.
    EXPECT_EQ(trace.front(), "mark");
    EXPECT_EQ(trace.back(), "space");
    EXPECT_EQ(p.GetParity(), ptySpace);
}

TEST(XCommPortMark, RefusedParityChangeSendsNothing)
{
    FakeCommSys sys(true);
    TXCommPort p(&sys);
    p.Open();
    // With tcsetattr failing, mark parity cannot be set and nothing is written.
    sys.setAttrFails = true;
    uint8_t data[3] = {1, 2, 3};
    EXPECT_FALSE(p.WriteWithMark(data, 3, 1));
    EXPECT_EQ(sys.Count("write"), 0);
}
