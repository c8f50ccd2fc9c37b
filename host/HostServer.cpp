/*
 * Serves the host's automation object over COM, so that a client can find it by ProgID and call it
 * late-bound. THostRegistration::Register publishes the class object and writes the registry keys;
 * a client then reaches TFactory, which makes a THostObject, and its calls go through
 * GetIDsOfNames and Invoke. Invoke wraps the arguments in TCallArgs, and each handler checks their
 * shape before reading them, acts on App() and fills the result. Refused arguments are logged as
 * well as answered with an error code. Revoke takes back the keys and the class object.
 */
#include "HostServer.h"

#include <cstdio>
#include <new>
#include <string>

namespace host {
namespace {

struct TMethod {
    const wchar_t* name;
    DISPID id;
};

// Serves both directions: GetIDsOfNames goes from name to id, MethodName from id to name for the
// log. A new method also needs a branch in Invoke and a place in its id range.
constexpr TMethod METHODS[] = {
    {L"AddMenuItem", DISPID_ADDMENUITEM},
    {L"DeleteMenuItem", DISPID_DELETEMENUITEM},
    {L"LogError", DISPID_LOGERROR},
    {L"GetChamberTemp", DISPID_GETCHAMBERTEMP},
};

const wchar_t* MethodName(DISPID id) {
    for (const auto& m : METHODS)
        if (m.id == id) return m.name;
    return L"?";
}

// Values outside 0 to 4 are kept as numbers, so 7 is logged as "severity 7" and no call is refused
// for its severity.
std::wstring SeverityName(int32_t severity) {
    static const wchar_t* const NAMES[] = {L"INFO", L"WARNING", L"ERROR", L"FATAL",
                                           L"INSTRUCTIONAL"};
    if (severity >= 0 && severity < 5) return NAMES[severity];
    return L"severity " + std::to_wstring(severity);
}

// A CY counts ten-thousandths. 50000 gives "5" and 12345 gives "1.2345": whole 1, frac 2345,
// padded to four digits.
std::wstring CurrencyText(CY cy) {
    wchar_t buf[64];
    long long whole = cy.int64 / 10000;
    long long frac = cy.int64 % 10000;
    // The remainder takes the sign of the value, so it is made positive before printing. The sign
    // then comes from whole, except when whole is 0: -5000 gives 0 and 5000, and the added "-"
    // makes it "-0.5000".
    if (frac < 0) frac = -frac;
    if (frac == 0)
        swprintf(buf, 64, L"%lld", whole);
    else
        swprintf(buf, 64, L"%s%lld.%04lld", (cy.int64 < 0 && whole == 0) ? L"-" : L"", whole, frac);
    return buf;
}

// The braced form, 38 characters and a terminator, which fits the buffer and is the form the
// registry keys use.
std::wstring GuidText(const GUID& g) {
    wchar_t buf[64] = {};
    StringFromGUID2(g, buf, 64);
    return buf;
}

// One call's arguments in call order (DISPPARAMS holds them last first), checked against the
// method's shape before anything is touched.
class TCallArgs {
  public:
    // Keeps the caller's pointers without copying, so the object is good only for the length of
    // one Invoke.
    TCallArgs(DISPID id, const DISPPARAMS* params, UINT* argErr)
        : id_(id), params_(params), argErr_(argErr) {}

