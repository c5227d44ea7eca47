// Dispatch through a member table: names, dispids, argument order,
// coercion, out arguments and every error the helper reports.
#include "Comtest.h"

#include <stdexcept>
#include <vector>

namespace {

using vcom::Variant;

// Passed by the members to ReportError, together with a source and a description.
const IID IID_ITestObject = {0x0B7E2C11, 0x3F40, 0x4D21, {0x9A, 0x55, 0x10, 0x22, 0x33, 0x44, 0x55, 0x66}};

// Implements IDispatch by passing names and calls on to a static DispTable. The plain member
// functions below are reached only through the table's dispids. Instances live on the stack, so
// reference counting is not real.
class TestObject final : public IDispatch {
public:
    // IUnknown / IDispatch
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *ppv = this;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts and no delete, so the object's lifetime is the test's scope; QueryInterface
    // does not AddRef either.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    // Type information comes from DispTable's static helpers; no test inspects it.
    HRESULT GetTypeInfoCount(UINT* n) override { return vcom::DispTable::GetTypeInfoCount(n); }
    HRESULT GetTypeInfo(UINT i, LCID l, ITypeInfo** t) override { return vcom::DispTable::GetTypeInfo(i, l, t); }
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override
    {
        return Table().GetIDsOfNames(riid, names, count, lcid, ids);
    }
    HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                   UINT* argErr) override
    {
        // Passes this so that the table calls the member functions on this very object.
        return Table().Invoke(this, id, riid, lcid, flags, params, result, excep, argErr);
    }

    // Members reached through the table.
    HRESULT Record(int32_t a, BSTR b, double c)
    {
        // The BSTR is converted into a std::string, so recorded.b stays valid after the argument
        // is freed.
        recorded = {a, vcom::BstrToUtf8(b), c};
        return S_OK;
    }
    HRESULT SetWhen(int32_t id, double when)
    {
        whenId = id;
        whenValue = when;
        return S_OK;
    }
    HRESULT get_Value(int32_t* v)
    {
        *v = value;
        return S_OK;
    }
    HRESULT put_Value(int32_t v)
    {
        value = v;
        return S_OK;
    }
    HRESULT get_Flag(int16_t* v)
    {
        *v = flag;
        return S_OK;
    }
    HRESULT put_Flag(int16_t v)
    {
        flag = v;
        return S_OK;
    }
    HRESULT get_Name(BSTR* out)
    {
        *out = SysAllocString(u"tester");
        return S_OK;
    }
    HRESULT Divide(int32_t a, int32_t b, int32_t* quotient)
    {
        // On this path *quotient is left unwritten; the failure test depends on that. ReportError
        // returns the code it is given.
        if (b == 0)
            return vcom::ReportError(DISP_E_EXCEPTION, IID_ITestObject, u"Test.Object", u"Division by zero");
        *quotient = a / b;
        return S_OK;
    }
    HRESULT Echo(VARIANT in, VARIANT* out) { return VariantCopy(out, &in); }
    // 1 returns a bare code with no error information, 2 throws a C++ exception, and any other
    // value reports an error with a description.
    HRESULT Fail(int32_t how)
    {
        if (how == 1)
            return E_INVALIDARG;
        if (how == 2)
            throw std::runtime_error("thrown inside");
        return vcom::ReportError(DISP_E_EXCEPTION, IID_ITestObject, u"Test.Object", u"Must be active!");
    }

    static const vcom::DispTable& Table()
    {
        // A function-local static, built once on first use. Explicit VARTYPE lists override the
        // types deduced from the signatures: SetWhen's double becomes VT_DATE, and Flag's int16_t
        // becomes VT_BOOL. Value's getter and setter share name and dispid 3 and are told apart by
        // the invoke flags. Name has only a getter, which makes it read-only.
        static const vcom::DispTable table({
            vcom::DispMethod<&TestObject::Record>("Record", 1),
            vcom::DispMethod<&TestObject::SetWhen>("SetWhen", 2, {VT_I4, VT_DATE}),
            vcom::DispGet<&TestObject::get_Value>("Value", 3),
            vcom::DispPut<&TestObject::put_Value>("Value", 3),
            vcom::DispGet<&TestObject::get_Flag>("Flag", 4, VT_BOOL),
            vcom::DispPut<&TestObject::put_Flag>("Flag", 4, {VT_BOOL}),
            vcom::DispGet<&TestObject::get_Name>("Name", 5),
            vcom::DispMethod<&TestObject::Divide>("Divide", 6),
            vcom::DispMethod<&TestObject::Echo>("Echo", 7),
            vcom::DispMethod<&TestObject::Fail>("Fail", 8),
        });
        return table;
    }

