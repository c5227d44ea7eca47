/* Basic types, constants and runtime functions of the COM runtime layer.
 *
 * Binary contract (Linux x86-64, System V calling convention): every type here
 * has the size and member offsets of its Windows x64 counterpart, every
 * interface "long" is 32 bits, OLECHAR is char16_t, and every function is
 * exported unmangled by libvartekcom.so, which servers and clients both link,
 * so that strings allocated on one side are freed by the same allocator on the
 * other. Usable from C (C11) and C++.
 */
#ifndef VARTEK_COMTYPES_H
#define VARTEK_COMTYPES_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#if defined(VARTEK_COM_BUILD)
/* Symbols get default visibility only while the library itself is built with VARTEK_COM_BUILD; for
   clients the macro expands to nothing. */
#define VCOM_API __attribute__((visibility("default")))
#else
#define VCOM_API
#endif

#ifdef __cplusplus
/* Wraps the declarations in C linkage under C++, so names stay unmangled; in C both macros are
   empty. */
#define VCOM_EXTERN_C_BEGIN extern "C" {
#define VCOM_EXTERN_C_END }
#else
#define VCOM_EXTERN_C_BEGIN
#define VCOM_EXTERN_C_END
#endif

/* Scalar types: Windows "long" is 32 bits, so LONG/ULONG/DWORD are too. */
typedef int32_t HRESULT;
/* SCODE has the same representation as HRESULT, so the two convert without loss. */
typedef int32_t SCODE;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int32_t INT;
typedef uint32_t UINT;
/* BOOL is a 32-bit int with TRUE as 1. It differs from VARIANT_BOOL, which is 16 bits with true as
   -1. */
typedef int32_t BOOL;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
/* These are pointer-sized, which means 64 bits on this target, and can carry a pointer or a timer
   id. */
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uint32_t LCID;
typedef int32_t DISPID;
typedef int32_t MEMBERID;
typedef double DATE;
typedef int16_t VARIANT_BOOL;
typedef uint16_t VARTYPE;
/* One UTF-16 code unit of 2 bytes; Linux wchar_t is 4 bytes and cannot stand in for it. */
typedef char16_t OLECHAR;
/* A BSTR points at the first character, not at the length prefix that precedes it. */
typedef OLECHAR* BSTR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;

#ifndef TRUE
/* The guards keep these from redefining TRUE or FALSE that another header already set. */
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

/* VARIANT_TRUE has all 16 bits set. A VARIANT_BOOL that holds true therefore compares unequal to
   TRUE (1), so test it against VARIANT_FALSE instead. */
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

/* HRESULT values, as published. */
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
/* Any value with the top bit set fails; for example, S_FALSE (1) still counts as success. */
#define FAILED(hr) (((HRESULT)(hr)) < 0)
/* Non-positive values pass through unchanged, and positive codes keep their low 16 bits under
   facility 7. For example, 5 becomes 0x80070005, which is E_ACCESSDENIED, and 0 stays S_OK. The
   macro evaluates x more than once. */
#define HRESULT_FROM_WIN32(x) \
    ((HRESULT)(x) <= 0 ? ((HRESULT)(x)) : ((HRESULT)(((uint32_t)(x)&0x0000FFFFu) | 0x80070000u)))

/* S_FALSE is a success code; only a comparison with S_OK tells it apart. */
#define S_OK ((HRESULT)0x00000000)
#define S_FALSE ((HRESULT)0x00000001)
#define E_NOTIMPL ((HRESULT)0x80004001)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_POINTER ((HRESULT)0x80004003)
#define E_ABORT ((HRESULT)0x80004004)
#define E_FAIL ((HRESULT)0x80004005)
#define E_UNEXPECTED ((HRESULT)0x8000FFFF)
/* These three equal HRESULT_FROM_WIN32 of codes 5, 14 and 87. */
#define E_ACCESSDENIED ((HRESULT)0x80070005)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_INVALIDARG ((HRESULT)0x80070057)

