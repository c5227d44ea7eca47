// A scripted channel behind the poller's channel seam: records what is sent
// and lets the test put reply bytes (serial) or datagrams (UDP) in front of
// the poller. Inline: include it where the protocol library is available.
#pragma once

#include "Testframes.h"
#include "Vartekrequest.h"
#include "Vartektransport.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace vtest {

struct TSent {
    std::vector<uint8_t> frame;  // unstuffed
    std::string host;
    int port;
    int Code() const { return frame.size() > 4 ? frame[4] : -1; }
    int Addr() const { return frame.size() > 1 ? frame[1] : -1; }
};

class TFakeChannel : public TVartekTransport {
public:
    explicit TFakeChannel(int type) : type(type) {}

    int OutQueue() override { return outQueue; }
    int InQueue() override { return int(inbound.size()); }
    int Read(uint8_t* buf, int count) override
    {
        int n = 0;
        while (n < count && !inbound.empty()) {
            buf[n++] = inbound.front();
            inbound.pop_front();
        }
        return n;
    }
    bool Send(const uint8_t* data, int count, const std::string& host, int port, bool& invalidHost) override
    {
        invalidHost = false;
        sent.push_back({Unstuff(std::vector<uint8_t>(data, data + count)), host, port});
        if (respond)
            respond(sent.back());
        return true;
    }
    void Drain() override
    {
        ++drains;
        while (!datagrams.empty()) {
            auto d = std::move(datagrams.front());
            datagrams.pop_front();
            if (OnDatagram)
                OnDatagram(this, d.bytes.data(), int(d.bytes.size()), d.ip, 2048);
        }
    }

    // Serial: bytes become readable; UDP: a datagram from ip.
    void Answer(const std::vector<uint8_t>& bytes, const std::string& ip = "")
    {
        if (type == VartekChannel::Serial)
            inbound.insert(inbound.end(), bytes.begin(), bytes.end());
        else
            datagrams.push_back({bytes, ip});
    }

    struct Datagram {
        std::vector<uint8_t> bytes;
        std::string ip;
    };

    int type;
    int outQueue = 0;
    std::deque<uint8_t> inbound;
    std::deque<Datagram> datagrams;
    std::vector<TSent> sent;
    std::function<void(const TSent&)> respond;
    int drains = 0;  // reads of the socket (UDP)
};

}  // namespace vtest
