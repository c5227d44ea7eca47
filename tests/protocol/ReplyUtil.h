// Reply frames for tests: built unpacked with their FCS, then stuffed the way
// a controller sends them.
#pragma once

#include "TestUtil.h"
#include "Testframes.h"
#include "Vartekcrchelper.h"
#include "Vartekreply.h"

#include <vector>

namespace replytest {

// F2, address, data length, code, data, FCS. dataLen < 0 takes data's size.
inline std::vector<uint8_t> Frame(int code, const std::vector<uint8_t>& data, int addr = 1, int dataLen = -1)
{
    int n = dataLen < 0 ? int(data.size()) : dataLen;
    std::vector<uint8_t> f(5 + data.size() + 2);
    f[0] = 0xF2;
    f[1] = uint8_t(addr);
    f[2] = uint8_t(n & 0xFF);
    f[3] = uint8_t(n >> 8);
    f[4] = uint8_t(code);
    for (size_t i = 0; i < data.size(); ++i)
        f[5 + i] = data[i];
    int body = int(5 + data.size());
    uint16_t crc = ~Vartekcrchelper::Fcs16(Vartekcrchelper::FcsInit, f.data(), body);
    f[body] = uint8_t(crc & 0xFF);
    f[body + 1] = uint8_t(crc >> 8);
    return f;
}

// The byte-stuffed form as a controller sends it, written independently of
// the library so that its unstuffing is checked against it; any length.
inline std::vector<uint8_t> Packed(const std::vector<uint8_t>& unpacked)
{
    return vtest::Stuff(unpacked);
}

inline void Feed(TVartekReply& r, const std::vector<uint8_t>& bytes)
{
    r.Acquire(bytes.data(), int(bytes.size()));
}

// A reply holding the packed frame of code with data.
inline void Receive(TVartekReply& r, int code, const std::vector<uint8_t>& data)
{
    r.Clear();
    Feed(r, Packed(Frame(code, data)));
}

}  // namespace replytest