    struct Recorded {
        int32_t a = 0;
        std::string b;
        double c = 0;
    } recorded;
    int32_t whenId = 0;
    double whenValue = 0;
    int32_t value = 0;
    // Starts as VARIANT_FALSE, so a put of true is observable.
    int16_t flag = VARIANT_FALSE;
};

// Calls with the arguments already in the reverse order callers use.
HRESULT CallRaw(TestObject& obj, DISPID id, WORD flags, std::vector<VARIANT> reversed, VARIANT* result = nullptr,
                EXCEPINFO* excep = nullptr, UINT* argErr = nullptr)
{
    // The arguments, no named-argument ids, the argument count, and zero named arguments.
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    return obj.Invoke(id, IID_NULL, LOCALE_SYSTEM_DEFAULT, flags, &params, result, excep, argErr);
}

TEST(Dispatch, NamesResolveWithoutRegardToCase)
{
    TestObject obj;
    // All four spellings must resolve to dispid 1.
    for (const char* name : {"Record", "record", "RECORD", "rEcOrD"}) {
        DISPID id = 0;
        EXPECT_EQ(vcom::DispIdOf(&obj, name, &id), S_OK) << name;
        EXPECT_EQ(id, 1) << name;
    }
    DISPID id = 0;
    EXPECT_EQ(vcom::DispIdOf(&obj, "value", &id), S_OK);
    EXPECT_EQ(id, 3);

    id = 0;
    EXPECT_EQ(vcom::DispIdOf(&obj, "Recorder", &id), DISP_E_UNKNOWNNAME);
    // A name that does not resolve sets its slot to DISPID_UNKNOWN.
    EXPECT_EQ(id, DISPID_UNKNOWN);

    // Parameter names are not known: the member resolves, the rest do not.
    std::u16string member = u"Divide", param = u"quotient";
    LPOLESTR names[] = {member.data(), param.data()};
    DISPID ids[2] = {0, 0};
    // Names after the first are parameter names of the first. The table knows none, so the call
    // fails, yet ids[0] is still filled with 6.
    EXPECT_EQ(obj.GetIDsOfNames(IID_NULL, names, 2, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 6);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);

    // Any riid other than IID_NULL is refused.
    EXPECT_EQ(obj.GetIDsOfNames(IID_IDispatch, names, 1, 0, ids), DISP_E_UNKNOWNINTERFACE);
}

TEST(Dispatch, PositionalArgumentsArriveInDeclarationOrder)
{
    TestObject obj;
    // rgvarg[0] is the last parameter.
    ASSERT_EQ(CallRaw(obj, 1, DISPATCH_METHOD, {Variant::R8(2.5), Variant::Str("middle"), Variant::I4(7)}), S_OK);
    EXPECT_EQ(obj.recorded.a, 7);
    EXPECT_EQ(obj.recorded.b, "middle");
    EXPECT_EQ(obj.recorded.c, 2.5);

    // The client helper takes declaration order and reverses it.
    Variant args[] = {Variant::I4(1), Variant::Str("two"), Variant::R8(3.0)};
    ASSERT_EQ(vcom::DispInvoke(&obj, 1, DISPATCH_METHOD, args, 3), S_OK);
    EXPECT_EQ(obj.recorded.a, 1);
    EXPECT_EQ(obj.recorded.b, "two");
    EXPECT_EQ(obj.recorded.c, 3.0);
}

