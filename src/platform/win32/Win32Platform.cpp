// The win32 backend of the platform services: clock, waits, message pump, diagnostics, module
// and version information, locale, files in the ANSI code page, and the automation client.
#include <windows.h>
#include <mmsystem.h>
#include <oleauto.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>

#include "core/KviErrors.h"
#include "platform/Platform.h"
#include "platform/win32/Win32Handles.h"

namespace plat {

using win32::AdoptFileHandle;
using win32::TBstr;
using win32::TUniqueHandle;
using win32::TVariant;

// ---- Clock and waiting ------------------------------------------------------------------------

uint32_t TickCount() {
    // The count is 32-bit milliseconds and wraps to 0 after about 49.7 days, so measure elapsed
    // time by unsigned subtraction: from 0xFFFFFFFB to 5 gives 10.
    return ::timeGetTime();
}

void Sleep(uint32_t ms) {
    // Zero only gives up the rest of the time slice; it neither looks at the queue nor waits for
    // input.
    if (ms == 0) {
        ::Sleep(0);
        return;
    }
    // A quit left for the host's loop counts as input, so waking for input would end every
    // wait at once and the rest of the caller's wait would spin: after a quit, just sleep.
    MSG quit;
    // PM_NOREMOVE leaves the quit in the queue, where the host's loop still has to find it.
    if (::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) {
        ::Sleep(ms);
        return;
    }
    // Wakes for input already in the queue too, so the caller's pump runs without delay.
    ::MsgWaitForMultipleObjectsEx(0, nullptr, ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

// Drains the calling thread's queue and returns once it is empty. Window procedures run inside
// this call, so a caller can be re-entered and must recheck its own state afterwards.
void ProcessMessages() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // The quit request belongs to the host's own loop: hand it back and stop.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            // Another peek would fetch the quit just posted again, and the loop would never end.
            return;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

// ---- Diagnostics ----------------------------------------------------------------------------

void DebugOutput(const std::wstring& text) {
    ::OutputDebugStringW(text.c_str());
}

// With no owner window nothing is disabled while the box is up, and its own message loop keeps
// this thread's windows and timers running until it is closed.
void ErrorBox(const std::wstring& title, const std::wstring& text) {
    ::MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_ICONERROR | MB_OK);
}

// ---- Process and module ---------------------------------------------------------------------

std::wstring ExecutablePath() {
    // A fixed buffer of 1024 characters: a longer path is cut, as the family test expects.
    wchar_t buf[1024];
    // A null module means the host's executable. On failure n is 0, so the line below returns an
    // empty string without reading the unset buffer.
    DWORD n = ::GetModuleFileNameW(nullptr, buf, 1024);
    // A cut path fills the buffer and may end in its terminator.
    return std::wstring(buf, wcsnlen(buf, n));
}

std::wstring ModulePath() {
    return win32::ModuleFileName(win32::CurrentModule());
}

std::vector<uint8_t> ReadVersionInfo(const std::wstring& file) {
    DWORD ignored = 0;
    DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &ignored);
    // Either failure gives an empty vector, which QueryVersionValue takes as "no value", so the
    // two can be chained without a check between them.
    if (size == 0) return {};
    std::vector<uint8_t> info(size);
    if (!::GetFileVersionInfoW(file.c_str(), 0, size, info.data())) return {};
    return info;
}

std::optional<std::wstring> QueryVersionValue(const std::vector<uint8_t>& info,
                                              const std::wstring& subBlock) {
    if (info.empty()) return std::nullopt;
    // VerQueryValueW may fix up the block in place, so it works on a copy.
    std::vector<uint8_t> block = info;
    void* value = nullptr;
    UINT len = 0;
    // The pointer received points into the local block, so the text must be copied out before
    // returning. The length counts characters for string values, the kind this function is meant
    // for.
    if (!::VerQueryValueW(block.data(), subBlock.c_str(), &value, &len) || !value)
        return std::nullopt;
    std::wstring text(static_cast<const wchar_t*>(value), len);
    // The reported length can include the terminator: "1.2" may arrive as 4 characters and leaves
    // as 3. A value that is present but empty gives an empty string, not nullopt.
    while (!text.empty() && text.back() == L'\0')
        text.pop_back();
    return text;
}

// ---- Locale ---------------------------------------------------------------------------------

wchar_t DecimalSeparator() {
    wchar_t buf[8] = {};
    if (::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, buf, 8) == 0) return L'.';
    return buf[0];
}