/* The dispatch errors share the 0x8002 prefix, so their low word tells them apart. */
#define DISP_E_UNKNOWNINTERFACE ((HRESULT)0x80020001)
#define DISP_E_MEMBERNOTFOUND ((HRESULT)0x80020003)
#define DISP_E_PARAMNOTFOUND ((HRESULT)0x80020004)
#define DISP_E_TYPEMISMATCH ((HRESULT)0x80020005)
#define DISP_E_UNKNOWNNAME ((HRESULT)0x80020006)
#define DISP_E_NONAMEDARGS ((HRESULT)0x80020007)
#define DISP_E_BADVARTYPE ((HRESULT)0x80020008)
#define DISP_E_EXCEPTION ((HRESULT)0x80020009)
#define DISP_E_OVERFLOW ((HRESULT)0x8002000A)
#define DISP_E_BADINDEX ((HRESULT)0x8002000B)
#define DISP_E_UNKNOWNLCID ((HRESULT)0x8002000C)
#define DISP_E_ARRAYISLOCKED ((HRESULT)0x8002000D)
#define DISP_E_BADPARAMCOUNT ((HRESULT)0x8002000E)
#define DISP_E_PARAMNOTOPTIONAL ((HRESULT)0x8002000F)

/* Class, registry and connection errors lie in the 0x8004 range; CONNECT_E_NOCONNECTION sits at
   0x80040200. */
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111)
#define REGDB_E_READREGDB ((HRESULT)0x80040150)
#define REGDB_E_WRITEREGDB ((HRESULT)0x80040151)
#define REGDB_E_KEYMISSING ((HRESULT)0x80040152)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154)
#define CONNECT_E_NOCONNECTION ((HRESULT)0x80040200)
#define CONNECT_E_ADVISELIMIT ((HRESULT)0x80040201)
#define CONNECT_E_CANNOTCONNECT ((HRESULT)0x80040202)
#define CONNECT_E_OVERRIDDEN ((HRESULT)0x80040203)
#define TYPE_E_REGISTRYACCESS ((HRESULT)0x8002801C)
#define CO_E_CLASSSTRING ((HRESULT)0x800401F3)
#define CO_E_DLLNOTFOUND ((HRESULT)0x800401F8)
#define CO_E_ERRORINDLL ((HRESULT)0x800401F9)

/* Dispatch flags and reserved dispids. */
#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8
/* DISPID_VALUE (0) names the default member. DISPID_PROPERTYPUT (-3) is the dispid used for the
   named argument of a property put. */
#define DISPID_UNKNOWN ((DISPID)-1)
#define DISPID_VALUE ((DISPID)0)
#define DISPID_PROPERTYPUT ((DISPID)-3)

#define LOCALE_SYSTEM_DEFAULT ((LCID)0x0800)
#define LOCALE_USER_DEFAULT ((LCID)0x0400)

/* VariantChangeType flags. */
#define VARIANT_NOVALUEPROP 0x01
/* The flags are separate bits so that they can be combined by OR; 0x08 is not used here. */
#define VARIANT_ALPHABOOL 0x02
#define VARIANT_NOUSEROVERRIDE 0x04
#define VARIANT_LOCALBOOL 0x10

/* The low 12 bits hold the base type, while VT_ARRAY and VT_BYREF are flag bits ORed on top. For
   example, VT_BYREF|VT_I4 is 0x4003, and masking it with VT_TYPEMASK gives back 3. */
enum VARENUM {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF
};

/* Data1 to Data3 are stored in host byte order, which is little-endian here, and Data4 as raw
   bytes. There is no padding, so the 16 bytes can be compared directly. */
typedef struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID;
/* IID and CLSID are the same type as GUID, so one comparison function serves all three. */
typedef GUID IID;
typedef GUID CLSID;

#ifdef __cplusplus
/* Under C++ these are references and under C they are pointers, so C callers pass &guid. Both
   forms pass an address at the ABI level. */
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
#else
typedef const GUID* REFGUID;
typedef const IID* REFIID;
typedef const CLSID* REFCLSID;
#endif

