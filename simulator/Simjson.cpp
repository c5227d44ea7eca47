#include "Simjson.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Has static storage, so Get can return a reference to it for absent keys and that reference stays
// valid after the call.
const TJson NullJson;

// Value rejects any depth above this, so a value more than 64 levels below the top fails instead
// of deep input such as thousands of '[' exhausting the stack through recursion.
constexpr int MaxDepth = 64;

// Holds a reference to the text, which must outlive the parser; pos only moves forward, and
// message keeps the first error.
class Parser {
public:
    explicit Parser(const std::string& s) : text(s) {}

    // Whitespace is allowed around the single top-level value, and anything left over is an error,
    // so "1 2" fails at column 3. error is set only on failure.
    bool Run(TJson& out, std::string& error)
    {
        SkipSpace();
        bool ok = Value(out, 0);
        if (ok) {
            SkipSpace();
            if (pos != text.size())
                ok = Fail("text after the value");
        }
        if (!ok)
            error = message;
        return ok;
    }

private:
    // Only the first failure is kept. The surrogate check calls Fail again after Hex4 has already
    // failed, and that second message is dropped. Line and column are 1-based and counted up to
    // the current pos, so they point just after the characters already consumed.
    bool Fail(const std::string& what)
    {
        if (message.empty()) {
            int line = 1, col = 1;
            for (size_t i = 0; i < pos && i < text.size(); ++i) {
                if (text[i] == '\n') {
                    ++line;
                    col = 1;
                } else {
                    ++col;
                }
            }
            message = "line " + std::to_string(line) + ", column " + std::to_string(col) + ": " + what;
        }
        return false;
    }

    void SkipSpace()
    {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r'))
            ++pos;
    }

    // Only checks that the word matches at pos. A following letter is caught later: "trueX" parses
    // as true, and then Run reports text after the value.
    bool Literal(const char* word)
    {
        size_t n = std::char_traits<char>::length(word);
        if (text.compare(pos, n, word) != 0)
            return Fail("unknown word");
        pos += n;
        return true;
    }

    // The first character picks the production; pos is on a non-space character here because every
    // caller skips space first.
    bool Value(TJson& out, int depth)
    {
        if (depth > MaxDepth)
            return Fail("nested too deeply");
        if (pos >= text.size())
            return Fail("value expected");
        char c = text[pos];
        switch (c) {
        case '{': return ObjectValue(out, depth);
        case '[': return ArrayValue(out, depth);
        case '"': {
            std::string s;
            if (!StringValue(s))
                return false;
            out = TJson(std::move(s));
            return true;
        }
        case 't':
            if (!Literal("true"))
                return false;
            out = TJson(true);
            return true;
        case 'f':
            if (!Literal("false"))
                return false;
            out = TJson(false);
            return true;
        case 'n':
            if (!Literal("null"))
                return false;
            out = TJson();
            return true;
        default:
            if (c == '-' || (c >= '0' && c <= '9'))
                return NumberValue(out);
            return Fail("value expected");
        }
    }

