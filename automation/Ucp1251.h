// Windows-1251 <-> UTF-16 where the server's texts meet the protocol library:
// BSTR arguments become the 8-bit texts that go to controllers, and the
// controllers' texts become BSTR event arguments. Characters that the code
// page lacks become '?'.
#pragma once

#include <string>
#include <string_view>

std::string Utf16ToCp1251(std::u16string_view text);
std::u16string Cp1251ToUtf16(std::string_view bytes);
