// One protocol frame in its unpacked or packed (byte-stuffed) form.
#pragma once

#include <cstdint>
#include <string>

// Where each part of a frame stands in its unpacked form. A request carries
// the authorization block before its own data; both directions end in a
// two-byte FCS. Bytes after the start byte that could be read as a frame
// boundary travel as Escape followed by their complement.
namespace VartekFrame {
constexpr uint8_t RequestStart = 0xF1;
constexpr uint8_t ReplyStart = 0xF2;
constexpr uint8_t Escape = 0xF3;
constexpr bool NeedsEscape(uint8_t b)
{
    return b == RequestStart || b == ReplyStart || b == Escape;
}

constexpr int StartAt = 0;
constexpr int AddrAt = 1;
constexpr int DataLenAt = 2;  // low byte, then high byte
constexpr int CodeAt = 4;
constexpr int DataAt = 5;  // the data (a request's starts with the authorization block)
constexpr int AuthSize = 10;
constexpr int RequestOwnAt = DataAt + AuthSize;  // a request's own data
constexpr int FcsSize = 2;
constexpr int Overhead = DataAt + FcsSize;  // bytes besides the data
}  // namespace VartekFrame

class TVartekBase {
public:
    static constexpr int BufSize = 2048;

    TVartekBase();
    TVartekBase(const TVartekBase& other);
    TVartekBase& operator=(const TVartekBase& other);

    virtual bool GetValid();
    virtual ~TVartekBase();

    void Clear();

    // Header and byte access on the unpacked frame; a packed frame is read
    // unstuffing as it goes, so its state does not change.
    uint8_t GetBuf(int index) const
    {
        if (index < 0 || index >= length)
            return 0;
        return packed && !packSkipped ? PackedByte(index) : buffer[index];
    }
    const uint8_t* GetPtr() const { return buffer; }
    int GetLength() const { return length; }
    bool GetPacked() const { return packed; }
    bool GetPendingEscape() const { return pendingEscape; }
    int GetAddr();
    int GetCode();
    int GetDataLen() const { return GetBuf(VartekFrame::DataLenAt) + 256 * GetBuf(VartekFrame::DataLenAt + 1); }
    bool GetHasData() const { return GetDataLen() > 0; }

    void SetPacked(bool value);

    // How many times a subclass worked out its verdict (not taken as kept).
    int GetValidityChecks() const { return checks; }

    // Bytes as held, each as two upper-case hex digits and a space.
    std::string GetAsString() const;

    // CRC register over count bytes; 0 for a packed frame or count > 2048.
    uint16_t CalcCS(const uint8_t* data, int count) const;

protected:
    // Byte index of the unpacked frame read through the packed form.
    uint8_t PackedByte(int index) const;
    void EncodeData();
    void DecodeData();

    // Unpacked bytes of the frame into out (BufSize bytes); returns the count.
    int Unpacked(uint8_t* out) const;

    // Appends to an unpacked frame under construction; false when full.
    bool Append(uint8_t b);
    bool AppendBytes(const uint8_t* data, int count);

    int length = 0;
    bool packed = false;
    bool pendingEscape = false;
    // Set when packing was skipped because the stuffed form would not fit:
    // the buffer then holds the unstuffed bytes and unpacking is a no-op.
    bool packSkipped = false;
    // A verdict on the frame worked out by a subclass (its validity),
    // kept until the frame changes: every change of the bytes, the length or
    // the form goes through Changed. -1: none yet.
    mutable int8_t verdict = -1;
    void Changed() { verdict = -1; }
    int checks = 0;
    // Last: the header fields share a cache line with the frame's first
    // bytes, all that most exchanges read.
    uint8_t buffer[BufSize];
};