#ifdef __cplusplus
struct IUnknown;
struct IDispatch;
struct IErrorInfo;
struct ICreateErrorInfo;
#else
typedef struct IUnknown IUnknown;
typedef struct IDispatch IDispatch;
typedef struct IErrorInfo IErrorInfo;
typedef struct ICreateErrorInfo ICreateErrorInfo;
#endif

/* Currency: a 64-bit integer scaled by 10000. */
typedef union CY {
    /* The halves of the scaled integer: on little-endian x86-64, Lo overlays the low 32 bits of
       int64. For example, 1.5 is stored as 15000. */
    struct {
        uint32_t Lo;
        int32_t Hi;
    } s;
    LONGLONG int64;
} CY;

/* 24 bytes: type, three reserved words, 16-byte value. */
typedef struct VARIANT {
    /* vt selects which union member is live. Four 2-byte words put the union at offset 8, and its
       largest member, brecord with two pointers, makes it 16 bytes, for 24 in total. */
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        void* parray;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        float* pfltVal;
        double* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        CY* pcyVal;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        struct VARIANT* pvarVal;
        /* The pointer members pair with vt values that carry VT_BYREF; byref is the untyped view
           of the same pointer. */
        void* byref;
        signed char cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        signed char* pcVal;
        USHORT* puiVal;
        ULONG* pulVal;
        ULONGLONG* pullVal;
        INT* pintVal;
        UINT* puintVal;
        /* Two pointers set the union's size at 16 bytes. */
        struct {
            void* pvRecord;
            void* pRecInfo;
        } brecord;
    };
} VARIANT;
typedef VARIANT VARIANTARG;

/* Two pointers followed by two UINTs make 24 bytes. rgvarg holds cArgs entries and
   rgdispidNamedArgs holds cNamedArgs. */
typedef struct DISPPARAMS {
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
} DISPPARAMS;

/* Four bytes of padding follow wReserved, so bstrSource lands at offset 8. More padding follows
   dwHelpContext (32 to 40) and scode (60 to 64), which makes 64 bytes. */
typedef struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(struct EXCEPINFO*);
    SCODE scode;
} EXCEPINFO;

/* Eight WORDs make 16 bytes. */
typedef struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME;

#ifdef __cplusplus
/* In C++ the asserts check offsets as well as sizes. A build whose layout differs from the Windows
   x64 one stops here. */
static_assert(sizeof(GUID) == 16, "GUID layout");
static_assert(offsetof(GUID, Data2) == 4 && offsetof(GUID, Data3) == 6 && offsetof(GUID, Data4) == 8, "GUID layout");
static_assert(sizeof(VARIANT) == 24 && alignof(VARIANT) == 8, "VARIANT layout");
static_assert(offsetof(VARIANT, wReserved1) == 2 && offsetof(VARIANT, wReserved3) == 6, "VARIANT layout");
static_assert(offsetof(VARIANT, lVal) == 8 && offsetof(VARIANT, brecord) == 8, "VARIANT layout");
static_assert(sizeof(DISPPARAMS) == 24, "DISPPARAMS layout");
static_assert(offsetof(DISPPARAMS, rgdispidNamedArgs) == 8 && offsetof(DISPPARAMS, cArgs) == 16 &&
                  offsetof(DISPPARAMS, cNamedArgs) == 20,
              "DISPPARAMS layout");
static_assert(sizeof(EXCEPINFO) == 64, "EXCEPINFO layout");
static_assert(offsetof(EXCEPINFO, bstrSource) == 8 && offsetof(EXCEPINFO, bstrDescription) == 16 &&
                  offsetof(EXCEPINFO, bstrHelpFile) == 24 && offsetof(EXCEPINFO, dwHelpContext) == 32 &&
                  offsetof(EXCEPINFO, pvReserved) == 40 && offsetof(EXCEPINFO, pfnDeferredFillIn) == 48 &&
                  offsetof(EXCEPINFO, scode) == 56,
              "EXCEPINFO layout");
