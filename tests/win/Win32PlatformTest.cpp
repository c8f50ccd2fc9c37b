// The win32 backend of the platform services, under Wine: waits, the message pump, files,
// INI reading, version blocks and the automation client against an in-process fake host.
#include <windows.h>
#include <oleauto.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "can/kviUtils.h"
#include "core/KviErrors.h"
#include "platform/Platform.h"

using Microsoft::WRL::ComPtr;

namespace {

// A scratch directory under the Windows temp directory, emptied per test.
class Win32Platform : public ::testing::Test {
  protected:
    // GetTempPathW returns a path ending in a backslash, so the folder name is appended directly;
    // dir ends in one too, and tests add bare file names. Removing the directory first clears what
    // an interrupted run left.
    void SetUp() override {
        wchar_t tmp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, tmp);
        dir = std::wstring(tmp) + L"kvi-platform-test\\";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing during teardown.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // A failing ASSERT_TRUE leaves this helper but not the calling test, which runs on with the
    // failure recorded.
    void WriteBytes(const std::wstring& path, const std::string& bytes) {
        plat::TOutFile f;
        ASSERT_TRUE(f.Open(path));
        f.Write(bytes);
        f.Close();
    }
    std::wstring dir;
};

TEST_F(Win32Platform, SleepWaitsButReturnsEarlyForAWaitingMessage) {
    // Unsigned subtraction gives the right span even if the tick counter wraps: from 0xFFFFFFF0 to
    // 0x20 is 0x30, or 48 ms.
    uint32_t t0 = plat::TickCount();
    plat::Sleep(60);
    uint32_t slept = plat::TickCount() - t0;
    // The lower bound sits 10 ms under the request to allow for coarse timer ticks; the upper one
    // leaves room for a busy machine.
    EXPECT_GE(slept, 50u);
    EXPECT_LT(slept, 1000u);

    // Posted before the wait starts, so Sleep must notice a message already in the queue and not
    // just new arrivals.
    ASSERT_TRUE(::PostThreadMessageW(::GetCurrentThreadId(), WM_APP, 0, 0));
    t0 = plat::TickCount();
    plat::Sleep(3000);
    EXPECT_LT(plat::TickCount() - t0, 1000u) << "a posted message must end the wait";
    // Takes WM_APP off the queue, which later tests on this thread share.
    plat::ProcessMessages();
    plat::Sleep(0);
}

// At namespace scope because a window procedure is a plain function with no link to the fixture.
// The test resets it before posting.
std::atomic<int> Delivered{0};
LRESULT CALLBACK CountingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_APP + 1) {
        ++Delivered;
        return 0;
    }
    // Creation messages must reach DefWindowProcW: WM_NCCREATE answered with 0 would make
    // CreateWindowExW fail.
    return ::DefWindowProcW(w, m, wp, lp);
}

TEST_F(Win32Platform, ProcessMessagesDispatchesUntilEmptyAndLeavesQuitToTheHost) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = CountingProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KviPumpTest";
    ::RegisterClassW(&wc);
    // A message-only window is invisible and gets no broadcasts, so the counter sees just what the
    // test posts.
    HWND w = ::CreateWindowExW(0, L"KviPumpTest", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               wc.hInstance, nullptr);
    ASSERT_NE(w, nullptr);
    Delivered = 0;
    for (int i = 0; i < 3; ++i)
        ::PostMessageW(w, WM_APP + 1, 0, 0);
    plat::ProcessMessages();
    EXPECT_EQ(Delivered, 3);
    MSG msg;
    // PM_NOREMOVE with no filter looks for any message at all, so this proves the queue was
    // drained.
    EXPECT_FALSE(::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));

    // A quit request met in the pump stays queued for the host's loop; later messages wait.
    ::PostQuitMessage(5);
    ::PostMessageW(w, WM_APP + 1, 0, 0);
    plat::ProcessMessages();
    // The filter picks out the quit alone and leaves the WM_APP + 1 message posted after it
    // untouched. The exit code 5 must survive the pump.
    ASSERT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 5u);
    plat::ProcessMessages();
    // Three from the first round plus the one posted behind the quit: it is neither lost nor
    // delivered twice.
    EXPECT_EQ(Delivered, 4);
    ::DestroyWindow(w);
}

