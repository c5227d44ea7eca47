// A small JSON value with a reader and a writer: enough for the simulator's
// memory files and the tables it shows on its control channel.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class TJson {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };

    TJson() = default;
    TJson(std::nullptr_t) {}
    TJson(bool v) : kind(Kind::Bool), boolean(v) {}
    TJson(int v) : kind(Kind::Number), number(v) {}
    TJson(unsigned v) : kind(Kind::Number), number(v) {}
    TJson(int64_t v) : kind(Kind::Number), number(static_cast<double>(v)) {}
    TJson(double v) : kind(Kind::Number), number(v) {}
    TJson(const char* v) : kind(Kind::String), text(v) {}
    TJson(std::string v) : kind(Kind::String), text(std::move(v)) {}

    static TJson Array()
    {
        TJson j;
        j.kind = Kind::Array;
        return j;
    }
    static TJson Object()
    {
        TJson j;
        j.kind = Kind::Object;
        return j;
    }

    Kind GetKind() const { return kind; }
    bool IsNull() const { return kind == Kind::Null; }
    bool IsNumber() const { return kind == Kind::Number; }
    bool IsString() const { return kind == Kind::String; }
    bool IsArray() const { return kind == Kind::Array; }
    bool IsObject() const { return kind == Kind::Object; }
    bool IsBool() const { return kind == Kind::Bool; }

    bool AsBool() const { return boolean; }
    double AsNumber() const { return number; }
    const std::string& AsString() const { return text; }

    // Arrays.
    void Push(TJson v) { items.push_back(std::move(v)); }
    size_t Size() const { return kind == Kind::Object ? members.size() : items.size(); }
    const TJson& operator[](size_t i) const { return items[i]; }
    const std::vector<TJson>& Items() const { return items; }

    // Objects keep their members in insertion order.
    void Set(const std::string& key, TJson v);
    // Null member when absent.
    const TJson& Get(const std::string& key) const;
    bool Has(const std::string& key) const;
    const std::vector<std::pair<std::string, TJson>>& Members() const { return members; }

    // Compact text on one line.
    std::string Dump() const;
    // Indented text, for files people read.
    std::string DumpPretty() const;

    // False with error ("line L, column C: ...") for text that is not JSON.
    static bool Parse(const std::string& text, TJson& out, std::string& error);

private:
    void DumpTo(std::string& out, int indent, int depth) const;

    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<TJson> items;
    std::vector<std::pair<std::string, TJson>> members;
};

// Integer members with range checks, for readers of JSON files: false with an
// error naming the key when the member is missing (and required), not an
// integer or outside lo..hi.
bool JsonInt(const TJson& obj, const std::string& key, int64_t lo, int64_t hi, int64_t& value, std::string& error,
             bool required = false);
