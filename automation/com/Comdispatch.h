// Dispatch from a table of members: the type information a server compiles
// in. GetIDsOfNames matches names without regard to case; Invoke takes the
// positional arguments (last first, as callers pass them), coerces each to
// its declared type with VariantChangeType, hands by-reference out arguments
// through, and calls the member's thunk. A member that fails comes back as
// DISP_E_EXCEPTION with the thread's error information in EXCEPINFO.
#ifndef VARTEK_COMDISPATCH_H
#define VARTEK_COMDISPATCH_H

#include "Cominterfaces.h"

#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace vcom {

enum class DispKind { Method, PropertyGet, PropertyPut };

// The thunk receives the arguments coerced to the declared types, in
// declaration order (by-reference types arrive as VT_BYREF variants), and,
// when the member has a result type, a variant of that type to fill.
using DispCall = std::function<HRESULT(void* self, VARIANT* args, VARIANT* result)>;

struct DispMember {
    std::string name;
    DISPID dispid = DISPID_UNKNOWN;
    DispKind kind = DispKind::Method;
    std::vector<VARTYPE> params;  // for a put, the last one is the assigned value
    VARTYPE result = VT_EMPTY;    // VT_EMPTY: no [out, retval]
    DispCall call;
};

class VCOM_API DispTable {
public:
    DispTable() = default;
    explicit DispTable(std::vector<DispMember> members);

    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) const;
    HRESULT Invoke(void* self, DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excep, UINT* argErr) const;

    // No type information objects: a count of 0, and DISP_E_BADINDEX.
    static HRESULT GetTypeInfoCount(UINT* count);
    static HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info);

    const DispMember* Find(DISPID dispid, DispKind kind) const;
    const std::vector<DispMember>& Members() const { return members_; }

private:
    std::vector<DispMember> members_;
};

// Calls through IDispatch with arguments in declaration order; a put passes
// its value as the named argument DISPID_PROPERTYPUT.
VCOM_API HRESULT DispInvoke(IDispatch* target, DISPID dispid, WORD flags, VARIANT* args, UINT count,
                            VARIANT* result = nullptr, EXCEPINFO* excep = nullptr, UINT* argErr = nullptr);
VCOM_API HRESULT DispIdOf(IDispatch* target, const char* name, DISPID* dispid);
// Frees the strings of an EXCEPINFO and zeroes it.
VCOM_API void ClearExcepInfo(EXCEPINFO* excep);

// Building table entries from member functions: the parameter types come
// from the C++ signature (int32_t VT_I4, int16_t VT_I2, uint8_t VT_UI1,
// float VT_R4, double VT_R8, BSTR VT_BSTR, IDispatch* VT_DISPATCH,
// IUnknown* VT_UNKNOWN, VARIANT VT_VARIANT, and pointers to them as
// VT_BYREF out arguments). A list of types can override the deduced ones
// where one C++ type serves two automation types (double as VT_DATE,
// int16_t as VT_BOOL).
namespace detail {

template <class T>
struct DispArg;

#define VCOM_DISP_ARG(T, VT, FIELD, PFIELD)                                  \
    template <>                                                              \
    struct DispArg<T> {                                                      \
        static constexpr VARTYPE vt = VT;                                    \
        static T Get(VARIANT& v) { return v.FIELD; }                         \
        static T* Ptr(VARIANT& v) { return reinterpret_cast<T*>(&v.FIELD); } \
    };                                                                       \
    template <>                                                              \
    struct DispArg<T*> {                                                     \
        static constexpr VARTYPE vt = VT_BYREF | VT;                         \
        static T* Get(VARIANT& v) { return reinterpret_cast<T*>(v.PFIELD); } \
    };

VCOM_DISP_ARG(int32_t, VT_I4, lVal, plVal)
VCOM_DISP_ARG(int16_t, VT_I2, iVal, piVal)
VCOM_DISP_ARG(uint8_t, VT_UI1, bVal, pbVal)
VCOM_DISP_ARG(float, VT_R4, fltVal, pfltVal)
VCOM_DISP_ARG(double, VT_R8, dblVal, pdblVal)
VCOM_DISP_ARG(BSTR, VT_BSTR, bstrVal, pbstrVal)
VCOM_DISP_ARG(IDispatch*, VT_DISPATCH, pdispVal, ppdispVal)
VCOM_DISP_ARG(IUnknown*, VT_UNKNOWN, punkVal, ppunkVal)
#undef VCOM_DISP_ARG

template <>
struct DispArg<VARIANT> {
    static constexpr VARTYPE vt = VT_VARIANT;
    static VARIANT Get(VARIANT& v) { return v; }
    static VARIANT* Ptr(VARIANT& v) { return &v; }
};
template <>
struct DispArg<VARIANT*> {
    static constexpr VARTYPE vt = VT_BYREF | VT_VARIANT;
    static VARIANT* Get(VARIANT& v) { return v.pvarVal; }
};

// Two automation types share one representation.
constexpr VARTYPE DispStorage(VARTYPE vt)
{
    const VARTYPE base = vt & VT_TYPEMASK;
    const VARTYPE byref = vt & VT_BYREF;
    if (base == VT_DATE)
        return byref | VT_R8;
    if (base == VT_BOOL)
        return byref | VT_I2;
    return vt;
}

template <class T>
struct MemberTraits;
template <class C, class... A>
struct MemberTraits<HRESULT (C::*)(A...)> {
    using Class = C;
    using Args = std::tuple<A...>;
    static constexpr size_t arity = sizeof...(A);
};
template <class C, class... A>
struct MemberTraits<HRESULT (C::*)(A...) noexcept> : MemberTraits<HRESULT (C::*)(A...)> {};

inline std::vector<VARTYPE> DispTypes(std::vector<VARTYPE> deduced, std::initializer_list<VARTYPE> overrides,
                                      const char* name)
{
    if (overrides.size() == 0)
        return deduced;
    if (overrides.size() != deduced.size())
        throw std::invalid_argument(std::string("dispatch member ") + name + ": wrong number of types");
    std::vector<VARTYPE> types(overrides);
    for (size_t i = 0; i < types.size(); ++i)
        if (DispStorage(types[i]) != DispStorage(deduced[i]))
            throw std::invalid_argument(std::string("dispatch member ") + name + ": type does not fit the parameter");
    return types;
}

template <auto M, size_t... I>
HRESULT CallAll(void* self, VARIANT* args, std::index_sequence<I...>)
{
    using Tr = MemberTraits<decltype(M)>;
    auto* obj = static_cast<typename Tr::Class*>(self);
    return (obj->*M)(DispArg<std::tuple_element_t<I, typename Tr::Args>>::Get(args[I])...);
}

template <auto M, size_t... I>
HRESULT CallWithRetval(void* self, VARIANT* args, VARIANT* result, std::index_sequence<I...>)
{
    using Tr = MemberTraits<decltype(M)>;
    using RetPtr = std::tuple_element_t<Tr::arity - 1, typename Tr::Args>;
    auto* obj = static_cast<typename Tr::Class*>(self);
    return (obj->*M)(DispArg<std::tuple_element_t<I, typename Tr::Args>>::Get(args[I])...,
                     DispArg<std::remove_pointer_t<RetPtr>>::Ptr(*result));
}

template <class Tuple, size_t... I>
std::vector<VARTYPE> DeducedTypes(std::index_sequence<I...>)
{
    return {DispArg<std::tuple_element_t<I, Tuple>>::vt...};
}

}  // namespace detail

