// IDispatch of the automation object as any late-bound client may call it:
// names in any case (or none of ours), dispids in and out of the table, any
// combination of flags, any number of positional and named arguments of any
// variant type (numbers at their limits, NaN, text that is or is not a
// number, objects, references), with and without result, exception and
// argument-error pointers. The object runs over a scripted network that
// answers every request, and an event sink that calls back into the object.
//
// Promises checked: no crash, leak or sanitizer report; every failure is an
// HRESULT, an exception comes with its description; the caller's arguments
// are left as they were handed over (the object keeps no reference to an
// argument object); property gets give a VT_I4.
#include "Fuzzentries.h"
#include "Fuzzinput.h"

#include "Com.h"
#include "Testdispatch.h"
#include "Testframes.h"
#include "VartekControl.h"
#include "Vartekcrchelper.h"
#include "Vartekeasyinterfaceimpl.h"
#include "Vartekhooks.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// ---- an object handed over as VT_UNKNOWN / VT_DISPATCH ----

class TArgObject final : public vtest::TTestDispatch {
public:
    LONG Value = 7;
    HRESULT ValueResult = S_OK;

    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override
    {
        if (id != DISPID_VALUE || FAILED(ValueResult))
            return FAILED(ValueResult) ? ValueResult : DISP_E_MEMBERNOTFOUND;
        if (result) {
            VariantInit(result);
            result->vt = VT_I4;
            result->lVal = Value;
        }
        return S_OK;
    }
};

// ---- the network: every request gets an answer chosen by the input ----

class TAnswerChannel final : public TVartekTransport {
public:
    // Binds to the caller's pointer variable rather than copying it, so once FuzzInvoke sets
    // `current` to null, every channel made earlier stops reading input and answers nothing.
    explicit TAnswerChannel(TFuzzInput*& in) : In(in) {}

    // Queues at most one answer per send and puts nothing on the wire until Drain. It reports the
    // host as valid and returns true in every case. Sends shorter than 5 bytes, or made with no
    // input left, get no answer. The low two bits of the mode byte choose the answer: 0 is code 0
    // with an input run, 1 is code 1 with the fixed payload, 2 takes the code from the next byte,
    // and 3 is silence. For example, mode 6 gives 6 % 4 = 2, so the code is read from input.
    bool Send(const uint8_t* data, int count, const std::string& host, int, bool& invalidHost) override
    {
        invalidHost = false;
        if (!In || In->Empty() || count < 5)
            return true;
        // The reply is addressed to whatever byte 1 of the sent frame holds.
        int addr = data[1];
        uint8_t mode = In->Byte();
        if (mode % 4 == 3)
            return true;  // silence
        int code = mode % 4 == 0 ? 0 : mode % 4 == 1 ? 1 : In->Byte();
        std::vector<uint8_t> payload =
            code == 1 ? std::vector<uint8_t>{1, 0x34, 0x12, 5, 1, 1, 1, 1, 0, 0, 0, 0} : In->Run();
        std::vector<uint8_t> wire = vtest::ReplyFrame(addr, code, payload);
        Pending.push_back({host, wire});
        return true;
    }
    // Moves the queue out before walking it. An answer handler that sends again, through an event
    // that calls back into the object, then queues onto a fresh vector for a later Drain instead
    // of growing the one being walked.
    void Drain() override
    {
        auto pending = std::move(Pending);
        Pending.clear();
        for (auto& [host, bytes] : pending)
            if (OnDatagram)
                OnDatagram(this, bytes.data(), int(bytes.size()), host, 4000);
    }

private:
    TFuzzInput*& In;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> Pending;
};

// ---- arguments ----

const char* const kNames[] = {
    "Active",    "Interval",  "OwnTimer",      "TimerTick",   "CreateVartek", "CreatePollers", "Clear",
    "Flush",     "GetEvents", "AccessControl", "MaskInputs",  "RelayControl", "SetRdrModes",   "GetCells",
    "SetCell",   "GetTime",   "SetTime",       "GetHolidays", "SetHoliday",   "GetTimeZone",   "SetTimeZone",
    "GetRdrCfg", "SetRdrCfg", "GetCfg",        "SetCfg",      "GetNetCfg",    "SetNetCfg",     "GetLink",
    "SetLink",   "GetLocat",  "SetLocat",      "GetAuth",     "SetAuth",      "GetIPList",     "SetIPList",
    "Restart",   "IsOnline",  "MaxError",      "MaxConnect",  "MaxTick",      "GetVersion",
};
// Calls pick a name from this count through in.Below.
constexpr int kNameCount = int(sizeof kNames / sizeof kNames[0]);

