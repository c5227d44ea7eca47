// The simulator's transports and event loop: UDP endpoints on loopback
// addresses, serial lines on pseudo-terminals, the LAN search socket and the
// control channel, all served by one thread through RunOnce.
#pragma once

#include "Simclock.h"
#include "Simcontroller.h"
#include "Simframe.h"
#include "Simoptions.h"
#include "Vartekcapture.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <vector>

class TSimServer {
public:
    explicit TSimServer(TSimClock& clock);
    TSimServer(const TSimServer&) = delete;
    TSimServer& operator=(const TSimServer&) = delete;
    ~TSimServer();

    // ---- before Start ----

    // Creates the controller and loads its state file; null with error when
    // the description is refused (non-loopback address, duplicate place...).
    TSimController* Add(const TSimControllerSpec& spec, std::string& error);
    // port -1: no search; 0: any free port. broadcast: also 127.255.255.255.
    void SetSearch(int port, bool broadcast);
    void SetControlTcp(const std::string& ip, int port);
    void SetControlUnix(const std::string& path);
    // Every frame received and sent goes there too (null: none).
    void SetCapture(std::shared_ptr<TVartekCapture> value) { capture = std::move(value); }
    // Everything from parsed options.
    bool Configure(const TSimOptions& options, std::string& error);

    // Binds and opens every endpoint; false with error (and nothing left
    // open) when one cannot be.
    bool Start(std::string& error);
    void Stop();

    // Waits up to timeoutMs for input (or until the next delayed output is
    // due), handles what has arrived and sends what is due. Returns the number
    // of datagrams, reads, connections and outputs handled.
    int RunOnce(int timeoutMs);

    bool StopRequested() const { return stopRequested; }
    void RequestStop() { stopRequested = true; }

    // ---- after Start ----

    TSimController* Find(const std::string& name) const;
    std::vector<TSimController*> Controllers() const;
    // Bound UDP port of a UDP controller, 0 otherwise.
    int UdpPort(const TSimController* c) const;
    // Slave path of the pseudo-terminal of a serial controller.
    std::string PtyPath(const TSimController* c) const;
    int SearchPort() const { return searchPort; }
    int ControlPort() const { return controlPort; }
    // One line per endpoint, as printed at start.
    std::vector<std::string> Describe() const;
    // Outputs waiting for their time.
    int PendingOutputs() const { return static_cast<int>(outputs.size()); }
    // Outputs sent since the start (datagrams and pieces written to lines).
    int64_t SentCount() const { return sentTotal; }
    // Waits until the host side of c's pseudo-terminal has bytes to read.
    bool WaitPtyReadable(const TSimController* c, int timeoutMs) const;

    // One control command; the answer is one line without its newline.
    std::string Command(const std::string& line);
    // Saves every controller that has a save file; false with the errors.
    bool SaveAll(std::string& errors);
    // Writes what control clients still have to read (before exiting).
    void FlushControl(int timeoutMs);

private:
    struct Node {
        std::unique_ptr<TSimController> ctl;
        TSimControllerSpec spec;
        int endpoint = -1;  // index into udps or ptys
    };
    struct UdpEndpoint {
        std::string ip;
        int port = 0;
        int fd = -1;
        std::vector<TSimController*> ctls;
    };
    struct PtyLine {
        std::string name;
        int master = -1;
        int slave = -1;  // kept open so the line never hangs up
        std::string path;
        TSimFrameReader reader;
        std::vector<TSimController*> ctls;
        std::vector<uint8_t> pendingWrite;
        // baud > 0: each byte leaves when the line would have carried it.
        int baud = 0;
        int64_t freeNs = 0;  // when the line is next idle
        std::deque<std::pair<int64_t, uint8_t>> paced;
        int64_t ByteNs() const { return 11'000'000'000LL / baud; }
    };
    struct SearchSocket {
        std::string ip;
        int fd = -1;
        bool broadcast = false;
    };
    struct Output {
        int64_t due = 0;
        uint64_t seq = 0;
        bool udp = true;
        int endpoint = 0;
        sockaddr_in to{};
        std::vector<uint8_t> bytes;
    };
    struct Client {
        int fd = -1;
        std::string in;
        std::string out;
        bool closing = false;
    };

    const Node* NodeOf(const TSimController* c) const;
    bool OpenUdp(UdpEndpoint& ep, std::string& error);
    bool OpenPty(PtyLine& line, std::string& error);
    bool OpenSearch(std::string& error);
    bool OpenControl(std::string& error);
    int ReadUdp(int index);
    int ReadPty(int index);
    int ReadSearch(SearchSocket& s);
    int AcceptClient();
    int ServeClient(Client& c, bool readable, bool writable);
    void Dispatch(const uint8_t* frame, int count, std::vector<TSimController*>& ctls, const TSimPeer& peer, bool udp,
                  int endpoint, const sockaddr_in& from);
    void Queue(std::vector<TSimOutput> pieces, bool udp, int endpoint, const sockaddr_in& to);
    int FlushOutputs();
    void WritePty(PtyLine& line);
    // Moves the paced bytes that are due into the line; true when any moved.
    bool PacePty(PtyLine& line, int64_t now);

    TSimClock& clock;
    std::vector<Node> nodes;
    std::vector<UdpEndpoint> udps;
    std::vector<PtyLine> ptys;
    std::vector<SearchSocket> searches;
    std::vector<Output> outputs;
    std::vector<Client> clients;
    uint64_t nextSeq = 0;
    int64_t sentTotal = 0;
    int searchPortWanted = -1;
    bool searchBroadcast = true;
    int searchPort = 0;
    std::string controlIp;
    int controlPortWanted = -1;
    std::string controlUnix;
    int controlFd = -1;
    int controlPort = 0;
    bool started = false;
    bool stopRequested = false;
    std::shared_ptr<TVartekCapture> capture;
    void CaptureFrame(int direction, TVartekCaptureVerdict verdict, const uint8_t* wire, int count, bool udp,
                      int endpoint, const sockaddr_in& peer);
};