    // Stops at the first problem: named arguments, then the count, then each argument in call
    // order. It must succeed before Arg is used, because Arg checks no bounds.
    HRESULT Check(std::initializer_list<VARTYPE> shape) {
        UINT count = params_ ? params_->cArgs : 0;
        if (params_ && params_->cNamedArgs != 0)
            return Reject(DISP_E_NONAMEDARGS, L"named arguments");
        if (count != shape.size()) {
            return Reject(DISP_E_BADPARAMCOUNT, std::to_wstring(count) + L" arguments, expected " +
                                                    std::to_wstring(shape.size()));
        }
        UINT i = 0;
        for (VARTYPE want : shape) {
            const VARIANT& v = Arg(i);
            // Types must match exactly and nothing is converted, so a VT_I4 is refused where a
            // VT_CY is expected.
            if (v.vt != want) {
                // Turns call order into the index within rgvarg: of five arguments, the fifth has
                // i = 4 and gives 0.
                if (argErr_) *argErr_ = count - 1 - i;
                return Reject(DISP_E_TYPEMISMATCH, L"argument " + std::to_wstring(i + 1) + L" is " +
                                                       VtName(v.vt) + L", expected " +
                                                       VtName(want));
            }
            // byref shares its storage with plVal and pdblVal, so this one test covers each
            // by-reference type in the shapes and the handlers can dereference at once.
            if ((want & VT_BYREF) && v.byref == nullptr) {
                if (argErr_) *argErr_ = count - 1 - i;
                return Reject(E_POINTER,
                              L"argument " + std::to_wstring(i + 1) + L" is a null reference");
            }
            ++i;
        }
        return S_OK;
    }

    // Undoes the reversed order: with five arguments, Arg(0) is rgvarg[4].
    const VARIANT& Arg(UINT i) const { return params_->rgvarg[params_->cArgs - 1 - i]; }

    static std::wstring Text(const VARIANT& v) {
        // A null BSTR is a valid empty string. Taking the length from SysStringLen keeps
        // characters after an embedded null.
        return v.bstrVal ? std::wstring(v.bstrVal, SysStringLen(v.bstrVal)) : std::wstring();
    }

  private:
    // Logs the refusal and hands the code straight back, so that callers can return it in one
    // statement.
    HRESULT Reject(HRESULT hr, const std::wstring& why) {
        wchar_t code[16];
        swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(hr));
        App().Log(L"host: " + std::wstring(MethodName(id_)) + L" rejected: " + why + L" (" + code +
                  L")");
        return hr;
    }

