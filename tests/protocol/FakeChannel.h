// A scripted channel for poller tests: records what is sent and lets the test
// put reply bytes (serial) or datagrams (UDP) in front of the poller.
#pragma once

#include "Vartekcrchelper.h"
#include "Vartekrequest.h"
#include "Vartektransport.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

// A reply frame in its packed (wire) form.
inline std::vector<uint8_t> ReplyFrame(int addr, int code, const std::vector<uint8_t>& data)
{
    // Header of a reply: start byte F2, address, data length low byte then high byte, code.
    std::vector<uint8_t> f = {0xF2, uint8_t(addr), uint8_t(data.size() & 0xFF), uint8_t(data.size() >> 8),
                              uint8_t(code)};
    f.insert(f.end(), data.begin(), data.end());
    // The FCS is the complement of Fcs16 over the header and data, starting from 0xFFFF, stored
    // low byte first.
    uint16_t crc = ~Vartekcrchelper::Fcs16(0xFFFF, f.data(), int(f.size()));
    f.push_back(crc & 0xFF);
    f.push_back(crc >> 8);
    // The start byte is kept as is; any later byte from F1 to F3 becomes F3 followed by its
    // complement, so F2 becomes F3 0D.
    std::vector<uint8_t> packed = {f[0]};
    for (size_t i = 1; i < f.size(); ++i) {
        if (f[i] >= 0xF1 && f[i] <= 0xF3) {
            packed.push_back(0xF3);
            packed.push_back(uint8_t(~f[i]));
        } else {
            packed.push_back(f[i]);
        }
    }
    return packed;
}

// Unstuffs a sent request.
inline std::vector<uint8_t> Unstuff(const std::vector<uint8_t>& packed)
{
    // F3 marks the next byte as complemented; an F3 at the very end has no partner and is dropped.
    std::vector<uint8_t> out;
    bool esc = false;
    for (uint8_t b : packed) {
        if (esc) {
            out.push_back(uint8_t(~b));
            esc = false;
        } else if (b == 0xF3) {
            esc = true;
        } else {
            out.push_back(b);
        }
    }
    return out;
}

// One request captured by Send, with the target it was sent to; Code and Addr give -1 when the
// frame is too short to hold them.
struct Sent {
    std::vector<uint8_t> frame;  // unstuffed
    std::string host;
    int port;
    int Code() const { return frame.size() > 4 ? frame[4] : -1; }
    int Addr() const { return frame.size() > 1 ? frame[1] : -1; }
};

class FakeChannel : public TVartekTransport {
public:
    explicit FakeChannel(int type) : type(type) {}

    int OutQueue() override { return outQueue; }
    int InQueue() override { return int(inbound.size()); }
    // Hands out queued serial bytes front first, at most count of them, and returns how many were
    // given.
    int Read(uint8_t* buf, int count) override
    {
        int n = 0;
        while (n < count && !inbound.empty()) {
            buf[n++] = inbound.front();
            inbound.pop_front();
        }
        return n;
    }
    // respond runs inside Send, so a test can queue the answer before the poller goes on waiting
    // for it.
    bool Send(const uint8_t* data, int count, const std::string& host, int port, bool& invalidHost) override
    {
        invalidHost = false;
        sent.push_back({Unstuff(std::vector<uint8_t>(data, data + count)), host, port});
        if (respond)
            respond(sent.back());
        return true;
    }
    // Delivers queued datagrams in arrival order, each with port 2048; with no OnDatagram set,
    // they are still removed and so are lost.
    void Drain() override
    {
        while (!datagrams.empty()) {
            auto d = datagrams.front();
            datagrams.pop_front();
            if (OnDatagram)
                OnDatagram(this, d.bytes.data(), int(d.bytes.size()), d.ip, 2048);
        }
    }

    // Serial: bytes become readable; UDP: a datagram from ip.
    void Answer(const std::vector<uint8_t>& bytes, const std::string& ip = "")
    {
        // Type 1 means serial; every other type is handled as UDP.
        if (type == 1)
            inbound.insert(inbound.end(), bytes.begin(), bytes.end());
        else
            datagrams.push_back({bytes, ip});
    }

    struct Datagram {
        std::vector<uint8_t> bytes;
        std::string ip;
    };

    int type;
    // The value OutQueue reports; the test sets it directly to stand for unsent bytes.
    int outQueue = 0;
    std::deque<uint8_t> inbound;
    std::deque<Datagram> datagrams;
    std::vector<Sent> sent;
    std::function<void(const Sent&)> respond;
};
