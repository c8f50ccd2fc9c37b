// A stand-in option for the host emulator's own tests, registered as "KviTest.FakeOption". It
// does what the real option does at the host boundary, in outline: it finds the host object by
// the family's ProgID, adds and removes the two menu items, shows windows of the same captions
// and standard controls, and logs to the host. It is not the option and shares no code with it.
#include <windows.h>
#include <ole2.h>

#include <string>
#include <vector>

namespace {

// Serves one COM class in-process and answers three late-bound methods with real windows and calls
// back to the host. DllGetClassObject hands out the static factory, which makes a TOption, whose
// Invoke leads to Install, Uninstall or CommandMessage. Install finds the host object, builds the
// windows and adds the menu items; CommandMessage later matches the ids of those items, and
// Uninstall takes everything down. The windows, ids and host pointer are globals, so all TOption
// objects share one installation.
const CLSID CLSID_FAKE = {
    0x89d801f5, 0x7830, 0x480f, {0x9a, 0xa8, 0x53, 0xe9, 0x61, 0x9c, 0x79, 0x04}};
constexpr wchar_t PROGID[] = L"KviTest.FakeOption";
constexpr wchar_t FORM_CLASS[] = L"KviTestFakeOptionForm";
// Lets FormProc tell the button from the edit boxes, which are created with id 0 and send
// WM_COMMAND too.
constexpr int ID_CONTINUE = 10;

HINSTANCE module = nullptr;
// Live TOption objects; while it is above zero DllCanUnloadNow keeps the module loaded.
LONG objects = 0;

// An owned reference, taken by CoCreateInstance in Install and released in Uninstall. While it is
// null CallHost returns E_FAIL.
IDispatch* hostObj = nullptr;
LONG optionId = 0;
// Passed by reference when the items are added and deleted, and compared with the id that
// CommandMessage receives.
LONG aboutId = 0, kviId = 0;
HWND form = nullptr, about = nullptr, memo = nullptr, serial = nullptr, temp = nullptr,
     button = nullptr;
bool simulate = false;
bool shuttingDown = false;
// The edit control's own procedure, saved when Install replaces it; SerialProc passes its messages
// on to it.
WNDPROC editProc = nullptr;

// Appends by placing an empty selection at the end and replacing it. Without a memo, before
// Install or after Uninstall, the line is dropped.
void Memo(const std::wstring& line) {
    if (!memo) return;
    std::wstring text = line + L"\r\n";
    int end = GetWindowTextLengthW(memo);
    SendMessageW(memo, EM_SETSEL, end, end);
    SendMessageW(memo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

std::wstring Text(HWND h) {
    wchar_t buf[256] = {};
    GetWindowTextW(h, buf, 256);
    return buf;
}

// Late-bound call on the host object, arguments in call order.
HRESULT CallHost(const wchar_t* name, std::vector<VARIANT> args) {
    if (!hostObj) return E_FAIL;
    DISPID id;
    LPOLESTR n = const_cast<LPOLESTR>(name);
    HRESULT hr = hostObj->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    // IDispatch takes its arguments last first: option id, caption, menu id are sent as menu id,
    // caption, option id.
    std::vector<VARIANT> rev(args.rbegin(), args.rend());
    DISPPARAMS p{rev.data(), nullptr, static_cast<UINT>(rev.size()), 0};
    VARIANT result;
    VariantInit(&result);
    hr = hostObj->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &p, &result, nullptr,
                         nullptr);
    VariantClear(&result);
    for (auto& v : args)
        if (v.vt == VT_BSTR) SysFreeString(v.bstrVal);
    return hr;
}

// The callee may write through the pointer, so the LONG must outlive the call.
VARIANT Ref(LONG* p) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4 | VT_BYREF;
    v.plVal = p;
    return v;
}
VARIANT Str(const wchar_t* s) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(s);
    return v;
}
VARIANT I4(LONG l) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = l;
    return v;
}

void LogToHost(const wchar_t* func, const std::wstring& msg) {
    VARIANT cy;
    VariantInit(&cy);
    cy.vt = VT_CY;
    // A currency value is an integer scaled by 10,000, so 50000 means 5.
    cy.cyVal.int64 = 50000;
    CallHost(L"LogError", {Ref(&optionId), I4(0), Str(func), Str(msg.c_str()), cy});
}

void Continue() {
    std::wstring s = Text(serial);
    Memo(L"fake: continue with serial " + s);
    LogToHost(L"btnContinueClick()", L"serial " + s);
    SetWindowTextW(button, L"Reconfigure");
}

LRESULT CALLBACK SerialProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    // The key is only observed here; it still goes on to the edit control below.
    if (msg == WM_KEYDOWN && wp == VK_RETURN) Memo(L"fake: enter with serial " + Text(h));
    return CallWindowProcW(editProc, h, msg, wp, lp);
}

