// Exceptions and small text helpers that stand in for the class library's
// general exception type and its integer parsing.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// Raised by the integer conversions (StrToInt) for text that is not a number.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// Removes leading and trailing spaces and control characters.
std::string Trim(const std::string& s);

// Decimal with an optional sign, or hexadecimal with a "$" or "0x" prefix;
// the whole text must be the number and it must fit 32 bits.
// Raises EConvertError "'<text>' is not a valid integer value".
int32_t StrToInt(const std::string& s);

// Same rules, no exception: returns false and leaves value untouched.
bool TryStrToInt(const std::string& s, int32_t& value);
