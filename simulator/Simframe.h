// Frames on the controller's side: request frames collected from a byte
// stream or a datagram, reply frames built and stuffed with the protocol
// library's frame code.
#pragma once

#include "Vartekbase.h"

#include <cstdint>
#include <functional>
#include <vector>

class TSimFrame : public TVartekBase {
public:
    // Unpacked reply: 0xF2, address, data length, code, data, FCS. False when
    // it would not fit the frame buffer.
    bool BuildReply(int addr, int code, const uint8_t* data, int count);
    // Makes the FCS wrong (fault switch); the frame stays complete.
    void CorruptFcs();
    // Stuffed bytes as they go on the wire; empty when they would not fit.
    std::vector<uint8_t> Packed() const;
    std::vector<uint8_t> Bytes() const { return {buffer, buffer + length}; }
};

// Length of the stuffed form of an unpacked frame.
int PackedSize(const uint8_t* frame, int count);

// The CRC over the whole frame, FCS included, gives the good residue.
bool FrameIntact(const uint8_t* frame, int count);

// Collects request frames (start marker 0xF1) from packed bytes. Bytes before
// a start marker and frames of other devices (0xF2) are skipped; a new start
// marker drops an unfinished frame, since 0xF1 appears only at a start.
class TSimFrameReader {
public:
    using FrameHandler = std::function<void(const uint8_t* frame, int count)>;

    void Feed(const uint8_t* data, int count, const FrameHandler& onFrame);
    void Reset();
    // Part of a frame is held.
    bool Busy() const { return inFrame; }

private:
    std::vector<uint8_t> frame;
    bool inFrame = false;
    bool escape = false;
};
