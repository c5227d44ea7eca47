/*
 * Holds one frame in its buffer, either unpacked or byte-stuffed. Append and AppendBytes build the
 * unpacked form. SetPacked converts between the forms through EncodeData and DecodeData. GetBuf
 * reads by unpacked index even when the frame is packed, through PackedByte. Every change calls
 * Changed, which drops a subclass's cached verdict. packSkipped marks a frame that is flagged
 * packed but still holds unstuffed bytes, because the stuffed form would not fit.
 */
#include "Vartekbase.h"

#include "Vartekcrchelper.h"

#include <algorithm>
#include <cstring>

namespace {

using VartekFrame::NeedsEscape;
constexpr uint8_t Esc = VartekFrame::Escape;

// Unstuffs src into out; returns the output length and whether it ended on a
// lone escape byte.
int Unstuff(const uint8_t* src, int count, uint8_t* out, bool& endedOnEscape)
{
    // An Escape byte is dropped and the byte after it is complemented: F3 0E becomes F1, since
    // ~0x0E = 0xF1. A lone escape at the end is reported through endedOnEscape.
    bool escape = false;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        uint8_t b = src[i];
        if (escape) {
            out[n++] = static_cast<uint8_t>(~b);
            escape = false;
        } else if (b == Esc) {
            escape = true;
        } else {
            out[n++] = b;
        }
    }
    endedOnEscape = escape;
    return n;
}

}  // namespace

TVartekBase::TVartekBase()
{
    std::memset(buffer, 0, sizeof buffer);
}

// pendingEscape is not copied: a copy always starts without a trailing escape.
TVartekBase::TVartekBase(const TVartekBase& other)
{
    std::memcpy(buffer, other.buffer, sizeof buffer);
    length = other.length;
    packed = other.packed;
    packSkipped = other.packSkipped;
    pendingEscape = false;
    verdict = other.verdict;
    checks = other.checks;
}

TVartekBase& TVartekBase::operator=(const TVartekBase& other)
{
    if (this != &other) {
        std::memcpy(buffer, other.buffer, sizeof buffer);
        length = other.length;
        packed = other.packed;
        packSkipped = other.packSkipped;
        pendingEscape = false;
        verdict = other.verdict;
        checks = other.checks;
    }
    return *this;
}

TVartekBase::~TVartekBase() = default;

// The base frame is always valid; only subclasses make GetAddr and GetCode return -1.
bool TVartekBase::GetValid()
{
    return true;
}

// Bytes past the length are always zero (every write extends the length),
// so clearing and unpacking touch only the bytes in use, not the whole
// buffer: a poller does both on every exchange.
void TVartekBase::Clear()
{
    // Only length bytes are cleared; this relies on the bytes past the length already being zero.
    std::memset(buffer, 0, length);
    length = 0;
    pendingEscape = false;
    packSkipped = false;
    Changed();
}

int TVartekBase::Unpacked(uint8_t* out) const
{
    // With skipped packing, the buffer already holds the unstuffed bytes.
    if (!packed || packSkipped) {
        std::memcpy(out, buffer, length);
        return length;
    }
    bool esc;
    return Unstuff(buffer, length, out, esc);
}

uint8_t TVartekBase::PackedByte(int index) const
{
    // Unstuffed on the fly up to the byte asked for: header reads of a
    // packed frame happen on every exchange.
    bool escape = false;
    int n = 0;
    // Each call scans from the start, so reading byte k walks past k bytes plus any escapes. An
    // index past the end returns 0.
    for (int i = 0; i < length; ++i) {
        uint8_t b = buffer[i];
        if (escape) {
            escape = false;
            b = static_cast<uint8_t>(~b);
        } else if (b == Esc) {
            escape = true;
            continue;
        }
        if (n++ == index)
            return b;
    }
    return 0;
}

int TVartekBase::GetAddr()
{
    return GetValid() ? GetBuf(VartekFrame::AddrAt) : -1;
}

int TVartekBase::GetCode()
{
    return GetValid() ? GetBuf(VartekFrame::CodeAt) : -1;
}

void TVartekBase::SetPacked(bool value)
{
    // Asking for the current form does nothing and keeps the verdict.
    if (packed == value)
        return;
    // packed is set only after the conversion, because EncodeData and DecodeData return early
    // unless packed still holds the old value.
    Changed();
    if (value)
        EncodeData();
    else
        DecodeData();
    // packed becomes true even when EncodeData skipped the work; packSkipped then keeps reads on
    // the raw bytes.
    packed = value;
}

std::string TVartekBase::GetAsString() const
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(length * 3);
    for (int i = 0; i < length; ++i) {
        s += digits[buffer[i] >> 4];
        s += digits[buffer[i] & 0x0F];
        s += ' ';
    }
    return s;
}

uint16_t TVartekBase::CalcCS(const uint8_t* data, int count) const
{
    // A packed buffer holds stuffed bytes, so no checksum is computed over it.
    if (packed || count > BufSize || count < 0 || data == nullptr)
        return 0;
    return Vartekcrchelper::Fcs16(Vartekcrchelper::FcsInit, data, count);
}

void TVartekBase::EncodeData()
{
    if (packed || length == 0)
        return;
    uint8_t out[BufSize];
    int n = 0;
    bool fits = true;
    // The start byte is copied as it is; stuffing applies only to the bytes after it.
    out[n++] = buffer[0];
    for (int i = 1; i < length && fits; ++i) {
        uint8_t b = buffer[i];
        if (NeedsEscape(b)) {
            // An escaped byte needs two output bytes, which must both fit before either is
            // written.
            if (n + 2 > BufSize) {
                fits = false;
                break;
            }
            out[n++] = Esc;
            out[n++] = static_cast<uint8_t>(~b);
        } else {
            if (n + 1 > BufSize) {
                fits = false;
                break;
            }
            out[n++] = b;
        }
    }
    // A lone escape that DecodeData found at the end is put back, so unpacking and repacking
    // returns the same bytes.
    if (fits && pendingEscape) {
        if (n + 1 > BufSize)
            fits = false;
        else
            out[n++] = Esc;
    }
    // On a skip, the buffer and length stay untouched.
    if (!fits) {
        // Never write past the buffer: keep the frame as it is.
        packSkipped = true;
        return;
    }
    packSkipped = false;
    std::memcpy(buffer, out, n);
    length = n;
}

void TVartekBase::DecodeData()
{
    if (!packed || length == 0)
        return;
    // A skipped pack left the bytes unstuffed, so only the flag is cleared.
    if (packSkipped) {
        packSkipped = false;
        return;
    }
    uint8_t out[BufSize];
    bool esc;
    int n = Unstuff(buffer, length, out, esc);
    pendingEscape = esc;
    std::memcpy(buffer, out, n);
    // Zeroes the tail that unstuffing freed, keeping the bytes past the length at zero for Clear.
    std::memset(buffer + n, 0, length - n);
    length = n;
}

bool TVartekBase::Append(uint8_t b)
{
    // The frame is full at BufSize bytes; the form is not checked here.
    if (length >= BufSize)
        return false;
    buffer[length++] = b;
    Changed();
    return true;
}

bool TVartekBase::AppendBytes(const uint8_t* data, int count)
{
    // A count of 0 succeeds and still calls Changed.
    if (count < 0 || length + count > BufSize)
        return false;
    if (count > 0)
        std::memcpy(buffer + length, data, count);
    length += count;
    Changed();
    return true;
}