// Texts that probe number, address and date parsing: empty, signed, past the int32 range,
// exponent, NaN, an octet past 255, padded, hex and others.
const char* const kTexts[] = {"",           "1",           "-1",
                              "2147483648", "1e308",       "nan",
                              "127.0.0.2",  "127.0.0.256", "2024-02-29 12:00:00",
                              "31.12.2099", "True",        " 12 ",
                              "0x10",       "1234",        "\xD0\x9F\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C"};

// Storage a by-reference argument points into; freed after the call.
struct TRefs {
    // Targets of by-reference arguments. Each target is held through a unique_ptr, so its address
    // stays fixed while the vector grows and the callee's pointer stays valid.
    std::vector<std::unique_ptr<VARIANT>> Variants;
    std::vector<std::unique_ptr<std::array<uint8_t, 16>>> Raw;
    std::vector<std::unique_ptr<BSTR>> Strings;

    // Runs when Call returns, after its reference-count check. Clearing the variants releases a
    // BSTR or the Arg reference a target may still hold, and each BSTR is freed, whether it is the
    // original or an out value the callee put there. Raw buffers own nothing.
    ~TRefs()
    {
        for (auto& v : Variants)
            VariantClear(v.get());
        for (auto& s : Strings)
            SysFreeString(*s);
    }
};

BSTR MakeText(TFuzzInput& in)
{
    // The low two bits choose one of four texts: a null BSTR, a listed text, up to 39 arbitrary
    // UTF-16 units, or a length-prefixed input run taken as UTF-8.
    switch (in.Byte() % 4) {
    case 0: return nullptr;
    case 1: return VcomSysAllocStringUtf8(kTexts[in.Below(int(sizeof kTexts / sizeof kTexts[0]))]);
    case 2: {
        // Any UTF-16 units, lone surrogates and NULs included.
        std::u16string s;
        int n = in.Byte() % 40;
        for (int i = 0; i < n; ++i)
            s.push_back(char16_t(in.Word()));
        // The explicit length keeps embedded NULs that a NUL-terminated copy would cut off.
        return SysAllocStringLen(s.data(), UINT(s.size()));
    }
    default: return VcomSysAllocStringUtf8(in.Text().c_str());
    }
}