    DISPID id_;
    const DISPPARAMS* params_;
    UINT* argErr_;
};

// Reports a call that had the right shape but could not be carried out. The strings placed in info
// belong to the caller, who frees them; info may be null, and then only the log has the text.
HRESULT Fail(EXCEPINFO* info, const std::wstring& text) {
    App().Log(L"host: " + text);
    if (info) {
        *info = EXCEPINFO{};
        info->scode = E_FAIL;
        info->bstrSource = SysAllocString(L"Sceptra host emulator");
        info->bstrDescription = SysAllocString(text.c_str());
    }
    return DISP_E_EXCEPTION;
}

void SetResult(VARIANT* result, int32_t value) {
    // A caller that does not want the result may pass null.
    if (!result) return;
    // Initialized and not cleared, because the caller's VARIANT is an out parameter and may hold
    // garbage.
    VariantInit(result);
    result->vt = VT_I4;
    result->lVal = value;
}

// The automation object itself, counted by reference and created by TFactory. Its private
// destructor leaves Release as the only way to destroy it.
class THostObject final : public IDispatch {
  public:
    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG n = InterlockedDecrement(&refs_);
        // n is a local copy, so returning it does not touch the deleted object.
        if (n == 0) delete this;
        return n;
    }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        // No type information is offered, so clients have to go by name through GetIDsOfNames.
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
        if (!names || !ids) return E_POINTER;
        HRESULT hr = S_OK;
        // Each id starts as unknown, so names that are not looked up are answered that way too.
        for (UINT i = 0; i < count; ++i)
            ids[i] = DISPID_UNKNOWN;
        if (count == 0) return S_OK;
        // Only the first name is a method name; the others would be argument names. The comparison
        // ignores case.
        for (const auto& m : METHODS)
            if (names[0] && lstrcmpiW(names[0], m.name) == 0) ids[0] = m.id;
        if (ids[0] == DISPID_UNKNOWN) {
            App().Log(L"host: GetIDsOfNames: unknown name \"" +
                      std::wstring(names[0] ? names[0] : L"") + L"\"");
            hr = DISP_E_UNKNOWNNAME;
        }
        // The methods take no named arguments.
        if (count > 1) hr = DISP_E_UNKNOWNNAME;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* info, UINT* argErr) override {
        // C++ exceptions, such as a failed allocation while building a log line, must not cross
        // the COM boundary.
        try {
            if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
            // A range test, which relies on the four method ids being consecutive with these two
            // at the ends.
            if (id < DISPID_ADDMENUITEM || id > DISPID_GETCHAMBERTEMP) {
                App().Log(L"host: Invoke: unknown dispatch id " + std::to_wstring(id));
                return DISP_E_MEMBERNOTFOUND;
            }
            // Tests the one bit, since some clients combine DISPATCH_METHOD with
            // DISPATCH_PROPERTYGET.
            if (!(flags & DISPATCH_METHOD)) {
                App().Log(L"host: " + std::wstring(MethodName(id)) +
                          L" rejected: not called as a method");
                return DISP_E_MEMBERNOTFOUND;
            }
            TCallArgs args(id, params, argErr);
            switch (id) {
                case DISPID_ADDMENUITEM:
                case DISPID_DELETEMENUITEM:
                    return MenuCall(id, args, result, info);
                case DISPID_LOGERROR:
                    return LogError(args, result);
                // With consecutive ids only DISPID_GETCHAMBERTEMP is left for this branch.
                default:
                    return GetChamberTemp(args, result, info);
            }
        } catch (...) {
            App().Log(L"host: internal error in Invoke");
            return E_UNEXPECTED;
        }
    }

  private:
    ~THostObject() = default;

    // Adding and deleting share one argument shape: option id, menu text and a reference to the
    // item id.
    HRESULT MenuCall(DISPID id, TCallArgs& args, VARIANT* result, EXCEPINFO* info) {
        HRESULT hr = args.Check({VT_I4 | VT_BYREF, VT_BSTR, VT_I4 | VT_BYREF});
        if (FAILED(hr)) return hr;
        int32_t option = *args.Arg(0).plVal;
        std::wstring text = TCallArgs::Text(args.Arg(1));
        // Written when an item is added, read when one is deleted.
        LONG* idVar = args.Arg(2).plVal;
        if (id == DISPID_ADDMENUITEM) {
            std::wstring error;
            int32_t cmd = App().AddMenuItem(text, error);
            // An id of 0 means failure; the method returns before the caller's variable is
            // written.
            if (cmd == 0) return Fail(info, L"AddMenuItem failed: " + error);
            *idVar = cmd;
            App().Log(L"host: AddMenuItem \"" + text + L"\" -> id " + std::to_wstring(cmd) +
                      L" (option " + std::to_wstring(option) + L")");
            SetResult(result, 0);
            return S_OK;
        }
        // Deletion goes by the id alone; the text is only logged.
        bool removed = App().DeleteMenuItem(*idVar);
        App().Log(L"host: DeleteMenuItem \"" + text + L"\" id " + std::to_wstring(*idVar) +
                  (removed ? L"" : L": no such item") + L" (option " + std::to_wstring(option) +
                  L")");
        // A missing item is not an automation error: the call answers S_OK with 1 as its value.
        SetResult(result, removed ? 0 : 1);
        return S_OK;
    }

    HRESULT LogError(TCallArgs& args, VARIANT* result) {
        HRESULT hr = args.Check({VT_I4 | VT_BYREF, VT_I4, VT_BSTR, VT_BSTR, VT_CY});
        if (FAILED(hr)) return hr;
        int32_t option = *args.Arg(0).plVal;
        // Severity 1, source "f", message "m", option 7 and a raw timeout of 12345 give "[WARNING]
        // f: m  {option 7, timeout 1.2345}".
        App().Log(L"[" + SeverityName(args.Arg(1).lVal) + L"] " + TCallArgs::Text(args.Arg(2)) +
                  L": " + TCallArgs::Text(args.Arg(3)) + L"  {option " + std::to_wstring(option) +
                  L", timeout " + CurrencyText(args.Arg(4).cyVal) + L"}");
        SetResult(result, 0);
        return S_OK;
    }

    HRESULT GetChamberTemp(TCallArgs& args, VARIANT* result, EXCEPINFO* info) {
        HRESULT hr = args.Check({VT_R8 | VT_BYREF, VT_I4 | VT_BYREF});
        if (FAILED(hr)) return hr;
        // Tested before either output is written, so a failing call leaves both variables as they
        // were.
        if (App().chamberTempFails)
            return Fail(info, L"GetChamberTemp: the chamber temperature is not available");
        *args.Arg(0).pdblVal = App().chamberTemp;
        *args.Arg(1).plVal = 0;
        wchar_t buf[64];
        swprintf(buf, 64, L"%.1f", App().chamberTemp);
        App().Log(L"host: GetChamberTemp -> " + std::wstring(buf) + L", state 0");
        SetResult(result, 0);
        return S_OK;
    }

    // Starts at 1 for the creator; CreateInstance gives that reference up.
    LONG refs_ = 1;
};