// Kernel plus user time of the whole process, so work done on other threads counts too.
uint64_t ProcessCpuMs() {
    FILETIME created, exited, kernel, user;
    ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
    // FILETIME counts 100 ns units in two 32-bit halves; dividing by 10000 gives milliseconds, so
    // 15,000,000 units become 1500.
    auto ms = [](const FILETIME& f) {
        return ((static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 10000;
    };
    return ms(kernel) + ms(user);
}

// The host is closed during a validation: the quit stays pending, and the rest of the wait
// must sleep rather than spin, and still leave the quit for the host's loop.
TEST_F(Win32Platform, AWaitAfterAQuitSleepsWithoutSpinningAndLeavesTheQuit) {
    ::PostQuitMessage(3);
    // Lets the pump meet the quit before the measured wait, so Sleeper starts with it already
    // pending.
    plat::ProcessMessages();
    uint64_t cpu0 = ProcessCpuMs();
    uint32_t t0 = plat::TickCount();
    Sleeper(1500);
    uint32_t waited = plat::TickCount() - t0;
    uint64_t cpu = ProcessCpuMs() - cpu0;
    EXPECT_GE(waited, 1400u);
    EXPECT_LT(waited, 3000u);
    // A loop that keeps waking on the pending quit would burn close to the full 1500 ms of CPU; a
    // sleeping one stays far below 300.
    EXPECT_LT(cpu, 300u) << "the wait took " << cpu << " ms of CPU time in " << waited << " ms";
    MSG msg;
    ASSERT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(Win32Platform, FilesRoundTripAndUnreadableFilesRaiseTheFileError) {
    std::wstring path = dir + L"data.bin";
    // The explicit length 9 is needed because the text holds a NUL, where the plain constructor
    // would stop after "a". The other bytes would expose text-mode or code page translation.
    std::string bytes("a\0b\xFF\r\nend", 9);
    WriteBytes(path, bytes);
    EXPECT_TRUE(plat::FileExists(path));
    auto got = plat::ReadWholeFile(path);
    EXPECT_EQ(std::string(got.begin(), got.end()), bytes);

    // Open truncates.
    WriteBytes(path, "x");
    // Nine bytes were there before, so a result of just "x" shows the old tail is gone.
    got = plat::ReadWholeFile(path);
    EXPECT_EQ(std::string(got.begin(), got.end()), "x");

    EXPECT_FALSE(plat::FileExists(dir + L"missing.txt"));
    EXPECT_FALSE(plat::FileExists(dir)) << "a directory is not a file";
    EXPECT_THROW(plat::ReadWholeFile(dir + L"missing.txt"), TFileError);

    // Held open without sharing by someone else: a sharing violation.
    HANDLE lock = ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    // Existence must be answered without reading the file, since the lock blocks reading but not
    // the lookup.
    EXPECT_TRUE(plat::FileExists(path));
    EXPECT_THROW(plat::ReadWholeFile(path), TFileError);
    ::CloseHandle(lock);
    // The same path reads again once the handle is closed, which ties the exception above to the
    // lock.
    EXPECT_NO_THROW(plat::ReadWholeFile(path));
}

TEST_F(Win32Platform, OutFileReportsFailuresAsInOutErrors) {
    plat::TOutFile f;
    // On an object with no open file, Write and Flush throw but Close is harmless, so cleanup code
    // may call it unconditionally.
    EXPECT_FALSE(f.IsOpen());
    EXPECT_THROW(f.Write("x"), TInOutError);
    EXPECT_THROW(f.Flush(), TInOutError);
    EXPECT_NO_THROW(f.Close());
    // Open reports failure through its return value, not an exception; callers have to check it.
    EXPECT_FALSE(f.Open(dir + L"no-such-dir\\x.txt"));

    std::wstring path = dir + L"out.txt";
    ASSERT_TRUE(f.Open(path));
    f.Write("line 1\r\n");
    // The reader below must share write access as well, because the writer still holds the file
    // open.
    f.Flush();
    // Flushed data are in the file while it is still open (read beside the writer).
    HANDLE r = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(r, INVALID_HANDLE_VALUE);
    char buf[32] = {};
    DWORD n = 0;
    ::ReadFile(r, buf, sizeof buf, &n, nullptr);
    ::CloseHandle(r);
    // Built from the count ReadFile returned, so the zero padding of buf is not compared.
    EXPECT_EQ(std::string(buf, n), "line 1\r\n");
    f.Write(std::string(3'000'000, 'z'));
    f.Close();
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(plat::ReadWholeFile(path).size(), 8u + 3'000'000u);
}

TEST_F(Win32Platform, IniFileReadsValuesDefaultsAndLongValues) {
    std::wstring path = dir + L"test.ini";
    // Long enough to overflow a modest fixed buffer, so a reader that truncates would return fewer
    // than 5000 characters.
    std::string longValue(5000, 'v');
    WriteBytes(path,
               "[Main]\r\nSimulation=3\r\nSerial=1234\r\n[Other]\r\nLong=" + longValue + "\r\n");
    plat::TIniFile ini(path);
    EXPECT_EQ(ini.ReadString(L"Main", L"Simulation", L"0"), L"3");
    // Section and key names match regardless of case.
    EXPECT_EQ(ini.ReadString(L"main", L"SERIAL", L""), L"1234");
    EXPECT_EQ(ini.ReadString(L"Main", L"Missing", L"dflt"), L"dflt");
    // A missing section behaves like a missing key and yields the default.
    EXPECT_EQ(ini.ReadString(L"Nope", L"Serial", L""), L"");
    EXPECT_EQ(ini.ReadString(L"Other", L"Long", L""), std::wstring(5000, L'v'));
    // An absent file raises no error on construction or reading; the default comes back.
    EXPECT_EQ(plat::TIniFile(dir + L"absent.ini").ReadString(L"Main", L"Serial", L"d"), L"d");
}

TEST_F(Win32Platform, AnsiConversionUsesTheSystemCodePage) {
    // The expected bytes hold for code page 1252 alone, so the test is skipped under another one.
    if (::GetACP() != 1252) GTEST_SKIP() << "ANSI code page is " << ::GetACP();
    // In 1252 the byte E9 is U+00E9 and 80 is U+20AC; the second would come out differently under
    // Latin-1.
    EXPECT_EQ(plat::AnsiToWide("caf\xE9 \x80"), L"caf\u00E9 \u20AC");
    EXPECT_EQ(plat::WideToAnsi(L"caf\u00E9 \u20AC"), "caf\xE9 \x80");
    // This character has no place in 1252, so it becomes a question mark instead of raising an
    // error.
    EXPECT_EQ(plat::WideToAnsi(L"\u4E2D"), "?");
    EXPECT_EQ(plat::AnsiToWide(""), L"");
    EXPECT_EQ(plat::WideToAnsi(L""), "");
}

TEST_F(Win32Platform, ModuleAndVersionInformation) {
    std::wstring exe = plat::ExecutablePath();
    // Protects the substr below: with a path shorter than 18 characters the unsigned subtraction
    // would wrap and substr would throw.
    ASSERT_GT(exe.size(), 20u);
    // The compared tail, backslash included, is 18 characters long; case is ignored as Windows
    // paths do.
    EXPECT_EQ(_wcsicmp(exe.substr(exe.size() - 18).c_str(), L"\\platform_test.exe"), 0)
        << exe.c_str();
    EXPECT_EQ(plat::ModulePath(), exe) << "this code lives in the executable";

    auto info = plat::ReadVersionInfo(exe);
    ASSERT_FALSE(info.empty());
    EXPECT_EQ(plat::QueryVersionValue(info, L"\\StringFileInfo\\040904E4\\ProductName"),
              L"KVI Platform Test");
    // A value absent from the block gives nullopt, which callers can tell from a value that is
    // present but empty.
    EXPECT_EQ(plat::QueryVersionValue(info, L"\\StringFileInfo\\040904E4\\Comments"), std::nullopt);
    EXPECT_EQ(plat::QueryVersionValue({}, L"\\StringFileInfo\\040904E4\\ProductName"),
              std::nullopt);

    std::wstring plain = dir + L"plain.txt";
    WriteBytes(plain, "no version here");
    // A file without version resources gives an empty block, not an exception, and an empty block
    // can be queried as above.
    EXPECT_TRUE(plat::ReadVersionInfo(plain).empty());
}

TEST_F(Win32Platform, LocalDateTimeIsTheShortDateABlankAndTheTime) {
    SYSTEMTIME st;
    ::GetLocalTime(&st);
    std::wstring text = plat::LocalDateTimeText();
    // Matches short dates with two-digit and four-digit years alike: 24 occurs in both "24" and
    // "2024".
    EXPECT_NE(text.find(std::to_wstring(st.wYear % 100)), std::wstring::npos) << text.c_str();
    size_t blank = text.find(L' ');
    ASSERT_NE(blank, std::wstring::npos) << text.c_str();
    // The search starts at the blank, so the colon must belong to the time part.
    EXPECT_NE(text.find(L':', blank), std::wstring::npos) << text.c_str();
    wchar_t sep = plat::DecimalSeparator();
    EXPECT_TRUE(sep == L'.' || sep == L',');
}

// ---- Automation client against a fake host ---------------------------------------------------

const CLSID CLSID_FakeHost = {0x6b1d2c3e, 0x1111, 0x4222, {0x83, 0x33, 1, 2, 3, 4, 5, 6}};
// The fixture registers this name and the client looks it up, so both sides must use the same
// constant.
constexpr wchar_t FAKE_PROGID[] = L"KviTest.FakeHost.1";

// What the latest recorded call received. Invoke replaces it as a whole, so nothing carries over
// from an earlier call.
struct TSeen {
    WORD flags = 0;
    std::vector<VARTYPE> types;  // first-to-last
    std::vector<std::wstring> texts;
    // Holds integers passed by value; those passed by reference show up in types alone.
    std::vector<LONG> longs;
    LONGLONG currency = 0;
};

class TFakeHost final : public IDispatch {
  public:
    TSeen seen;
    VARIANT result{};  // what the next call answers

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid != IID_IUnknown && iid != IID_IDispatch) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID,
                                            DISPID* ids) override {
        // Looks at the first name only, which is the method name; any names after it would be
        // named arguments.
        std::wstring n = names[0];
        if (n == L"Record")
            *ids = 1;
        else if (n == L"Refuse")
            *ids = 2;
        else {
            *ids = DISPID_UNKNOWN;
            return DISP_E_UNKNOWNNAME;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p,
                                     VARIANT* out, EXCEPINFO* excep, UINT*) override {
        if (id == 2) {
            // The details travel in EXCEPINFO while the return value just says that an exception
            // occurred. Ownership of both strings passes to the caller.
            excep->scode = static_cast<SCODE>(0x80040201);
            excep->bstrDescription = ::SysAllocString(L"The host refuses");
            excep->bstrSource = ::SysAllocString(L"FakeHost");
            return DISP_E_EXCEPTION;
        }
        seen = TSeen();
        seen.flags = flags;
        // Automation stores arguments last-to-first, so walking down from the end restores call
        // order: three arguments are visited as 2, 1, 0. Testing before decrementing keeps the
        // unsigned index from wrapping, also for zero arguments.
        for (UINT i = p->cArgs; i-- > 0;) {
            VARIANT& v = p->rgvarg[i];
            seen.types.push_back(v.vt);
            if (v.vt == VT_BSTR) seen.texts.emplace_back(v.bstrVal);
            if (v.vt == VT_I4) seen.longs.push_back(v.lVal);
            // The raw 64-bit integer, which is the amount times 10000.
            if (v.vt == VT_CY) seen.currency = v.cyVal.int64;
            // The host writes back through references, as AddMenuItem and GetChamberTemp do.
            if (v.vt == (VT_I4 | VT_BYREF)) *v.plVal += 100;
            if (v.vt == (VT_R8 | VT_BYREF)) *v.pdblVal = 4.25;
        }
        // A caller that wants no result may pass null. VariantCopy duplicates a text, so result
        // stays the host's own and can be answered again.
        if (out) ::VariantCopy(out, &result);
        return S_OK;
    }
    ULONG refs = 1;
};

// Hands out the one host it was given, so the test can inspect the very object the client talks
// to. The fixed reference counts fit an object that lives in the fixture.
class TFakeHostFactory final : public IClassFactory {
  public:
    explicit TFakeHostFactory(TFakeHost* h) : host(h) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid != IID_IUnknown && iid != IID_IClassFactory) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID iid, void** out) override {
        // The host's QueryInterface adds the reference that the client will later release.
        return host->QueryInterface(iid, out);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
    TFakeHost* host;
};

class AutomationClient : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_HRESULT_SUCCEEDED(::CoInitialize(nullptr));
        // A GUID in text form takes 39 characters with its terminator, so 64 is ample.
        wchar_t clsid[64];
        ::StringFromGUID2(CLSID_FakeHost, clsid, 64);
        // Two keys make the lookup work: the ProgID leads to the CLSID text, and the CLSID has an
        // entry of its own.
        std::wstring progKey = std::wstring(FAKE_PROGID) + L"\\CLSID";
        clsidKey = std::wstring(L"CLSID\\") + clsid;
        ::RegSetKeyValueW(HKEY_CLASSES_ROOT, progKey.c_str(), nullptr, REG_SZ, clsid,
                          static_cast<DWORD>((wcslen(clsid) + 1) * 2));
        ::RegSetKeyValueW(HKEY_CLASSES_ROOT, clsidKey.c_str(), nullptr, REG_SZ, L"Fake host", 20);
        // With REGCLS_MULTIPLEUSE a local server class also serves its own process, so the client
        // gets the fake directly and no server is started.
        ASSERT_HRESULT_SUCCEEDED(::CoRegisterClassObject(
            CLSID_FakeHost, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie));
        obj = plat::CreateAutoObject(FAKE_PROGID);
        ASSERT_NE(obj, nullptr);
    }
    void TearDown() override {
        // The client lets go of the host first, while COM is still initialized and the host still
        // exists.
        obj.reset();
        ::CoRevokeClassObject(cookie);
        ::RegDeleteTreeW(HKEY_CLASSES_ROOT, FAKE_PROGID);
        ::RegDeleteTreeW(HKEY_CLASSES_ROOT, clsidKey.c_str());
        ::VariantClear(&host.result);
        ::CoUninitialize();
    }
    // Declared before the factory, which keeps a pointer to it, so the host is built first and
    // destroyed last.
    TFakeHost host;
    TFakeHostFactory factory{&host};
    DWORD cookie = 0;
    // Kept from SetUp so that TearDown can delete the same key.
    std::wstring clsidKey;
    std::unique_ptr<plat::TAutoObject> obj;
};