double MakeDouble(TFuzzInput& in)
{
    // Values at the edges of double, date and int32 conversion: both zeros, huge magnitudes, NaN,
    // both infinities, halves just past the int32 limits and the smallest denormal.
    static const double special[] = {0.0,
                                     -0.0,
                                     1.5,
                                     36526.0,
                                     73050.99999,
                                     -657434.0,
                                     2958466.0,
                                     1e300,
                                     -1e300,
                                     std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity(),
                                     2147483647.5,
                                     -2147483648.5,
                                     std::numeric_limits<double>::denorm_min()};
    // One time in two a listed edge value; otherwise 64 input bits reinterpreted as a double, so
    // any NaN payload or denormal can appear.
    if (in.Bool())
        return special[in.Below(int(sizeof special / sizeof special[0]))];
    uint64_t bits = uint64_t(in.Dword()) | (uint64_t(in.Dword()) << 32);
    double d;
    // memcpy copies the bits without breaking the strict-aliasing rule.
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// A scalar value of type vt (vt not by reference).
void FillScalar(VARIANT& v, VARTYPE vt, TFuzzInput& in, TArgObject& obj)
{
    // vt is set first, and the case then writes the union member that vt names.
    v.vt = vt;
    switch (vt) {
    case VT_BSTR: v.bstrVal = MakeText(in); break;
    case VT_R4: v.fltVal = float(MakeDouble(in)); break;
    case VT_R8:
    case VT_DATE: v.dblVal = MakeDouble(in); break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
        // The variant now holds a reference of its own, released later by FreeArg or by
        // VariantClear in TRefs; without the AddRef those releases would drive Arg's count below
        // its start.
        if (in.Bool()) {
            obj.AddRef();
            v.pdispVal = &obj;
        } else {
            v.pdispVal = nullptr;
        }
        break;
    case VT_BOOL: v.boolVal = VARIANT_BOOL(in.Word()); break;
    // Every other type, integers, CY, ERROR, EMPTY and NULL among them, gets 64 input bits over
    // the whole 8-byte member.
    default: v.llVal = int64_t(uint64_t(in.Dword()) | (uint64_t(in.Dword()) << 32)); break;
    }
}

const VARTYPE kTypes[] = {VT_EMPTY, VT_NULL, VT_I2,       VT_I4,    VT_R4,   VT_R8,      VT_CY,
                          VT_DATE,  VT_BSTR, VT_DISPATCH, VT_ERROR, VT_BOOL, VT_UNKNOWN, VT_I1,
                          VT_UI1,   VT_UI2,  VT_UI4,      VT_I8,    VT_UI8,  VT_INT,     VT_UINT};

// The kind byte chooses one of three shapes: below 160 a by-value scalar, 160 to 199 a
// by-reference argument, and 200 or more a type with a zeroed value. The base type is read from
// input whichever branch runs, so later reads stay aligned.
void MakeArg(VARIANT& v, TFuzzInput& in, TArgObject& obj, TRefs& refs)
{
    VariantInit(&v);
    uint8_t kind = in.Byte();
    VARTYPE base = kTypes[in.Below(int(sizeof kTypes / sizeof kTypes[0]))];
    if (kind < 160) {
        FillScalar(v, base, in, obj);
    } else if (kind < 200) {
        // A reference to a typed value, or to a variant.
        if (in.Bool()) {
            auto target = std::make_unique<VARIANT>();
            VariantInit(target.get());
            FillScalar(*target, base, in, obj);
            v.vt = VT_BYREF | VT_VARIANT;
            v.pvarVal = target.get();
            refs.Variants.push_back(std::move(target));
        } else if (base == VT_BSTR) {
            auto s = std::make_unique<BSTR>(MakeText(in));
            v.vt = VT_BYREF | VT_BSTR;
            v.pbstrVal = s.get();
            refs.Strings.push_back(std::move(s));
        } else if (base != VT_DISPATCH && base != VT_UNKNOWN) {
            // 16 input bytes, enough for any of the listed scalar types. When the base is an
            // object type and the bool was false, no branch runs and v stays VT_EMPTY from
            // VariantInit.
            auto raw = std::make_unique<std::array<uint8_t, 16>>();
            for (auto& b : *raw)
                b = in.Byte();
            v.vt = VT_BYREF | base;
            v.byref = raw->data();
            refs.Raw.push_back(std::move(raw));
        }
    } else {
        // A type the runtime does not hold (arrays, decimals, records, any
        // number): the value is empty, so nothing may be taken from it.
        static const VARTYPE odd[] = {
            VT_VARIANT,         VT_DECIMAL,           VT_VOID, VT_HRESULT, 36, 0x0FFF, VT_ARRAY | VT_I4,
            VT_ARRAY | VT_BSTR, VT_ARRAY | VT_VARIANT};
        // A random word with VT_BYREF masked off, so a random type is never treated as a
        // reference. Its zeroed value leaves nothing for FreeArg to release.
        v.vt = in.Bool() ? odd[in.Below(int(sizeof odd / sizeof odd[0]))] : VARTYPE(in.Word() & ~VT_BYREF);
        v.llVal = 0;
    }
}

// Frees only what MakeArg allocated by value; by-reference storage belongs to TRefs. VariantInit
// then leaves VT_EMPTY, so a second FreeArg would do nothing.
void FreeArg(VARIANT& v)
{
    // The caller's own arguments: only what it allocated by value.
    if (v.vt == VT_BSTR)
        SysFreeString(v.bstrVal);
    else if ((v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) && v.pdispVal)
        v.pdispVal->Release();
    VariantInit(&v);
}

// ---- the client ----

struct TClient {
    // Object is released by FuzzInvoke, not here. Arg is the one object every object argument
    // points to, and its refs count is how leaks show. Depth counts Invoke calls in progress, so
    // the sink nests at most three deep. Calls caps all calls in a run, nested ones included, at
    // 400.
    IDispatch* Object = nullptr;
    TArgObject Arg;
    TFuzzInput* In = nullptr;
    int Depth = 0;
    int Calls = 0;

    void Call(TFuzzInput& in)
    {
        if (++Calls > 400)
            return;
        DISPID dispid = 0;
        WORD flags = DISPATCH_METHOD;
        uint8_t how = in.Byte();
        // how % 3 picks the target: 0 resolves a name through GetIDsOfNames, 1 takes a dispid from
        // 1 to 41 with common flags, and 2 takes any 32-bit dispid with any 16-bit flags.
        if (how % 3 == 0) {
            // By name, in any case, possibly not ours.
            std::string name = kNames[in.Below(kNameCount)];
            // Mangle bits: 1 flips the case of letters chosen by input, 2 replaces the name with
            // input text, 4 drops the last character. Mangle 5 can turn "Active" into "aCTIV".
            uint8_t mangle = in.Byte();
            if (mangle & 1)
                for (char& c : name)
                    if (in.Bool())
                        c = char(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c));
            if (mangle & 2)
                name = in.Text();
            if ((mangle & 4) && !name.empty())
                name.pop_back();
            std::u16string wide = vcom::Utf8ToUtf16(name);
            // count is 1 to 3. At 2 the object is also asked for "Id", and at 3 the third entry
            // passed is the null pointer.
            const OLECHAR* names[3] = {wide.c_str(), u"Id", nullptr};
            // Preset to -99. Whatever ids[0] holds after the call is used, even when the lookup
            // failed.
            DISPID ids[3] = {-99, -99, -99};
            UINT count = 1 + in.Below(3);
            HRESULT hr = Object->GetIDsOfNames(in.Bool() ? IID_NULL : IID_IDispatch, const_cast<LPOLESTR*>(names),
                                               count, LOCALE_USER_DEFAULT, ids);
            FUZZ_CHECK(hr == S_OK || hr == DISP_E_UNKNOWNNAME || hr == DISP_E_UNKNOWNINTERFACE || hr == E_INVALIDARG);
            dispid = ids[0];
            // Any nonzero combination of the four low flag bits.
            flags = WORD(1 + in.Below(15));
        } else if (how % 3 == 1) {
            dispid = 1 + in.Below(41);
            static const WORD usual[] = {DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT,
                                         DISPATCH_METHOD | DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUTREF};
            flags = usual[in.Below(5)];
        } else {
            dispid = DISPID(in.Dword());
            flags = in.Word();
        }

        // Up to 29 arguments. One time in four the named count is 0 to cArgs + 1, so it can exceed
        // cArgs by one.
        UINT cArgs = in.Byte() % 30;
        UINT cNamed = in.Byte() % 4 == 0 ? in.Below(int(cArgs) + 2) : 0;
        TRefs refs;
        std::vector<VARIANT> args(cArgs);
        for (VARIANT& v : args)
            MakeArg(v, in, Arg, refs);
        // A shallow copy of the VARIANT structs: same pointers, no new references. It records the
        // type and the 8 value bytes the caller handed over, and which object references the
        // caller holds.
        std::vector<VARIANT> copies = args;  // what the caller handed over
        std::vector<DISPID> named(cNamed);
        for (DISPID& d : named)
            d = in.Bool() ? DISPID_PROPERTYPUT : DISPID(in.Byte()) - 4;
        DISPPARAMS params{args.empty() ? nullptr : args.data(), named.empty() ? nullptr : named.data(), cArgs, cNamed};
        // The low five bits of ptrs: 1 passes IID_IDispatch instead of IID_NULL, and 2, 4, 8 and
        // 16 pass null for params, result, exception info and argErr.
        uint8_t ptrs = in.Byte();
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO excep;
        std::memset(&excep, 0, sizeof excep);
        // The all-ones preset lets the check after the call see whether the object wrote an index
        // in range.
        UINT argErr = 0xFFFFFFFF;
        // Read after the arguments took their references, so refsBefore already counts them.
        ULONG refsBefore = Arg.refs;
        // References our by-reference variants hold; an [out] parameter may
        // clear such a variant (and release its object) to put its value there.
        auto refTargetsHolding = [&] {
            ULONG n = 0;
            for (const auto& v : refs.Variants)
                n += ((v->vt == VT_DISPATCH || v->vt == VT_UNKNOWN) && v->pdispVal == &Arg) ? 1 : 0;
            return n;
        };
        // Taken before Invoke, which may clear a by-reference variant and release its reference to
        // Arg.
        const ULONG targetsBefore = refTargetsHolding();

        // The sink reads Depth to limit nesting, so it must be raised before Invoke and lowered
        // after it.
        ++Depth;
        HRESULT hr = Object->Invoke(dispid, (ptrs & 1) ? IID_IDispatch : IID_NULL, LOCALE_USER_DEFAULT, flags,
                                    (ptrs & 2) ? nullptr : &params, (ptrs & 4) ? nullptr : &result,
                                    (ptrs & 8) ? nullptr : &excep, (ptrs & 16) ? nullptr : &argErr);
        --Depth;
        static const bool trace = std::getenv("VARTEK_FUZZ_TRACE") != nullptr;
        if (trace)
            std::fprintf(
                stderr, "invoke %d flags %u args %u named %u -> %08x %s\n", int(dispid), unsigned(flags), cArgs, cNamed,
                unsigned(hr),
                hr == DISP_E_EXCEPTION && excep.bstrDescription ? vcom::BstrToUtf8(excep.bstrDescription).c_str() : "");

        // Checked only when exception info was passed; a DISP_E_EXCEPTION must then carry a failed
        // scode and a description.
        if (hr == DISP_E_EXCEPTION && !(ptrs & 8)) {
            FUZZ_CHECK(FAILED(excep.scode));
            FUZZ_CHECK(excep.bstrDescription != nullptr);
        }
        // A type or parameter error must name an argument index below cArgs when argErr was
        // passed.
        if ((hr == DISP_E_TYPEMISMATCH || hr == DISP_E_PARAMNOTFOUND) && !(ptrs & 16))
            FUZZ_CHECK(argErr < cArgs);
        // A successful pure property get with a result pointer must give VT_I4. IsOnline is not
        // held to this.
        if (SUCCEEDED(hr) && (flags & DISPATCH_PROPERTYGET) &&
            !(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) && !(ptrs & 4) &&
            dispid != VARTEK_DISPID_IsOnline)
            FUZZ_CHECK(result.vt == VT_I4);
        // Frees what the object allocated for the caller before the arguments are checked.
        vcom::ClearExcepInfo(&excep);
        VariantClear(&result);
        // Arguments by value come back untouched; references may carry out values.
        for (UINT i = 0; i < cArgs; ++i) {
            // vt is checked for every argument. For by-value arguments all 8 value bytes must
            // match too, so the object has not freed or replaced a BSTR or object pointer it was
            // only lent.
            FUZZ_CHECK(args[i].vt == copies[i].vt);
            if (!(args[i].vt & VT_BYREF))
                FUZZ_CHECK(args[i].llVal == copies[i].llVal);
        }
        // held counts by-value object arguments, which FreeArg releases next. For example,
        // refsBefore 5, two by-value objects (held 2), and one by-reference target cleared by the
        // callee (targetsBefore 1, now 0): refs must be 5 − 2 − 1 = 2. The remaining two belong to
        // targets TRefs still holds.
        ULONG held = 0;
        for (const VARIANT& v : copies)
            held += ((v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) && v.pdispVal) ? 1 : 0;
        for (VARIANT& v : args)
            FreeArg(v);
        FUZZ_CHECK(Arg.refs == refsBefore - held - (targetsBefore - refTargetsHolding()));
    }
};