// A single static object shared by all clients. Its reference counts are constants, so it is never
// deleted.
class TFactory final : public IClassFactory {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            // No AddRef is needed, because the count has no effect.
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The factory lives as long as the program.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Aggregation would need an object that delegates its IUnknown to the outer one, which
        // THostObject does not do.
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* obj = new (std::nothrow) THostObject;
        if (!obj) return E_OUTOFMEMORY;
        HRESULT hr = obj->QueryInterface(riid, out);
        // Drops the creator's reference. After a successful QueryInterface the client holds the
        // only one left; after a failed one this call deletes the object.
        obj->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

TFactory factory;

// Creates the key if needed and writes its default value, the one with a null name. False means
// that the key or the value could not be written.
bool SetDefault(HKEY base, const std::wstring& sub, const std::wstring& value) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(base, sub.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    // The size is in bytes and includes the terminator: a text of 3 characters takes (3 + 1) * 2 =
    // 8.
    LONG rc = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// Keys of ours that a host stopped before it could remove them (a killed emulator) would make the
// look-up below succeed wherever the new keys go; only keys naming our own class are touched.
void RemoveStaleKeys(HKEY base, const std::wstring& progId, const std::wstring& clsid) {
    wchar_t value[64] = {};
    // In bytes. A class id in text form needs 78 of the 128.
    LONG size = sizeof value;
    // A ProgID that is absent, unreadable or bound to another class is left alone.
    if (RegQueryValueW(base, (progId + L"\\CLSID").c_str(), value, &size) != ERROR_SUCCESS ||
        lstrcmpiW(value, clsid.c_str()) != 0)
        return;
    RegDeleteTreeW(base, progId.c_str());
    RegDeleteTreeW(base, (L"CLSID\\" + clsid).c_str());
}

}  // namespace

std::wstring VtName(VARTYPE vt) {
    static const struct {
        VARTYPE vt;
        const wchar_t* name;
    } NAMES[] = {{VT_EMPTY, L"VT_EMPTY"},     {VT_NULL, L"VT_NULL"},
                 {VT_I2, L"VT_I2"},           {VT_I4, L"VT_I4"},
                 {VT_R4, L"VT_R4"},           {VT_R8, L"VT_R8"},
                 {VT_CY, L"VT_CY"},           {VT_DATE, L"VT_DATE"},
                 {VT_BSTR, L"VT_BSTR"},       {VT_DISPATCH, L"VT_DISPATCH"},
                 {VT_ERROR, L"VT_ERROR"},     {VT_BOOL, L"VT_BOOL"},
                 {VT_VARIANT, L"VT_VARIANT"}, {VT_UNKNOWN, L"VT_UNKNOWN"},
                 {VT_I1, L"VT_I1"},           {VT_UI1, L"VT_UI1"},
                 {VT_UI2, L"VT_UI2"},         {VT_UI4, L"VT_UI4"},
                 {VT_I8, L"VT_I8"},           {VT_UI8, L"VT_UI8"},
                 {VT_INT, L"VT_INT"},         {VT_UINT, L"VT_UINT"}};
    std::wstring out;
    // Strips the array and by-reference flags, which are added back as suffixes: 0x4003 has base 3
    // and gives "VT_I4|VT_BYREF". A base that is not in the table keeps its number, so 14 gives
    // "VT_14".
    VARTYPE base = vt & VT_TYPEMASK;
    for (const auto& n : NAMES)
        if (n.vt == base) out = n.name;
    if (out.empty()) out = L"VT_" + std::to_wstring(base);
    if (vt & VT_ARRAY) out += L"|VT_ARRAY";
    if (vt & VT_BYREF) out += L"|VT_BYREF";
    return out;
}

bool THostRegistration::Register(const TFamily& family, std::wstring& error) {
    // Kept because Revoke builds the same key names from it.
    family_ = family;
    if (family.progId.empty()) return true;  // an unknown host serves nothing
    // Comes before the registry keys, so a client that can look up the ProgID finds the class
    // already served.
    HRESULT hr = CoRegisterClassObject(family.clsid, &factory, CLSCTX_LOCAL_SERVER,
                                       REGCLS_MULTIPLEUSE, &cookie_);
    if (FAILED(hr)) {
        wchar_t code[16];
        swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(hr));
        error = L"CoRegisterClassObject failed: " + std::wstring(code);
        cookie_ = 0;
        return false;
    }
    // The per-user classes first, as a host without administrator rights would; the merged
    // classes root where the per-user keys are not seen.
    std::wstring clsid = GuidText(family.clsid);
    const std::wstring desc = L"Sceptra host automation (emulator)";
    HKEY userClasses = nullptr;
    // If this fails, userClasses stays null and the loops below skip it.
    RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0, KEY_READ | KEY_WRITE,
                    nullptr, &userClasses, nullptr);
    // Both roots are cleaned before anything is written, so the look-up below can succeed only
    // through the new keys or through keys that RemoveStaleKeys left alone.
    for (HKEY base : {userClasses, HKEY_CLASSES_ROOT})
        if (base) RemoveStaleKeys(base, family.progId, clsid);
    for (HKEY base : {userClasses, HKEY_CLASSES_ROOT}) {
        if (!base) continue;
        bool ok = SetDefault(base, family.progId, desc) &&
                  SetDefault(base, family.progId + L"\\CLSID", clsid) &&
                  SetDefault(base, L"CLSID\\" + clsid, desc) &&
                  SetDefault(base, L"CLSID\\" + clsid + L"\\ProgID", family.progId);
        if (ok) {
            root_ = base;
            keysWritten_ = true;
            CLSID found{};
            // Having written the keys is not enough: the look-up a client would make has to lead
            // to this class. If it does not, the keys are removed and the next root is tried.
            if (SUCCEEDED(CLSIDFromProgID(family.progId.c_str(), &found)) && found == family.clsid)
                break;
            RegDeleteTreeW(base, family.progId.c_str());
            RegDeleteTreeW(base, (L"CLSID\\" + clsid).c_str());
            keysWritten_ = false;
        }
    }
    // The handle is closed here unless root_ holds it; in that case Revoke closes it.
    if (userClasses && root_ != userClasses) RegCloseKey(userClasses);
    if (!keysWritten_) {
        error = L"cannot register the ProgID " + family.progId + L" in the registry";
        // Also withdraws the class object registered above, so a failed Register leaves nothing
        // being served.
        Revoke();
        return false;
    }
    return true;
}

const wchar_t* THostRegistration::Where() const {
    if (!keysWritten_) return L"nowhere";
    return root_ == HKEY_CLASSES_ROOT ? L"HKCR" : L"HKCU\\Software\\Classes";
}

// Can be called repeatedly or after a failed Register: each part is undone only if it was done,
// and then marked as undone.
void THostRegistration::Revoke() {
    if (keysWritten_) {
        std::wstring clsid = GuidText(family_.clsid);
        RegDeleteTreeW(root_, family_.progId.c_str());
        RegDeleteTreeW(root_, (L"CLSID\\" + clsid).c_str());
        keysWritten_ = false;
    }
    // HKEY_CLASSES_ROOT is a predefined handle and not one opened here, so it is not closed.
    if (root_ && root_ != HKEY_CLASSES_ROOT) RegCloseKey(root_);
    root_ = nullptr;
    if (cookie_) {
        CoRevokeClassObject(cookie_);
        cookie_ = 0;
    }
}

}  // namespace host