TEST_F(AutomationClient, UnknownProgIdGivesNoObject) {
    // An unregistered or empty name yields null rather than an exception, so callers test the
    // pointer.
    EXPECT_EQ(plat::CreateAutoObject(L"KviTest.NoSuchHost.1"), nullptr);
    EXPECT_EQ(plat::CreateAutoObject(L""), nullptr);
}

TEST_F(AutomationClient, ArgumentsGoPositionallyAndReferencesComeBack) {
    // The shape of AddMenuItem: integer by reference, text, integer by reference.
    int32_t optionId = 7, cmdId = 0;
    std::vector<plat::TAutoArg> args = {plat::TAutoArg::IntRef(&optionId),
                                        plat::TAutoArg::Str(L"&Help,About Kelvane Insert"),
                                        plat::TAutoArg::IntRef(&cmdId)};
    EXPECT_EQ(obj->Call(L"Record", args, plat::TAutoResult::Integer), 0) << "an empty result is 0";
    EXPECT_EQ(host.seen.flags, DISPATCH_METHOD);
    // Seen in call order, and the integers arrive as references rather than copies.
    EXPECT_EQ(host.seen.types, (std::vector<VARTYPE>{VT_I4 | VT_BYREF, VT_BSTR, VT_I4 | VT_BYREF}));
    EXPECT_EQ(host.seen.texts, std::vector<std::wstring>{L"&Help,About Kelvane Insert"});
    // The fake adds 100 through each reference, so 7 becomes 107 and 0 becomes 100 in the caller's
    // own variables.
    EXPECT_EQ(optionId, 107);
    EXPECT_EQ(cmdId, 100);

    // The shape of LogError: reference, value, two texts, currency.
    host.result.vt = VT_I2;
    // A 16-bit result must be widened, since a host may answer with a smaller integer type.
    host.result.iVal = 3;
    std::vector<plat::TAutoArg> log = {plat::TAutoArg::IntRef(&optionId), plat::TAutoArg::Int(2),
                                       plat::TAutoArg::Str(L"func"), plat::TAutoArg::Str(L"msg"),
                                       plat::TAutoArg::Cy(5 * 10000)};
    EXPECT_EQ(obj->Call(L"Record", log, plat::TAutoResult::Integer), 3);
    EXPECT_EQ(host.seen.types,
              (std::vector<VARTYPE>{VT_I4 | VT_BYREF, VT_I4, VT_BSTR, VT_BSTR, VT_CY}));
    // The by-reference optionId is left out of longs, so the single entry is the 2 passed by
    // value.
    EXPECT_EQ(host.seen.longs, std::vector<LONG>{2});
    EXPECT_EQ(host.seen.texts, (std::vector<std::wstring>{L"func", L"msg"}));
    // Cy takes an already scaled amount: 5 units are passed as 50000 and arrive unchanged.
    EXPECT_EQ(host.seen.currency, 50000);

    // The shape of GetChamberTemp: double and integer by reference.
    double temp = 0;
    int32_t state = 1;
    std::vector<plat::TAutoArg> chamber = {plat::TAutoArg::DoubleRef(&temp),
                                           plat::TAutoArg::IntRef(&state)};
    obj->Call(L"Record", chamber, plat::TAutoResult::Ignored);
    EXPECT_EQ(temp, 4.25);
    // The starting 1 plus the 100 added by the fake; temp is overwritten with 4.25.
    EXPECT_EQ(state, 101);
}