// Calls back into the object from inside its events, as clients do.
class TSink final : public vtest::TTestDispatch {
public:
    TSink() { answersEvents = true; }

    // Must be set before Advise, since Invoke dereferences it on the first event.
    TClient* Client = nullptr;

    // Checks each event's arguments: the parameter block is present, every argument is VT_I4,
    // VT_R8 or VT_BSTR, and a BSTR is shorter than 1000 units. Then, while input remains and Depth
    // < 3, one time in eight (low three bits zero) it makes a nested client call, so events
    // interleave with calls. The byte is read only after the other conditions hold.
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override
    {
        FUZZ_CHECK(params != nullptr);
        for (UINT i = 0; i < params->cArgs; ++i) {
            const VARIANT& v = params->rgvarg[i];
            FUZZ_CHECK(v.vt == VT_I4 || v.vt == VT_R8 || v.vt == VT_BSTR);
            if (v.vt == VT_BSTR && v.bstrVal)
                FUZZ_CHECK(SysStringLen(v.bstrVal) < 1000);
        }
        // Client->In is null once the main loop ends, so events fired during teardown read no
        // input.
        TFuzzInput* in = Client->In;
        if (in && Client->Depth < 3 && !in->Empty() && (in->Byte() & 7) == 0)
            Client->Call(*in);
        return S_OK;
    }
};