    // Scans the JSON number grammar to find where the token ends, then lets strtod convert it, so
    // the scan decides validity and strtod only the value. A value too large for a double, such as
    // 1e999, comes back infinite and is rejected.
    bool NumberValue(TJson& out)
    {
        size_t start = pos;
        if (text[pos] == '-')
            ++pos;
        auto digits = [&] {
            size_t from = pos;
            while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
                ++pos;
            return pos > from;
        };
        if (!digits())
            return Fail("digit expected");
        if (pos < text.size() && text[pos] == '.') {
            ++pos;
            if (!digits())
                return Fail("digit expected after '.'");
        }
        if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
            ++pos;
            if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
                ++pos;
            if (!digits())
                return Fail("digit expected in exponent");
        }
        std::string token = text.substr(start, pos - start);
        double v = std::strtod(token.c_str(), nullptr);
        if (!std::isfinite(v))
            return Fail("number out of range");
        out = TJson(v);
        return true;
    }

    // Encodes code points of two bytes and more as UTF-8; cp comes from Hex4 (at most 0xFFFF) or
    // from a surrogate pair (0x10000..0x10FFFF).
    static void PutUtf8(std::string& s, unsigned cp)
    {
        if (cp < 0x100) {
            // Texts of the controller are 8-bit: \u00XX stands for byte XX.
            s += static_cast<char>(cp);
        } else if (cp < 0x800) {
            s += static_cast<char>(0xC0 | (cp >> 6));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            s += static_cast<char>(0xE0 | (cp >> 12));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (cp >> 18));
            s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Reads exactly four hex digits in either case, advancing pos past each one it reads,
    // including a bad one.
    bool Hex4(unsigned& v)
    {
        if (pos + 4 > text.size())
            return Fail("four hex digits expected");
        v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = text[pos++];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= unsigned(c - 'A' + 10);
            else
                return Fail("hex digit expected");
        }
        return true;
    }

    // Called with pos on the opening quote. Raw bytes from 0x20 up, non-ASCII included, are copied
    // unchanged; only bytes below 0x20 must be escaped.
    bool StringValue(std::string& s)
    {
        ++pos;  // opening quote
        for (;;) {
            if (pos >= text.size())
                return Fail("unterminated string");
            char c = text[pos++];
            if (c == '"')
                return true;
            if (static_cast<unsigned char>(c) < 0x20)
                return Fail("control character in string");
            if (c != '\\') {
                s += c;
                continue;
            }
            if (pos >= text.size())
                return Fail("unterminated string");
            char e = text[pos++];
            switch (e) {
            case '"': s += '"'; break;
            case '\\': s += '\\'; break;
            case '/': s += '/'; break;
            case 'b': s += '\b'; break;
            case 'f': s += '\f'; break;
            case 'n': s += '\n'; break;
            case 'r': s += '\r'; break;
            case 't': s += '\t'; break;
            case 'u': {
                unsigned cp = 0;
                if (!Hex4(cp))
                    return false;
                if (cp >= 0xD800 && cp < 0xDC00) {
                    unsigned low = 0;
                    if (text.compare(pos, 2, "\\u") != 0)
                        return Fail("low surrogate expected");
                    pos += 2;
                    if (!Hex4(low) || low < 0xDC00 || low >= 0xE000)
                        return Fail("low surrogate expected");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                PutUtf8(s, cp);
                break;
            }
            default: return Fail("unknown escape");
            }
        }
    }

    // Called on '['. out becomes an array before any item is read, so "[]" returns an empty array.
    // A trailing comma fails because Value then sees ']' and reports value expected.
    bool ArrayValue(TJson& out, int depth)
    {
        ++pos;
        out = TJson::Array();
        SkipSpace();
        if (pos < text.size() && text[pos] == ']') {
            ++pos;
            return true;
        }
        for (;;) {
            SkipSpace();
            TJson item;
            if (!Value(item, depth + 1))
                return false;
            out.Push(std::move(item));
            SkipSpace();
            if (pos < text.size() && text[pos] == ',') {
                ++pos;
                continue;
            }
            if (pos < text.size() && text[pos] == ']') {
                ++pos;
                return true;
            }
            return Fail("',' or ']' expected");
        }
    }

    // Keys go through Set, so a repeated key keeps its first position and takes the last value.
    bool ObjectValue(TJson& out, int depth)
    {
        ++pos;
        out = TJson::Object();
        SkipSpace();
        if (pos < text.size() && text[pos] == '}') {
            ++pos;
            return true;
        }
        for (;;) {
            SkipSpace();
            if (pos >= text.size() || text[pos] != '"')
                return Fail("member name expected");
            std::string key;
            if (!StringValue(key))
                return false;
            SkipSpace();
            if (pos >= text.size() || text[pos] != ':')
                return Fail("':' expected");
            ++pos;
            SkipSpace();
            TJson value;
            if (!Value(value, depth + 1))
                return false;
            out.Set(key, std::move(value));
            SkipSpace();
            if (pos < text.size() && text[pos] == ',') {
                ++pos;
                continue;
            }
            if (pos < text.size() && text[pos] == '}') {
                ++pos;
                return true;
            }
            return Fail("',' or '}' expected");
        }
    }

    const std::string& text;
    size_t pos = 0;
    std::string message;
};

void DumpString(std::string& out, const std::string& s)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // Bytes outside ASCII are 8-bit controller text, kept as \u00XX
            // so the output stays valid UTF-8 and reads back byte for byte.
            if (c < 0x20 || c >= 0x80) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

}  // namespace

