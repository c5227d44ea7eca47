// Error information: one slot per thread.
#include "Comtest.h"

#include <atomic>
#include <thread>

namespace {

// An error object that counts its references (across threads).
struct CountedError final : IErrorInfo {
    // Atomic because the thread test touches the count from two threads. It starts at 1 for the
    // stack owner, and Release never deletes, so refs shows how many references the runtime holds.
    std::atomic<ULONG> refs{1};
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IErrorInfo) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT GetGUID(GUID* g) override
    {
        *g = IID_NULL;
        return S_OK;
    }
    HRESULT GetSource(BSTR* s) override
    {
        *s = nullptr;
        return S_OK;
    }
    HRESULT GetDescription(BSTR* s) override
    {
        *s = SysAllocString(u"counted");
        return S_OK;
    }
    HRESULT GetHelpFile(BSTR* s) override
    {
        *s = nullptr;
        return S_OK;
    }
    HRESULT GetHelpContext(DWORD* c) override
    {
        *c = 0;
        return S_OK;
    }
};

TEST(ErrorInfo, CreatedObjectCarriesItsFields)
{
    vcom::ComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(create.Put()), S_OK);
    OLECHAR source[] = u"Vartek.Test";
    OLECHAR description[] = u"Must be active!";
    // The setters' results are not checked.
    create->SetGUID(IID_IDispatch);
    create->SetSource(source);
    create->SetDescription(description);
    create->SetHelpContext(17);

    vcom::ComPtr<IErrorInfo> info;
    // One object answers both IErrorInfo and ICreateErrorInfo.
    ASSERT_EQ(create->QueryInterface(IID_IErrorInfo, info.PutVoid()), S_OK);
    vcom::ComPtr<ICreateErrorInfo> again;
    EXPECT_EQ(info->QueryInterface(IID_ICreateErrorInfo, again.PutVoid()), S_OK);
    vcom::ComPtr<IUnknown> other;
    EXPECT_EQ(info->QueryInterface(IID_IDispatch, other.PutVoid()), E_NOINTERFACE);

    GUID g{};
    info->GetGUID(&g);
    EXPECT_TRUE(g == IID_IDispatch);
    vcom::Bstr s, d, h;
    info->GetSource(s.Put());
    info->GetDescription(d.Put());
    info->GetHelpFile(h.Put());
    EXPECT_EQ(s.Utf8(), "Vartek.Test");
    EXPECT_EQ(d.Utf8(), "Must be active!");
    // An unset help file reads back as a null BSTR.
    EXPECT_EQ(h.Get(), nullptr) << "never set";
    DWORD ctx = 0;
    info->GetHelpContext(&ctx);
    EXPECT_EQ(ctx, 17u);
}

TEST(ErrorInfo, GetTakesTheSlotsReference)
{
    CountedError err;
    // SetErrorInfo takes its own reference: 1 becomes 2.
    ASSERT_EQ(SetErrorInfo(0, &err), S_OK);
    EXPECT_EQ(err.refs, 2u);
    IErrorInfo* got = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &got), S_OK);
    EXPECT_EQ(got, &err);
    // GetErrorInfo hands over the slot's reference instead of adding one, so the count stays 2
    // until got->Release() brings it to 1.
    EXPECT_EQ(err.refs, 2u) << "ownership moved to the caller";
    got->Release();
    EXPECT_EQ(GetErrorInfo(0, &got), S_FALSE) << "the slot is empty after a get";
    EXPECT_EQ(got, nullptr);

    // Replacing and clearing release the previous object.
    CountedError other;
    // err goes to 2, and replacing it with other drops it back to 1. Setting null then releases
    // other.
    SetErrorInfo(0, &err);
    SetErrorInfo(0, &other);
    EXPECT_EQ(err.refs, 1u);
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(other.refs, 1u);
}

TEST(ErrorInfo, EachThreadHasItsOwnSlot)
{
    CountedError mine, theirs;
    SetErrorInfo(0, &mine);
    bool otherSawNothing = false;
    // A new thread starts with an empty slot. What it leaves there is released when the thread
    // ends, so theirs is back to 1 after join.
    std::thread t([&] {
        IErrorInfo* got = nullptr;
        otherSawNothing = GetErrorInfo(0, &got) == S_FALSE && got == nullptr;
        // Left in the slot when the thread ends: released then.
        SetErrorInfo(0, &theirs);
    });
    t.join();
    EXPECT_TRUE(otherSawNothing);
    EXPECT_EQ(theirs.refs, 1u) << "the ending thread released its slot";

    IErrorInfo* got = nullptr;
    // The main thread's slot still holds mine; the Release drops the reference that Get handed
    // over.
    ASSERT_EQ(GetErrorInfo(0, &got), S_OK);
    EXPECT_EQ(got, &mine) << "untouched by the other thread";
    got->Release();
}

TEST(ErrorInfo, ReportErrorFillsTheSlotAndReturnsTheCode)
{
    // ReportError returns the code it is given, so a member can return its result directly.
    EXPECT_EQ(vcom::ReportError(DISP_E_EXCEPTION, IID_IDispatch, u"Source.Prog", u"VARTEK not found!"),
              DISP_E_EXCEPTION);
    vcom::ComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
    vcom::Bstr d, s;
    info->GetDescription(d.Put());
    info->GetSource(s.Put());
    EXPECT_EQ(d.Utf8(), "VARTEK not found!");
    EXPECT_EQ(s.Utf8(), "Source.Prog");
}

}  // namespace