std::wstring LocalDateTimeText() {
    SYSTEMTIME st;
    ::GetLocalTime(&st);
    wchar_t date[128] = {};
    ::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, 128, nullptr);
    std::wstring text = date;
    // Exactly midnight is shown as the date alone; one second later the time is there too.
    if (st.wHour == 0 && st.wMinute == 0 && st.wSecond == 0) return text;
    wchar_t time[128] = {};
    ::GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &st, nullptr, time, 128);
    return text + L" " + time;
}

// ---- Files ----------------------------------------------------------------------------------

bool FileExists(const std::wstring& path) {
    DWORD a = ::GetFileAttributesW(path.c_str());
    // A failed query also reads as "no such file", whatever the cause, so false does not prove
    // that the name is free.
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

TPathInfo PathInfo(const std::wstring& path) {
    TPathInfo info;
    WIN32_FILE_ATTRIBUTE_DATA data;
    // On failure the default-made info goes back, with neither kind nor size set here.
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return info;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        info.Kind = TPathKind::Directory;
    } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) {
        info.Kind = TPathKind::Other;
    } else {
        info.Kind = TPathKind::File;
        // Widened before the shift, since shifting a 32-bit value by 32 is undefined. High 1 and
        // low 0 give 4294967296.
        info.Size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    }
    return info;
}

// Sharing only for reading means that the open fails while somebody holds the file open for
// writing; that ends in the same TFileError as a missing file.
std::vector<uint8_t> ReadWholeFile(const std::wstring& path) {
    TUniqueHandle f =
        AdoptFileHandle(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) throw TFileError("Cannot open file \"" + Utf8(path) + "\"");
    // Read straight into a buffer of the file's size: a big file is then never copied.
    LARGE_INTEGER size{};
    std::vector<uint8_t> data;
    // The size is only a hint: when it is unknown, zero or 1 GiB and more, nothing is reserved and
    // the loop still reads to the end.
    if (::GetFileSizeEx(f.get(), &size) && size.QuadPart > 0 && size.QuadPart < (1LL << 30))
        data.reserve(static_cast<size_t>(size.QuadPart));
    size_t have = 0;
    for (;;) {
        // At least 64 KiB are free after this, so the read never asks for zero bytes and a count
        // of 0 can only mean the end of the file.
        if (data.capacity() - have < 65536) data.reserve(have + 65536 + have / 2);
        // ReadFile may only write into elements that exist, so the size follows the capacity; the
        // unused tail is cut off after the loop.
        data.resize(data.capacity());
        DWORD n = 0;
        const DWORD room = static_cast<DWORD>(std::min<size_t>(data.size() - have, 1u << 30));
        if (!::ReadFile(f.get(), data.data() + have, room, &n, nullptr))
            throw TFileError("Cannot read file \"" + Utf8(path) + "\"");
        if (n == 0) break;
        have += n;
    }
    data.resize(have);
    return data;
}

std::wstring AnsiToWide(const std::string& bytes) {
    if (bytes.empty()) return {};
    // The first call measures, the second converts. With an explicit length no terminator is
    // counted or written, and embedded nulls survive. A length of 0 would be an error, hence the
    // early return above.
    int n =
        ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
    return out;
}

std::string WideToAnsi(const std::wstring& text) {
    if (text.empty()) return {};
    // Characters that the ANSI code page lacks can turn into "?", so text converted here and back
    // may differ from what went in.
    int n = ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                  "?", nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, "?",
                          nullptr);
    return out;
}

struct TOutFile::Impl {
    TUniqueHandle f;
};

TOutFile::TOutFile() : impl_(std::make_unique<Impl>()) {}
// Defaulted here, where Impl is complete, as unique_ptr needs to delete it. A file still open is
// closed without a word; call Close to learn of a failure.
TOutFile::~TOutFile() = default;