// A method: every parameter comes from the caller.
template <auto M>
DispMember DispMethod(const char* name, DISPID dispid, std::initializer_list<VARTYPE> types = {})
{
    using Tr = detail::MemberTraits<decltype(M)>;
    DispMember m;
    m.name = name;
    m.dispid = dispid;
    m.kind = DispKind::Method;
    m.params =
        detail::DispTypes(detail::DeducedTypes<typename Tr::Args>(std::make_index_sequence<Tr::arity>()), types, name);
    m.call = [](void* self, VARIANT* args, VARIANT*) {
        return detail::CallAll<M>(self, args, std::make_index_sequence<Tr::arity>());
    };
    return m;
}

// A property get: the last parameter is the [out, retval] pointer.
template <auto M>
DispMember DispGet(const char* name, DISPID dispid, VARTYPE resultType = VT_EMPTY)
{
    using Tr = detail::MemberTraits<decltype(M)>;
    static_assert(Tr::arity >= 1, "a property get needs its [out, retval] parameter");
    using RetPtr = std::tuple_element_t<Tr::arity - 1, typename Tr::Args>;
    static_assert(std::is_pointer_v<RetPtr>, "the [out, retval] parameter is a pointer");
    DispMember m;
    m.name = name;
    m.dispid = dispid;
    m.kind = DispKind::PropertyGet;
    m.params = detail::DeducedTypes<typename Tr::Args>(std::make_index_sequence<Tr::arity - 1>());
    const VARTYPE deduced = detail::DispArg<std::remove_pointer_t<RetPtr>>::vt;
    if (resultType != VT_EMPTY && detail::DispStorage(resultType) != detail::DispStorage(deduced))
        throw std::invalid_argument(std::string("dispatch member ") + name + ": result type does not fit");
    m.result = resultType != VT_EMPTY ? resultType : deduced;
    m.call = [](void* self, VARIANT* args, VARIANT* result) {
        return detail::CallWithRetval<M>(self, args, result, std::make_index_sequence<Tr::arity - 1>());
    };
    return m;
}

// A property put: the last parameter is the assigned value.
template <auto M>
DispMember DispPut(const char* name, DISPID dispid, std::initializer_list<VARTYPE> types = {})
{
    using Tr = detail::MemberTraits<decltype(M)>;
    static_assert(Tr::arity >= 1, "a property put needs its value parameter");
    DispMember m = DispMethod<M>(name, dispid, types);
    m.kind = DispKind::PropertyPut;
    return m;
}

}  // namespace vcom

#endif