static_assert(sizeof(SYSTEMTIME) == 16, "SYSTEMTIME layout");
#else
/* The C form checks sizes plus the offset of scode, the last member of EXCEPINFO. */
_Static_assert(sizeof(GUID) == 16, "GUID layout");
_Static_assert(sizeof(VARIANT) == 24, "VARIANT layout");
_Static_assert(sizeof(DISPPARAMS) == 24, "DISPPARAMS layout");
_Static_assert(sizeof(EXCEPINFO) == 64, "EXCEPINFO layout");
_Static_assert(offsetof(EXCEPINFO, scode) == 56, "EXCEPINFO layout");
#endif

VCOM_EXTERN_C_BEGIN

/* Strings: UTF-16 text preceded by its 32-bit byte length, NUL-terminated. */
VCOM_API BSTR SysAllocString(const OLECHAR* psz);
VCOM_API BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui);
VCOM_API BSTR SysAllocStringByteLen(const char* psz, UINT len);
VCOM_API INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
VCOM_API INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);
VCOM_API void SysFreeString(BSTR bstrString);
VCOM_API UINT SysStringLen(BSTR pbstr);
VCOM_API UINT SysStringByteLen(BSTR bstr);
/* Our own: a BSTR from UTF-8 text (invalid sequences become U+FFFD). */
VCOM_API BSTR VcomSysAllocStringUtf8(const char* utf8);

/* Variants. */
VCOM_API void VariantInit(VARIANTARG* pvarg);
VCOM_API HRESULT VariantClear(VARIANTARG* pvarg);
VCOM_API HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
VCOM_API HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc);
VCOM_API HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt);
VCOM_API HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid, USHORT wFlags,
                                     VARTYPE vt);

/* Automation dates: days since 30 December 1899, the fraction being the time of day. */
VCOM_API INT SystemTimeToVariantTime(const SYSTEMTIME* lpSystemTime, DATE* pvtime);
VCOM_API INT VariantTimeToSystemTime(DATE vtime, SYSTEMTIME* lpSystemTime);

/* GUIDs in the braced text form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}. */
VCOM_API INT StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, INT cchMax);
VCOM_API HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid);
VCOM_API HRESULT IIDFromString(LPCOLESTR lpsz, IID* lpiid);

/* Task memory (strings handed out by ProgIDFromCLSID). */
VCOM_API void* CoTaskMemAlloc(size_t cb);
/* This pairs with CoTaskMemAlloc and frees strings such as those from ProgIDFromCLSID. */
VCOM_API void CoTaskMemFree(void* pv);

/* Error information: one slot per thread, kept in this library. */
VCOM_API HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
/* GetErrorInfo and SetErrorInfo use the calling thread's slot, so error information set on one
   thread is not seen from another. */
VCOM_API HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);
VCOM_API HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo);

VCOM_EXTERN_C_END

#ifdef __cplusplus
#include <cstring>
inline bool IsEqualGUID(REFGUID a, REFGUID b)
{
    /* GUID has no padding, so comparing all 16 bytes gives the same answer as comparing field by
       field. */
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool IsEqualIID(REFIID a, REFIID b)
{
    return IsEqualGUID(a, b);
}
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b)
{
    return IsEqualGUID(a, b);
}
/* The operators let C++ code compare GUIDs, IIDs and CLSIDs with == and !=. */
inline bool operator==(const GUID& a, const GUID& b)
{
    return IsEqualGUID(a, b);
}
inline bool operator!=(const GUID& a, const GUID& b)
{
    return !IsEqualGUID(a, b);
}
#else
#include <string.h>
/* In C, REFGUID is a pointer, so callers pass addresses. Being static inline, it gives each
   translation unit its own copy. */
static inline int IsEqualGUID(REFGUID a, REFGUID b)
{
    return memcmp(a, b, sizeof(GUID)) == 0;
}
/* In C the IID and CLSID forms are macros over IsEqualGUID and also take pointers. */
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)
#endif

#endif