// Serves both top-level windows, the form and the about box, and compares the handle where they
// behave differently.
LRESULT CALLBACK FormProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_COMMAND:
            if (LOWORD(wp) == ID_CONTINUE && HIWORD(wp) == BN_CLICKED) Continue();
            return 0;
        case WM_TIMER:
            // The timer runs in either mode; without simulation the box keeps its "...".
            if (simulate) SetWindowTextW(temp, L"303.0");
            return 0;
        case WM_CLOSE:
            // A user's close only minimises the form, so its memo and controls live on for the
            // menu item to restore. The about box is hidden for the same reason. The form is
            // destroyed here only after Uninstall has set shuttingDown.
            if (h == form && !shuttingDown) {
                ShowWindow(h, SW_MINIMIZE);
                Memo(L"fake: minimised");
            } else if (h == form) {
                DestroyWindow(h);
            } else {
                ShowWindow(h, SW_HIDE);
            }
            return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
}

HWND Child(const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int hgt,
           HWND parent, int id = 0) {
    // For a child window the menu parameter carries the control id.
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, hgt, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), module, nullptr);
}

// Returns 0 when installed and 1 when the host object cannot be made; in that case no window and
// no menu item exists yet. The window handle arrives as a 32-bit LONG and is widened again for use
// as the owner.
LONG Install(LONG hOption, LONG hWnd, LONG bSimulate) {
    wchar_t path[1024] = {};
    GetModuleFileNameW(nullptr, path, 1024);
    std::wstring name = path;
    // C:\Dir\Calvaro.exe becomes calvaro. In a path without a separator find_last_of gives npos,
    // and npos + 1 is 0, so the whole name is kept.
    name = name.substr(name.find_last_of(L"\\/") + 1);
    CharLowerW(name.data());
    if (name.find(L".exe") != std::wstring::npos) name.resize(name.find(L".exe"));
    const wchar_t* progId = name == L"calvaro"   ? L"CV.SCEPTRA.CALVARO.1"
                            : name == L"orinsct" ? L"CV.SCEPTRA.ORIN.1"
                            : name == L"glacera" ? L"CV.SCEPTRA.GLACERA.1"
                                                 : L"";
    CLSID clsid;
    if (!hostObj && SUCCEEDED(CLSIDFromProgID(progId, &clsid)))
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                         reinterpret_cast<void**>(&hostObj));
    if (!hostObj) {
        MessageBoxW(nullptr, L"System error, unable to activate Kelvane Insert Option.", L"Fake",
                    MB_OK | MB_ICONERROR);
        return 1;
    }
    optionId = hOption;
    // Only the low byte counts as the flag: 0x12340001 simulates, 0x12340000 does not.
    simulate = (bSimulate & 0xff) != 0;
    shuttingDown = false;
    HWND owner = reinterpret_cast<HWND>(static_cast<INT_PTR>(hWnd));
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    form = CreateWindowExW(0, FORM_CLASS, L"Corvane Kelvane Insert Option", style, 100, 100, 451,
                           340, owner, nullptr, module, nullptr);
    memo = Child(L"EDIT", L"", ES_MULTILINE | WS_VSCROLL, 0, 0, 445, 235, form);
    serial = Child(L"EDIT", L"serial number", 0, 96, 250, 121, 21, form);
    temp = Child(L"EDIT", L"...", ES_READONLY, 268, 250, 69, 21, form);
    button = Child(L"BUTTON", L"Continue", BS_PUSHBUTTON, 16, 285, 75, 25, form, ID_CONTINUE);
    editProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(serial, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SerialProc)));
    // Created without WS_VISIBLE, so it stays hidden until its menu item is chosen.
    about = CreateWindowExW(0, FORM_CLASS, L"About Kelvane Insert", WS_POPUP | WS_CAPTION, 299, 178,
                            290, 174, owner, nullptr, module, nullptr);
    SetTimer(form, 1, 200, nullptr);
    ShowWindow(form, SW_SHOWNORMAL);
    Memo(simulate ? L"fake: installed, simulating" : L"fake: installed");
    CallHost(L"AddMenuItem", {Ref(&optionId), Str(L"&Help,About Kelvane Insert"), Ref(&aboutId)});
    CallHost(L"AddMenuItem", {Ref(&optionId), Str(L"&Measure,Kelvane Insert"), Ref(&kviId)});
    return 0;
}

// The order matters: the menu items go while the host pointer is still held, then the windows, and
// the host is released last. DestroyWindow sends no WM_CLOSE, so the form is not minimised
// instead.
LONG Uninstall() {
    shuttingDown = true;
    CallHost(L"DeleteMenuItem",
             {Ref(&optionId), Str(L"&Help,About Kelvane Insert"), Ref(&aboutId)});
    CallHost(L"DeleteMenuItem", {Ref(&optionId), Str(L"&Measure,Kelvane Insert"), Ref(&kviId)});
    if (form) DestroyWindow(form);
    if (about) DestroyWindow(about);
    // Clearing the handles makes a later Memo or CommandMessage do nothing rather than use a
    // destroyed window.
    form = about = memo = serial = temp = button = nullptr;
    if (hostObj) hostObj->Release();
    hostObj = nullptr;
    return 1;
}