// Turns any value into an object and keeps members already there. A key that is already present is
// overwritten in place; otherwise the member is appended. Lookups stay linear in the member count.
void TJson::Set(const std::string& key, TJson v)
{
    kind = Kind::Object;
    for (auto& m : members) {
        if (m.first == key) {
            m.second = std::move(v);
            return;
        }
    }
    members.emplace_back(key, std::move(v));
}

// Works on any kind, because non-objects have no members and return the shared null; callers
// cannot tell an absent key from an explicit null.
const TJson& TJson::Get(const std::string& key) const
{
    for (const auto& m : members)
        if (m.first == key)
            return m.second;
    return NullJson;
}

bool TJson::Has(const std::string& key) const
{
    for (const auto& m : members)
        if (m.first == key)
            return true;
    return false;
}

// An indent of 0 gives compact output, since newline then writes nothing; depth counts nesting
// levels and sets the indentation width.
void TJson::DumpTo(std::string& out, int indent, int depth) const
{
    auto newline = [&](int d) {
        if (indent <= 0)
            return;
        out += '\n';
        out.append(static_cast<size_t>(indent * d), ' ');
    };
    switch (kind) {
    case Kind::Null: out += "null"; break;
    case Kind::Bool: out += boolean ? "true" : "false"; break;
    case Kind::Number: {
        char buf[40];
        // Whole numbers below 9e15 in magnitude print as integers, so 3.0 becomes 3. Other numbers
        // use 17 significant digits, enough to read back the same double; for example, 0.1 prints
        // as 0.10000000000000001.
        if (std::trunc(number) == number && std::fabs(number) < 9.0e15)
            std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(number));
        else
            std::snprintf(buf, sizeof buf, "%.17g", number);
        out += buf;
        break;
    }
    case Kind::String: DumpString(out, text); break;
    case Kind::Array: {
        out += '[';
        // Short arrays of scalars stay on one line even when indented.
        bool flat = indent <= 0 || items.size() <= 8;
        for (const auto& i : items)
            flat = flat && !i.IsArray() && !i.IsObject();
        for (size_t i = 0; i < items.size(); ++i) {
            if (i)
                out += flat && indent > 0 ? ", " : ",";
            if (!flat)
                newline(depth + 1);
            items[i].DumpTo(out, flat ? 0 : indent, depth + 1);
        }
        if (!flat && !items.empty())
            newline(depth);
        out += ']';
        break;
    }
    case Kind::Object: {
        out += '{';
        for (size_t i = 0; i < members.size(); ++i) {
            if (i)
                out += ',';
            newline(depth + 1);
            DumpString(out, members[i].first);
            out += indent > 0 ? ": " : ":";
            members[i].second.DumpTo(out, indent, depth + 1);
        }
        if (!members.empty())
            newline(depth);
        out += '}';
        break;
    }
    }
}

std::string TJson::Dump() const
{
    std::string out;
    DumpTo(out, 0, 0);
    return out;
}

std::string TJson::DumpPretty() const
{
    std::string out;
    DumpTo(out, 2, 0);
    out += '\n';
    return out;
}

// Parses into a temporary, so out is left unchanged when the text is not JSON.
bool TJson::Parse(const std::string& text, TJson& out, std::string& error)
{
    Parser p(text);
    TJson value;
    if (!p.Run(value, error))
        return false;
    out = std::move(value);
    return true;
}

// Absent members and explicit nulls both count as missing, and value is written only on success.
// The range check runs on the double: 2.5 fails as not an integer, and 300 with lo 0 and hi 255
// fails as outside 0..255.
bool JsonInt(const TJson& obj, const std::string& key, int64_t lo, int64_t hi, int64_t& value, std::string& error,
             bool required)
{
    const TJson& v = obj.Get(key);
    if (v.IsNull()) {
        if (required)
            error = "\"" + key + "\" missing";
        return !required;
    }
    if (!v.IsNumber() || std::trunc(v.AsNumber()) != v.AsNumber()) {
        error = "\"" + key + "\" is not an integer";
        return false;
    }
    double d = v.AsNumber();
    if (d < static_cast<double>(lo) || d > static_cast<double>(hi)) {
        error = "\"" + key + "\" outside " + std::to_string(lo) + ".." + std::to_string(hi);
        return false;
    }
    value = static_cast<int64_t>(d);
    return true;
}
