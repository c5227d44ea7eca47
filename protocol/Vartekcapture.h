// Packet capture of protocol frames in pcapng, for Wireshark and tshark.
//
// One interface of link type LINKTYPE_USER0 (147). Each enhanced packet
// block carries our own record (all numbers little-endian):
//
//   0  u8   record version (1)
//   1  u8   direction: 0 request (host to controller), 1 reply (controller to host)
//   2  u8   channel kind: 1 serial, 2 UDP
//   3  u8   verdict (TVartekCaptureVerdict)
//   4  u8   flags: bit 0 authorization bytes masked, bit 1 FCS of the frame
//           as received/sent was good, bit 2 written by the controller side
//   5  u8   bus address of the controller
//   6  u16  W, length of the frame as on the wire (byte-stuffed)
//   8  u16  F, length of the frame unstuffed
//   10 u8   C, length of the channel block
//   11 C    channel block: serial: device path (ASCII); UDP: host IPv4 (4,
//           first octet first), host port u16, controller IPv4 (4),
//           controller port u16
//   .. W    the frame as on the wire
//   .. F    the frame unstuffed
//
// Masked bytes (authorization blocks of every request, of SetAuth records
// and of authorization replies) are written as 0x2A in both forms; on the
// wire form both bytes of an escape pair are replaced, so the lengths stay.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

enum class TVartekCaptureVerdict : uint8_t {
    Sent = 0,  // request handed to the channel
    Good = 1,  // intact reply, accepted for the request
    BadFcs = 2,
    BadAddress = 3,   // intact reply from another bus address
    BadLength = 4,    // data length beyond what a reply may carry
    Incomplete = 5,   // part of a reply when the wait ran out
    NoAnswer = 6,     // nothing at all (record without a frame)
    NotAccepted = 7,  // intact reply whose code does not answer the request (dropped as late)
    Received = 8,     // controller side: intact request received
    Stale = 9,        // intact reply of the right code that answers an earlier request (dropped)
};

struct TVartekCaptureChannel {
    int Kind = 0;  // 1 serial, 2 UDP
    int BusAddr = 0;
    std::string Device;  // serial
    std::string HostIp;  // UDP
    int HostPort = 0;
    std::string ControllerIp;
    int ControllerPort = 0;
    bool ControllerSide = false;
};

class TVartekCapture {
public:
    // Writer of path, shared by every user of the same path in this process.
    // A file that exists is appended to (a new section). report is called
    // once, with the reason, when the file cannot be written; the traffic
    // goes on regardless.
    static std::shared_ptr<TVartekCapture> Open(const std::string& path, bool showAuth,
                                                std::function<void(const std::string&)> report = {});

    // The capture a host program asked for once for all its connections
    // (command line, program settings); empty path: none. Failures are
    // written to stderr once.
    static void SetProcessDefault(const std::string& path, bool showAuth);
    static std::shared_ptr<TVartekCapture> ProcessDefault();

    TVartekCapture(const TVartekCapture&) = delete;
    TVartekCapture& operator=(const TVartekCapture&) = delete;
    ~TVartekCapture();

    // One frame as on the wire (byte-stuffed); count 0 for a record without
    // a frame (no answer).
    void Write(const TVartekCaptureChannel& channel, int direction, TVartekCaptureVerdict verdict, const uint8_t* wire,
               int count);

    bool GetFailed() const;
    std::string GetError() const;
    std::string GetPath() const { return Path; }
    bool GetShowAuth() const { return ShowAuth; }
    int GetWritten() const;

    static constexpr int LinkType = 147;

private:
    TVartekCapture(const std::string& path, bool showAuth, std::function<void(const std::string&)> report);
    bool Start();
    bool Put(const std::string& block);
    void Fail(const std::string& reason);

    mutable std::mutex Lock;
    std::string Path;
    bool ShowAuth = false;
    std::function<void(const std::string&)> Report;
    std::FILE* File = nullptr;
    bool Failed = false;
    std::string Error;
    int Written = 0;
};

// Byte positions of an unstuffed frame that carry authorization codes.
void VartekCaptureSecrets(const uint8_t* frame, int count, bool* secret);