// An empty registry of our own: the defaults apply, and the user's registry
// stays untouched (set on every call, a test may have moved it since).
void PrepareRegistryDir()
{
    // Created once per process, under /dev/shm when it is writable and /tmp otherwise. The static
    // cleanup removes the directory at exit, which rmdir does only if it is empty.
    static const std::string dir = [] {
        std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string templ = base + "/vartek-fuzz-invoke-XXXXXX";
        FUZZ_CHECK(mkdtemp(templ.data()) != nullptr);
        static struct TCleanup {
            std::string Dir;
            ~TCleanup() { rmdir(Dir.c_str()); }
        } cleanup{templ};
        return templ;
    }();
    // Overwrites the variable on every call, since a test may have changed it since the last one.
    setenv("VARTEK_REGISTRY_DIR", dir.c_str(), 1);
}

}  // namespace

int FuzzInvoke(const uint8_t* data, size_t size)
{
    PrepareRegistryDir();
    TFuzzInput in(data, size);
    // Every channel the object creates reads input through this variable.
    TFuzzInput* current = &in;
    TClient client;
    client.In = &in;

    IDispatch* object = nullptr;
    // Created with no outer object. The reference it returns is dropped by the final Release.
    FUZZ_CHECK(TVartekEasyInterfaceImpl::CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object)) ==
               S_OK);
    client.Object = object;
    // The factory captures `current` by reference, so each channel can be cut off from input when
    // `current` is set to null.
    VartekSetTransportFactory(object, [&current](const TVartekChannelParams&, std::string&) {
        return std::make_unique<TAnswerChannel>(current);
    });
    VartekSetLocalAddress(object, "127.0.0.1");

    TSink sink;
    sink.Client = &client;
    IConnectionPointContainer* container = nullptr;
    IConnectionPoint* point = nullptr;
    DWORD cookie = 0;
    // Connects the sink through the connection point, so events reach TSink::Invoke.
    FUZZ_CHECK(object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)) == S_OK);
    FUZZ_CHECK(container->FindConnectionPoint(DIID_IVartekEasyInterfaceEvents, &point) == S_OK);
    FUZZ_CHECK(point->Advise(&sink, &cookie) == S_OK);

    // Calls methods of the interface directly, bypassing IDispatch.
    auto* early = static_cast<IVartekEasyInterface*>(object);
    // Runs up to 300 steps while input lasts. byte % 4 chooses: 0 or 1 makes a client call, 2 runs
    // a timer tick (sometimes after turning off the object's own timer), and 3 pumps pending
    // messages.
    for (int step = 0; step < 300 && !in.Empty(); ++step) {
        switch (in.Byte() % 4) {
        case 0:
        case 1: client.Call(in); break;
        case 2:
            if (in.Bool())
                early->put_OwnTimer(0);
            early->TimerTick();
            break;
        default: VcomPumpMessages(0); break;
        }
    }

    // Cuts both the client and the channels off from input before teardown, so events and sends
    // during release read nothing.
    client.In = nullptr;
    current = nullptr;
    FUZZ_CHECK(point->Unadvise(cookie) == S_OK);
    point->Release();
    container->Release();
    // The object's last reference must go, and with it every reference the object kept. The sink
    // is back to 1 after Unadvise and Arg to 1, its own, so no argument object was kept.
    FUZZ_CHECK(object->Release() == 0);
    FUZZ_CHECK(sink.refs == 1);
    FUZZ_CHECK(client.Arg.refs == 1);
    return 0;
}

VARTEK_FUZZ_ENTRY(FuzzInvoke)