TEST(Dispatch, ArgumentsAreCoercedToTheDeclaredTypes)
{
    TestObject obj;
    // " 12 " becomes 12 despite the spaces, I4 99 becomes the text "99", and "0.5" becomes 0.5,
    // each following the signature's type.
    Variant args[] = {Variant::Str(" 12 "), Variant::I4(99), Variant::Str("0.5")};
    ASSERT_EQ(vcom::DispInvoke(&obj, 1, DISPATCH_METHOD, args, 3), S_OK);
    EXPECT_EQ(obj.recorded.a, 12);
    EXPECT_EQ(obj.recorded.b, "99");
    EXPECT_EQ(obj.recorded.c, 0.5);

    // A DATE parameter accepts date text; a double passes unchanged.
    Variant when[] = {Variant::I4(4), Variant::Str("2024-03-15 12:00")};
    // SetWhen's second parameter is declared VT_DATE, so the text becomes a day count; the noon
    // time gives the .5 fraction.
    ASSERT_EQ(vcom::DispInvoke(&obj, 2, DISPATCH_METHOD, when, 2), S_OK);
    EXPECT_EQ(obj.whenId, 4);
    EXPECT_EQ(obj.whenValue, 45366.5);
    Variant whenR8[] = {Variant::I4(5), Variant::R8(45000.25)};
    ASSERT_EQ(vcom::DispInvoke(&obj, 2, DISPATCH_METHOD, whenR8, 2), S_OK);
    EXPECT_EQ(obj.whenValue, 45000.25);

    // By-reference inputs are read through.
    LONG byRef = 33;
    Variant ref;
    // The I4 is read through the pointer to byRef, which stays valid for the whole call.
    ref.vt = VT_BYREF | VT_I4;
    ref.plVal = &byRef;
    Variant viaRef[] = {ref, Variant::Str("x"), Variant::R8(0)};
    ASSERT_EQ(vcom::DispInvoke(&obj, 1, DISPATCH_METHOD, viaRef, 3), S_OK);
    EXPECT_EQ(obj.recorded.a, 33);
}

TEST(Dispatch, UnconvertibleArgumentsNameTheirSlot)
{
    // With n parameters, declared position p lands at rgvarg index n-1-p. Of three parameters, the
    // first is 2 and the last is 0.
    struct Case {
        const char* label;
        std::vector<Variant> declared;  // declaration order
        HRESULT hr;
        UINT argErr;  // index into rgvarg (reverse order)
    };
    // The same object is both the call's target and a VT_DISPATCH argument; an object cannot
    // become the BSTR in slot 1.
    TestObject nothing;
    Variant object;
    object.vt = VT_DISPATCH;
    object.pdispVal = &nothing;
    const Case cases[] = {
        {"first parameter not a number",
         {Variant::Str("abc"), Variant::Str("b"), Variant::R8(1)},
         DISP_E_TYPEMISMATCH,
         2},
        {"last parameter not a number", {Variant::I4(1), Variant::Str("b"), Variant::Str("x")}, DISP_E_TYPEMISMATCH, 0},
        {"object where text is expected", {Variant::I4(1), object, Variant::R8(1)}, DISP_E_TYPEMISMATCH, 1},
        {"out of the parameter's range", {Variant::R8(1e12), Variant::Str("b"), Variant::R8(1)}, DISP_E_OVERFLOW, 2},
    };
    for (const Case& c : cases) {
        std::vector<VARIANT> reversed(c.declared.rbegin(), c.declared.rend());
        // 99 is a sentinel that shows argErr was really written.
        UINT argErr = 99;
        EXPECT_EQ(CallRaw(nothing, 1, DISPATCH_METHOD, reversed, nullptr, nullptr, &argErr), c.hr) << c.label;
        EXPECT_EQ(argErr, c.argErr) << c.label;
    }
    object.vt = VT_EMPTY;  // not owned
}

