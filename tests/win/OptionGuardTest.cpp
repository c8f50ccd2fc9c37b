// The exception boundary shared by every method of the option: what a client gets back when a
// method body throws.
#include <windows.h>
#include <oleauto.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "core/KviErrors.h"
#include "option/ComGuard.h"
#include "option/KVInsert_TLB.h"

using Microsoft::WRL::ComPtr;

namespace {

// Plain copy of a COM error record, so a test can compare its fields after the COM object itself
// is released; present stays false when the thread had no record.
struct TErrorRecord {
    bool present = false;
    GUID guid = {};
    std::wstring source, description;
};

// GetErrorInfo hands the thread's record over and clears it, so a second call in a row reports
// present as false.
TErrorRecord TakeErrorInfo() {
    TErrorRecord r;
    ComPtr<IErrorInfo> info;
    if (::GetErrorInfo(0, &info) != S_OK || !info) return r;
    r.present = true;
    info->GetGUID(&r.guid);
    BSTR b = nullptr;
    // SysStringLen gives the stored length, so the text is copied whole even if it holds a NUL.
    // The caller owns the BSTR and must free it.
    if (SUCCEEDED(info->GetSource(&b)) && b) r.source.assign(b, ::SysStringLen(b));
    ::SysFreeString(b);
    // Reset after the free: if GetDescription failed without setting b, the second SysFreeString
    // would otherwise free the source text again.
    b = nullptr;
    if (SUCCEEDED(info->GetDescription(&b)) && b) r.description.assign(b, ::SysStringLen(b));
    ::SysFreeString(b);
    return r;
}

TEST(OptionGuard, EscapingExceptionsBecomeHresultsWithAnErrorRecord) {
    struct TCase {
        const char* what;
        // std::function hides what each body throws, so one table can hold class types and a bare
        // int.
        std::function<void()> thrower;
        HRESULT expected;
        // Messages are read as UTF-8: the bytes C3 A4 must arrive as U+00E4 and E2 82 AC as
        // U+20AC.
        std::wstring description;
    } cases[] = {
        {"file error", [] { throw TFileError("Cannot open file \"C:/CvOrin/KVI/KVI.ini\""); },
         E_UNEXPECTED, L"Cannot open file \"C:/CvOrin/KVI/KVI.ini\""},
        {"io error", [] { throw TInOutError("Cannot write to file"); }, E_UNEXPECTED,
         L"Cannot write to file"},
        {"range error", [] { throw TRangeError("Range check error"); }, E_UNEXPECTED,
         L"Range check error"},
        // An OLE system error keeps its own code.
        {"automation error",
         [] { throw TAutomationError("Host refused", static_cast<int32_t>(DISP_E_EXCEPTION)); },
         DISP_E_EXCEPTION, L"Host refused"},
        {"automation error without an OLE code", [] { throw TAutomationError("odd", 5); },
         E_UNEXPECTED, L"odd"},
        {"standard exception", [] { throw std::runtime_error("plain"); }, E_UNEXPECTED, L"plain"},
        {"UTF-8 text", [] { throw TFileError("Datei \xC3\xA4 \xE2\x82\xAC"); }, E_UNEXPECTED,
         L"Datei \u00E4 \u20AC"},
        {"not an exception class", [] { throw 42; }, E_UNEXPECTED, L"Unexpected error"},
    };
    // The record is cleared before each case, so one left by the previous case cannot satisfy the
    // checks.
    for (auto& c : cases) {
        ::SetErrorInfo(0, nullptr);
        EXPECT_EQ(OptionGuard(c.thrower), c.expected) << c.what;
        TErrorRecord r = TakeErrorInfo();
        ASSERT_TRUE(r.present) << c.what;
        EXPECT_EQ(r.guid, IID_IOption) << c.what;
        EXPECT_EQ(r.source, L"KVInsert.Option") << c.what;
        EXPECT_EQ(r.description, c.description) << c.what;
    }
}

TEST(OptionGuard, NormalCompletionIsSOkAndAFailureKeepsTheValueStoredBefore) {
    long value = -7;
    ::SetErrorInfo(0, nullptr);
    EXPECT_EQ(OptionGuard([&] { value = 0; }), S_OK);
    EXPECT_EQ(value, 0);
    // Success must leave no record behind, or a client could read a stale error later.
    EXPECT_FALSE(TakeErrorInfo().present);

    EXPECT_EQ(OptionGuard([&] {
                  value = 1;
                  throw TFileError("late");
              }),
              E_UNEXPECTED);
    // The guard does not roll back: what the body stored before throwing stays visible to the
    // caller.
    EXPECT_EQ(value, 1);
}

}  // namespace