// The menu ids start at 0, so before Install an id of 0 would match; the handle tests stop it
// there.
LONG CommandMessage(LONG id) {
    if (id == kviId && form) {
        ShowWindow(form, SW_RESTORE);
        Memo(L"fake: shown by the menu");
    }
    if (id == aboutId && about) {
        ShowWindow(about, SW_SHOWNORMAL);
        LogToHost(L"Version Info.", L"fake about box shown");
    }
    return 0;
}

class TOption final : public IDispatch {
  public:
    // Counted from construction until the last Release.
    TOption() { InterlockedIncrement(&objects); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG n = InterlockedDecrement(&refs_);
        // The count is kept in a local because the object is gone after the delete.
        if (n == 0) {
            InterlockedDecrement(&objects);
            delete this;
        }
        return n;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // Names match without regard to case, and the DISPID is the position in the table plus one, so
    // Uninstall is 2. Only the first name is looked up; argument names are not supported.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID,
                                            DISPID* ids) override {
        static const wchar_t* const NAMES[] = {L"Install", L"Uninstall", L"CommandMessage"};
        for (int i = 0; i < 3; ++i) {
            if (lstrcmpiW(names[0], NAMES[i]) == 0) {
                ids[0] = i + 1;
                return S_OK;
            }
        }
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT* result,
                                     EXCEPINFO*, UINT*) override {
        // Argument counts indexed by DISPID; entry 0 is padding, as ids begin at 1.
        const UINT want[] = {0, 3, 0, 3};
        if (id < 1 || id > 3) return DISP_E_MEMBERNOTFOUND;
        if (p->cArgs != want[id]) return DISP_E_BADPARAMCOUNT;
        // Types are not converted: an argument that is not a plain VT_I4 is refused before
        // anything runs.
        for (UINT i = 0; i < p->cArgs; ++i)
            if (p->rgvarg[i].vt != VT_I4) return DISP_E_TYPEMISMATCH;
        // Undoes the reversed order: with three arguments, arg(0) reads rgvarg[2] and arg(2) reads
        // rgvarg[0].
        auto arg = [p](UINT i) { return p->rgvarg[p->cArgs - 1 - i].lVal; };
        LONG value = id == 1   ? Install(arg(0), arg(1), arg(2))
                     : id == 2 ? Uninstall()
                               : CommandMessage(arg(0));
        if (result) {
            VariantInit(result);
            result->vt = VT_I4;
            result->lVal = value;
        }
        return S_OK;
    }

  private:
    // Starts at 1 for the creator's own reference, which CreateInstance gives up.
    LONG refs_ = 1;
};

class TFactory final : public IClassFactory {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The factory is a static object and is not freed by its count, so constants are enough.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* o = new TOption;
        HRESULT hr = o->QueryInterface(riid, out);
        // After a successful query the caller's reference is the one left; after a failed one this
        // deletes the object.
        o->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
} factory;

bool SetKey(const std::wstring& sub, const wchar_t* name, const std::wstring& value) {
    HKEY key;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, sub.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    // The size is in bytes and includes the terminator: "Apartment" has 9 characters and takes 20.
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * 2));
    RegCloseKey(key);
    return true;
}

std::wstring ClsidText() {
    wchar_t buf[64];
    StringFromGUID2(CLSID_FAKE, buf, 64);
    return buf;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE h, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        module = h;
        WNDCLASSW wc{};
        wc.lpfnWndProc = FormProc;
        wc.hInstance = h;
        // A class brush may be a system colour index plus one, which needs no brush object to
        // free.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = FORM_CLASS;
        RegisterClassW(&wc);
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
    if (clsid != CLSID_FAKE) {
        *out = nullptr;
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return factory.QueryInterface(riid, out);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return objects ? S_FALSE : S_OK;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(module, path, MAX_PATH);
    std::wstring key = L"CLSID\\" + ClsidText();
    // Builds the chain COM follows from ProgID to CLSID to the module's path. The first key that
    // fails ends it.
    bool ok = SetKey(PROGID, nullptr, L"Fake option") &&
              SetKey(std::wstring(PROGID) + L"\\CLSID", nullptr, ClsidText()) &&
              SetKey(key + L"\\InprocServer32", nullptr, path) &&
              SetKey(key + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
    return ok ? S_OK : E_FAIL;
}

// Keys that are already gone do not count as a failure.
extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, PROGID);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\" + ClsidText()).c_str());
    return S_OK;
}
