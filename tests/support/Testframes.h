// Frames as they travel on the wire, for tests that play the controller:
// a reply in its packed form and a sent request unpacked. Written here from
// the protocol, not from the library's constants, so that the library's
// framing is checked against them. Inline; the FCS comes from the library.
#pragma once

#include "Vartekcrchelper.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vtest {

constexpr uint8_t kReplyStart = 0xF2;
constexpr uint8_t kEscape = 0xF3;
// Start bytes and the escape: the bytes a frame's body may not carry as such.
constexpr bool IsFrameByte(uint8_t b)
{
    return b >= 0xF1 && b <= 0xF3;
}

// Escapes every byte after the start byte that could be read as a frame
// boundary.
inline std::vector<uint8_t> Stuff(const std::vector<uint8_t>& frame)
{
    std::vector<uint8_t> packed;
    for (std::size_t i = 0; i < frame.size(); ++i) {
        if (i > 0 && IsFrameByte(frame[i])) {
            packed.push_back(kEscape);
            packed.push_back(uint8_t(~frame[i]));
        } else {
            packed.push_back(frame[i]);
        }
    }
    return packed;
}

// A reply frame as the controller builds it, before stuffing; fcsXor
// spoils its check sum.
inline std::vector<uint8_t> ReplyFrameRaw(int addr, int code, const std::vector<uint8_t>& data, uint16_t fcsXor = 0)
{
    std::vector<uint8_t> f = {kReplyStart, uint8_t(addr), uint8_t(data.size() & 0xFF), uint8_t(data.size() >> 8),
                              uint8_t(code)};
    f.insert(f.end(), data.begin(), data.end());
    uint16_t fcs = uint16_t(~Vartekcrchelper::Fcs16(Vartekcrchelper::FcsInit, f.data(), int(f.size())));
    fcs ^= fcsXor;
    f.push_back(uint8_t(fcs & 0xFF));
    f.push_back(uint8_t(fcs >> 8));
    return f;
}

// The same in its packed (wire) form.
inline std::vector<uint8_t> ReplyFrame(int addr, int code, const std::vector<uint8_t>& data, uint16_t fcsXor = 0)
{
    return Stuff(ReplyFrameRaw(addr, code, data, fcsXor));
}

// Unstuffs a sent request.
inline std::vector<uint8_t> Unstuff(const std::vector<uint8_t>& packed)
{
    std::vector<uint8_t> out;
    bool esc = false;
    for (uint8_t b : packed) {
        if (esc) {
            out.push_back(uint8_t(~b));
            esc = false;
        } else if (b == kEscape) {
            esc = true;
        } else {
            out.push_back(b);
        }
    }
    return out;
}

}  // namespace vtest