// Only a result the caller uses is converted: a host that answers a menu call with a text
// is no error.
TEST_F(AutomationClient, UsedResultsConvertToIntegersOrRaiseUnusedOnesAreLeft) {
    std::vector<plat::TAutoArg> none;
    host.result.vt = VT_BSTR;
    host.result.bstrVal = ::SysAllocString(L"12");
    // Numeric text converts, so "12" comes back as the integer 12.
    EXPECT_EQ(obj->Call(L"Record", none, plat::TAutoResult::Integer), 12);
    ::VariantClear(&host.result);
    host.result.vt = VT_BSTR;
    // The variant owns this string; the clear before it released the previous one, and TearDown
    // releases this.
    host.result.bstrVal = ::SysAllocString(L"menu item done");
    EXPECT_THROW(obj->Call(L"Record", none, plat::TAutoResult::Integer), TAutomationError);
    // Same text, no exception: with Ignored the result is left unconverted and the call returns 0.
    EXPECT_EQ(obj->Call(L"Record", none, plat::TAutoResult::Ignored), 0);
}

TEST_F(AutomationClient, HostErrorsRaiseAutomationErrorsWithCodeAndText) {
    std::vector<plat::TAutoArg> none;
    try {
        obj->Call(L"Refuse", none, plat::TAutoResult::Ignored);
        FAIL() << "no exception";
    } catch (const TAutomationError& e) {
        // The code comes from the scode the host filled in, not from the DISP_E_EXCEPTION that
        // Invoke returned. The cast avoids comparing a negative number with an unsigned one.
        EXPECT_EQ(static_cast<uint32_t>(e.OleCode()), 0x80040201u);
        EXPECT_STREQ(e.what(), "The host refuses");
    }
    try {
        // The fake rejects this name in GetIDsOfNames, so a failed name lookup has to surface as
        // the same exception type, carrying the lookup's own code.
        obj->Call(L"NoSuchMethod", none, plat::TAutoResult::Ignored);
        FAIL() << "no exception";
    } catch (const TAutomationError& e) {
        EXPECT_EQ(e.OleCode(), static_cast<int32_t>(DISP_E_UNKNOWNNAME));
    }
}

}  // namespace