// Empties an existing file. The new file is opened before the assignment closes one still held, so
// close first when opening the same path again.
bool TOutFile::Open(const std::wstring& path) {
    impl_->f = AdoptFileHandle(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    return impl_->f != nullptr;
}

bool TOutFile::IsOpen() const {
    return impl_->f != nullptr;
}

// Writes in pieces of at most 1 MiB: 2.5 MiB go out as 1, 1 and 0.5. When a later piece fails, the
// earlier ones stay in the file.
void TOutFile::Write(const std::string& bytes) {
    if (!impl_->f) throw TInOutError("Cannot write to file");
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        // Success with nothing written counts as a failure too; otherwise the loop would never
        // advance.
        if (!::WriteFile(impl_->f.get(), bytes.data() + done, want, &n, nullptr) || n == 0)
            throw TInOutError("Cannot write to file");
        done += n;
    }
}

void TOutFile::Flush() {
    if (!impl_->f || !::FlushFileBuffers(impl_->f.get())) throw TInOutError("Cannot write to file");
}

void TOutFile::Close() {
    if (!impl_->f) return;
    // Released before closing, so that the deleter cannot close the handle a second time. Even
    // when this throws, IsOpen is false afterwards.
    HANDLE h = impl_->f.release();
    if (!::CloseHandle(h)) throw TInOutError("Cannot close file");
}

std::wstring TIniFile::ReadString(const std::wstring& section, const std::wstring& key,
                                  const std::wstring& def) const {
    std::wstring buf(1024, L'\0');
    for (;;) {
        DWORD n = ::GetPrivateProfileStringW(section.c_str(), key.c_str(), def.c_str(), buf.data(),
                                             static_cast<DWORD>(buf.size()), path_.c_str());
        // size - 1 means the value was cut to fit.
        if (n + 1 < buf.size()) {
            buf.resize(n);
            return buf;
        }
        // A value of 2000 characters returns 1023 from the first buffer and fits the second, of
        // 4096. One of exactly 1023 looks cut as well and just costs another round.
        buf.resize(buf.size() * 4);
    }
}

// ---- Automation client ----------------------------------------------------------------------

namespace {

std::string HexCode(HRESULT hr) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(hr));
    return buf;
}

// The argument block of one call; the server may rewrite it in place, so it is owned here
// as one array.
struct TVariantArray {
    explicit TVariantArray(size_t n) : v(n) {
        for (auto& x : v)
            ::VariantInit(&x);
    }
    // Frees the BSTRs that Fill handed over. For by-reference slots VariantClear leaves the
    // caller's variable alone.
    ~TVariantArray() {
        for (auto& x : v)
            ::VariantClear(&x);
    }
    // A copy would hold the same BSTRs and free them twice.
    TVariantArray(const TVariantArray&) = delete;
    TVariantArray& operator=(const TVariantArray&) = delete;
    std::vector<VARIANT> v;
};

// Calls methods by name through IDispatch, looking the name up on each call, and holds its
// reference to the server until destroyed.
class TDispObject final : public TAutoObject {
  public:
    explicit TDispObject(Microsoft::WRL::ComPtr<IDispatch> disp) : disp_(std::move(disp)) {}

