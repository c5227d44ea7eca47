/*
 * Builds the simulator's reply frames and reassembles request frames from a byte stream.
 * BuildReply lays out start byte, address, little-endian data length, code, data and a
 * complemented checksum; Packed gives an escaped copy. The reader unescapes bytes, restarts at
 * every start byte and passes each request to the callback once its declared length is in.
 */
#include "Simframe.h"

#include "Vartekcrchelper.h"

using namespace VartekFrame;

bool TSimFrame::BuildReply(int addr, int code, const uint8_t* data, int count)
{
    Clear();
    packed = false;
    // Overhead covers every non-data byte, so the whole unpacked frame must fit BufSize.
    if (count < 0 || count + Overhead > BufSize)
        return false;
    Append(ReplyStart);
    Append(static_cast<uint8_t>(addr));
    Append(static_cast<uint8_t>(count & 0xFF));
    Append(static_cast<uint8_t>((count >> 8) & 0xFF));
    Append(static_cast<uint8_t>(code));
    AppendBytes(data, count);
    // Checksum over all bytes so far, complemented and stored low byte first.
    uint16_t fcs = static_cast<uint16_t>(~CalcCS(buffer, length));
    Append(static_cast<uint8_t>(fcs & 0xFF));
    Append(static_cast<uint8_t>(fcs >> 8));
    return true;
}

void TSimFrame::CorruptFcs()
{
    if (length >= Overhead && !packed)
        buffer[length - 1] ^= 0x5A;
}

std::vector<uint8_t> TSimFrame::Packed() const
{
    // Empty when escaping would overflow the buffer; escaping happens on a copy, so this frame
    // stays unpacked.
    if (PackedSize(buffer, length) > BufSize)
        return {};
    TSimFrame copy(*this);
    copy.SetPacked(true);
    return {copy.buffer, copy.buffer + copy.length};
}

int PackedSize(const uint8_t* frame, int count)
{
    // The start byte is never escaped, and each later byte needing an escape takes two: a 3-byte
    // frame with one such byte packs to 4.
    int n = count > 0 ? 1 : 0;
    for (int i = 1; i < count; ++i)
        n += NeedsEscape(frame[i]) ? 2 : 1;
    return n;
}

bool FrameIntact(const uint8_t* frame, int count)
{
    // Run over the whole frame, stored checksum included, the FCS equals FcsGood only when intact.
    return count >= Overhead && count <= TVartekBase::BufSize &&
           Vartekcrchelper::Fcs16(Vartekcrchelper::FcsInit, frame, count) == Vartekcrchelper::FcsGood;
}

void TSimFrameReader::Reset()
{
    frame.clear();
    inFrame = false;
    escape = false;
}

void TSimFrameReader::Feed(const uint8_t* data, int count, const FrameHandler& onFrame)
{
    for (int i = 0; i < count; ++i) {
        uint8_t b = data[i];
        if (b == RequestStart || b == ReplyStart) {
            // Only a request is collected; a reply on the line ends ours.
            frame.clear();
            escape = false;
            inFrame = b == RequestStart;
            if (inFrame)
                frame.push_back(b);
            continue;
        }
        if (!inFrame)
            continue;
        if (escape) {
            frame.push_back(static_cast<uint8_t>(~b));
            escape = false;
        } else if (b == Escape) {
            escape = true;
            continue;
        } else {
            frame.push_back(b);
        }
        // The data length is known once both of its bytes are in.
        if (frame.size() < static_cast<size_t>(DataLenAt + 2))
            continue;
        size_t need = static_cast<size_t>(frame[DataLenAt] + 256 * frame[DataLenAt + 1]) + Overhead;
        // A length that cannot fit drops the frame until the next start byte.
        if (need > static_cast<size_t>(TVartekBase::BufSize)) {
            Reset();
            continue;
        }
        // A declared data length of 2 completes at 2 + Overhead bytes.
        if (frame.size() == need) {
            std::vector<uint8_t> done;
            done.swap(frame);
            inFrame = false;
            escape = false;
            onFrame(done.data(), static_cast<int>(done.size()));
        }
    }
}