TEST(Dispatch, WrongCallsAreRefused)
{
    TestObject obj;
    Variant result;
    // Record takes three parameters, so two or zero arguments give DISP_E_BADPARAMCOUNT.
    EXPECT_EQ(CallRaw(obj, 1, DISPATCH_METHOD, {Variant::I4(1), Variant::I4(2)}), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(CallRaw(obj, 1, DISPATCH_METHOD, {}), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(CallRaw(obj, 42, DISPATCH_METHOD, {}), DISP_E_MEMBERNOTFOUND) << "unknown dispid";
    // DISPATCH_METHOD alone does not reach a property getter, unlike the combined GET|METHOD flags
    // used further down.
    EXPECT_EQ(CallRaw(obj, 3, DISPATCH_METHOD, {}, &result), DISP_E_MEMBERNOTFOUND) << "a property is no method";
    EXPECT_EQ(CallRaw(obj, 1, DISPATCH_PROPERTYGET, {}), DISP_E_MEMBERNOTFOUND) << "a method is no property";
    Variant name[] = {Variant::Str("x")};
    // Name has no put entry in the table.
    EXPECT_EQ(vcom::DispInvoke(&obj, 5, DISPATCH_PROPERTYPUT, name, 1), DISP_E_MEMBERNOTFOUND) << "read-only";

    // Named arguments other than the put value are not supported.
    std::vector<VARIANT> args = {Variant::I4(1)};
    DISPID named = 0;
    // One named argument whose id is 0 is refused with DISP_E_NONAMEDARGS. With the named count
    // reset, the non-null riid is refused next.
    DISPPARAMS params{args.data(), &named, 1, 1};
    EXPECT_EQ(obj.Invoke(8, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), DISP_E_NONAMEDARGS);
    params.cNamedArgs = 0;
    EXPECT_EQ(obj.Invoke(8, IID_IDispatch, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);
}

TEST(Dispatch, PropertiesGetAndPut)
{
    TestObject obj;
    Variant v[] = {Variant::I4(77)};
    ASSERT_EQ(vcom::DispInvoke(&obj, 3, DISPATCH_PROPERTYPUT, v, 1), S_OK);
    EXPECT_EQ(obj.value, 77);
    Variant text[] = {Variant::Str("-5")};
    ASSERT_EQ(vcom::DispInvoke(&obj, 3, DISPATCH_PROPERTYPUT, text, 1), S_OK);
    EXPECT_EQ(obj.value, -5);

    Variant result;
    // Combined flags, as scripting clients send them, select the getter.
    ASSERT_EQ(vcom::DispInvoke(&obj, 3, DISPATCH_PROPERTYGET | DISPATCH_METHOD, nullptr, 0, &result), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, -5);

    // Flag is declared VT_BOOL, so the text "true" becomes VARIANT_TRUE.
    Variant flag[] = {Variant::Str("true")};
    ASSERT_EQ(vcom::DispInvoke(&obj, 4, DISPATCH_PROPERTYPUT, flag, 1), S_OK);
    EXPECT_EQ(obj.flag, VARIANT_TRUE);
    Variant flagOut;
    ASSERT_EQ(vcom::DispInvoke(&obj, 4, DISPATCH_PROPERTYGET, nullptr, 0, &flagOut), S_OK);
    EXPECT_EQ(flagOut.vt, VT_BOOL) << "declared VT_BOOL, not the VT_I2 of its C++ type";
    EXPECT_EQ(flagOut.boolVal, VARIANT_TRUE);

    Variant name;
    ASSERT_EQ(vcom::DispInvoke(&obj, 5, DISPATCH_PROPERTYGET, nullptr, 0, &name), S_OK);
    ASSERT_EQ(name.vt, VT_BSTR);
    EXPECT_EQ(vcom::BstrToUtf8(name.bstrVal), "tester");
}

TEST(Dispatch, OutArgumentsByReference)
{
    TestObject obj;
    LONG quotient = 0;
    Variant out;
    out.vt = VT_BYREF | VT_I4;
    out.plVal = &quotient;
    // Divide's int32_t* is deduced as VT_BYREF|VT_I4. "5" becomes 5, and the 3 is written back
    // through the pointer.
    Variant args[] = {Variant::I4(17), Variant::Str("5"), out};
    ASSERT_EQ(vcom::DispInvoke(&obj, 6, DISPATCH_METHOD, args, 3), S_OK);
    EXPECT_EQ(quotient, 3);

    // A variant by reference receives the value with its type.
    Variant target = Variant::Str("old");
    Variant refVar;
    refVar.vt = VT_BYREF | VT_VARIANT;
    // The referenced variant is replaced: the old BSTR gives way to I4 4 (9 / 2).
    refVar.pvarVal = &target;
    Variant viaVariant[] = {Variant::I4(9), Variant::I4(2), refVar};
    ASSERT_EQ(vcom::DispInvoke(&obj, 6, DISPATCH_METHOD, viaVariant, 3), S_OK);
    EXPECT_EQ(target.vt, VT_I4);
    EXPECT_EQ(target.lVal, 4);

    // A plain value cannot receive anything.
    Variant byValue[] = {Variant::I4(9), Variant::I4(2), Variant::I4(0)};
    UINT argErr = 99;
    EXPECT_EQ(vcom::DispInvoke(&obj, 6, DISPATCH_METHOD, byValue, 3, nullptr, nullptr, &argErr), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 0u);

    // VARIANT in, VARIANT* out.
    Variant echoed;
    Variant echoRef;
    echoRef.vt = VT_BYREF | VT_VARIANT;
    echoRef.pvarVal = &echoed;
    // Echo's VARIANT parameter takes the BSTR without coercion; VariantCopy writes into the
    // referenced variant.
    Variant echoArgs[] = {Variant::Str("round trip"), echoRef};
    ASSERT_EQ(vcom::DispInvoke(&obj, 7, DISPATCH_METHOD, echoArgs, 2), S_OK);
    ASSERT_EQ(echoed.vt, VT_BSTR);
    EXPECT_EQ(vcom::BstrToUtf8(echoed.bstrVal), "round trip");
}

TEST(Dispatch, FailuresComeBackAsExceptionsWithTheErrorInformation)
{
    TestObject obj;
    EXCEPINFO excep{};
    Variant args[] = {Variant::I4(0)};
    // The thread's error information is moved into EXCEPINFO, and scode carries the member's code.
    ASSERT_EQ(vcom::DispInvoke(&obj, 8, DISPATCH_METHOD, args, 1, nullptr, &excep), DISP_E_EXCEPTION);
    EXPECT_EQ(excep.scode, DISP_E_EXCEPTION);
    EXPECT_EQ(vcom::BstrToUtf8(excep.bstrDescription), "Must be active!");
    EXPECT_EQ(vcom::BstrToUtf8(excep.bstrSource), "Test.Object");
    // Frees the BSTRs in excep so the structure can be reused.
    vcom::ClearExcepInfo(&excep);
    IErrorInfo* left = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &left), S_FALSE) << "the information moved into EXCEPINFO";

    // Stale information from before the call is not reported as this call's.
    vcom::ReportError(E_FAIL, IID_NULL, u"stale", u"stale");
    Variant plain[] = {Variant::I4(1)};
    ASSERT_EQ(vcom::DispInvoke(&obj, 8, DISPATCH_METHOD, plain, 1, nullptr, &excep), DISP_E_EXCEPTION);
    EXPECT_EQ(excep.scode, E_INVALIDARG);
    EXPECT_EQ(excep.bstrDescription, nullptr);
    vcom::ClearExcepInfo(&excep);

    // A C++ exception does not cross the interface.
    Variant thrown[] = {Variant::I4(2)};
    // The exception is caught inside the table and becomes E_FAIL, with what() as the description.
    ASSERT_EQ(vcom::DispInvoke(&obj, 8, DISPATCH_METHOD, thrown, 1, nullptr, &excep), DISP_E_EXCEPTION);
    EXPECT_EQ(excep.scode, E_FAIL);
    EXPECT_EQ(vcom::BstrToUtf8(excep.bstrDescription), "thrown inside");
    vcom::ClearExcepInfo(&excep);

    // An out argument of a failed call stays untouched.
    LONG quotient = 123;
    Variant out;
    out.vt = VT_BYREF | VT_I4;
    out.plVal = &quotient;
    // b is 0, so quotient keeps its 123.
    Variant div[] = {Variant::I4(1), Variant::I4(0), out};
    ASSERT_EQ(vcom::DispInvoke(&obj, 6, DISPATCH_METHOD, div, 3, nullptr, &excep), DISP_E_EXCEPTION);
    EXPECT_EQ(vcom::BstrToUtf8(excep.bstrDescription), "Division by zero");
    EXPECT_EQ(quotient, 123);
    vcom::ClearExcepInfo(&excep);
}

TEST(Dispatch, TableRefusesTypesThatDoNotFitTheSignature)
{
    // Explicit type lists are checked against the signature when the member is built. A BSTR for a
    // double, one type for two parameters, and VT_R8 for an int32_t* getter each throw
    // std::invalid_argument.
    EXPECT_THROW(vcom::DispMethod<&TestObject::SetWhen>("SetWhen", 2, {VT_I4, VT_BSTR}), std::invalid_argument);
    EXPECT_THROW(vcom::DispMethod<&TestObject::SetWhen>("SetWhen", 2, {VT_I4}), std::invalid_argument);
    EXPECT_THROW(vcom::DispGet<&TestObject::get_Value>("Value", 3, VT_R8), std::invalid_argument);
    const vcom::DispMember m = vcom::DispMethod<&TestObject::Divide>("Divide", 6);
    // The deduced list: int32_t gives VT_I4, and int32_t* gives VT_BYREF|VT_I4.
    EXPECT_EQ(m.params, (std::vector<VARTYPE>{VT_I4, VT_I4, VT_BYREF | VT_I4}));
}

}  // namespace