    int32_t Call(const std::wstring& method, std::vector<TAutoArg>& args,
                 TAutoResult use) override {
        // GetIDsOfNames wants a writable string, so it gets a copy of the name.
        std::wstring name = method;
        LPOLESTR names[1] = {name.data()};
        DISPID id = 0;
        HRESULT hr = disp_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr))
            throw TAutomationError("Method \"" + Utf8(method) +
                                       "\" not supported by automation object (" + HexCode(hr) +
                                       ")",
                                   hr);

        // Automation takes positional arguments last-first.
        TVariantArray slots(args.size());
        // With three arguments, args[0] goes to slot 2 and args[2] to slot 0.
        for (size_t i = 0; i < args.size(); ++i)
            Fill(slots.v[args.size() - 1 - i], args[i]);

        DISPPARAMS params = {slots.v.data(), nullptr, static_cast<UINT>(slots.v.size()), 0};
        TVariant result;
        EXCEPINFO excep = {};
        UINT argErr = 0;
        hr = disp_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                           result.Receive(), &excep, &argErr);
        if (FAILED(hr)) ThrowFailure(method, hr, excep);

        VARIANT& r = result.Get();
        // A method without a result also gives 0, so the caller cannot tell that from a real 0.
        if (use == TAutoResult::Ignored || r.vt == VT_EMPTY) return 0;
        TVariant asInt;
        // Other types are converted where OLE can do so: the text "7" becomes 7, and a true
        // VARIANT_BOOL becomes -1.
        hr = ::VariantChangeType(asInt.Receive(), &r, 0, VT_I4);
        if (FAILED(hr))
            throw TAutomationError("Result of \"" + Utf8(method) + "\" is not an integer", hr);
        return asInt.Get().lVal;
    }

  private:
    // Expects a freshly initialised slot: the old content is overwritten, not freed.
    static void Fill(VARIANT& v, const TAutoArg& a) {
        switch (a.kind) {
            case TAutoArg::Kind::Int32:
                v.vt = VT_I4;
                v.lVal = a.int32;
                break;
            case TAutoArg::Kind::Int32Ref:
                // The server writes straight into the caller's variable, which must therefore
                // outlive the call.
                v.vt = VT_I4 | VT_BYREF;
                v.plVal = reinterpret_cast<LONG*>(a.int32Ref);
                break;
            case TAutoArg::Kind::DoubleRef:
                v.vt = VT_R8 | VT_BYREF;
                v.pdblVal = a.doubleRef;
                break;
            case TAutoArg::Kind::Text:
                v.vt = VT_BSTR;
                // Release passes ownership to the slot; the array's destructor frees the string.
                v.bstrVal = TBstr(a.text).Release();
                break;
            case TAutoArg::Kind::Currency:
                v.vt = VT_CY;
                // CY is an integer scaled by 10000, and the argument is passed on as it stands:
                // 15000 means 1.5.
                v.cyVal.int64 = a.currency;
                break;
        }
    }

    [[noreturn]] static void ThrowFailure(const std::wstring& method, HRESULT hr,
                                          EXCEPINFO& excep) {
        if (hr == DISP_E_EXCEPTION) {
            // A server may put off filling in the details until asked, so this has to run before
            // any field is read.
            if (excep.pfnDeferredFillIn) excep.pfnDeferredFillIn(&excep);
            // The strings in excep belong to the caller of Invoke; these wrappers free them when
            // the throw below unwinds.
            TBstr source, description, helpFile;
            source.Reset(excep.bstrSource);
            description.Reset(excep.bstrDescription);
            helpFile.Reset(excep.bstrHelpFile);
            // A server may leave scode at 0; hr is then kept, so the error does not carry a
            // success code.
            HRESULT code = excep.scode != 0 ? excep.scode : hr;
            std::wstring text = description.Text();
            if (text.empty()) text = L"Automation call \"" + method + L"\" failed";
            throw TAutomationError(Utf8(text), code);
        }
        throw TAutomationError(
            "Automation call \"" + Utf8(method) + "\" failed (" + HexCode(hr) + ")", hr);
    }

    Microsoft::WRL::ComPtr<IDispatch> disp_;
};

}  // namespace

// Returns null for an empty or unregistered ProgID and for a server that cannot be created or
// lacks IDispatch. COM must already be initialised on the calling thread.
std::unique_ptr<TAutoObject> CreateAutoObject(const std::wstring& progId) {
    if (progId.empty()) return nullptr;
    CLSID clsid;
    if (FAILED(::CLSIDFromProgID(progId.c_str(), &clsid))) return nullptr;
    Microsoft::WRL::ComPtr<IDispatch> disp;
    if (FAILED(::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                  IID_IDispatch, reinterpret_cast<void**>(disp.GetAddressOf()))))
        return nullptr;
    return std::make_unique<TDispObject>(std::move(disp));
}

}  // namespace plat
