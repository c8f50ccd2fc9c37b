// A client inside the emulator's own process: it finds the host object by the family's ProgID,
// as the option does, and calls it late-bound with right and wrong argument shapes.
#include <oaidl.h>
#include <wrl/client.h>

#include <cstdio>
#include <string>
#include <vector>

#include "HostApp.h"
#include "HostServer.h"
#include "HostSession.h"
#include "OptionClient.h"

namespace host {
namespace {

using Microsoft::WRL::ComPtr;

// Counted by Check; RunSelfTest turns a count above zero into EXIT_FAILED.
int failures = 0;

// A failed check is printed and counted but does not stop the test, so one run shows all the
// failures it can reach.
void Check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    if (!ok) ++failures;
}

// Searches the whole log, not just the latest line, so each check needs a text that no earlier
// call has logged.
bool LogHas(const std::wstring& text) {
    for (const auto& line : App().LogLines())
        if (line.find(text) != std::wstring::npos) return true;
    return false;
}

// Argument builders: each returns one VARIANT; the BSTRs live until the test ends.
std::vector<BSTR> strings;
VARIANT I4(int32_t v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I4;
    x.lVal = v;
    return x;
}
// Keeps only the address: the variable must live through the call, and the callee reads and writes
// it directly.
VARIANT I4Ref(LONG* p) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I4 | VT_BYREF;
    x.plVal = p;
    return x;
}
VARIANT R8Ref(double* p) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_R8 | VT_BYREF;
    x.pdblVal = p;
    return x;
}
VARIANT R8(double v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_R8;
    x.dblVal = v;
    return x;
}
// The VARIANT is copied freely into argument lists, so it does not own its BSTR. The strings list
// does, and nobody may call VariantClear on these arguments.
VARIANT Str(const wchar_t* s) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_BSTR;
    x.bstrVal = SysAllocString(s);
    strings.push_back(x.bstrVal);
    return x;
}
// Takes the raw currency value, which counts ten-thousandths: 12345 means 1.2345 and 50000 means
// 5.
VARIANT Cy(int64_t scaled) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_CY;
    x.cyVal.int64 = scaled;
    return x;
}

struct TResult {
    HRESULT hr;
    UINT argErr;
    int32_t value;
};

// Calls by name with the arguments in call order.
TResult CallByName(IDispatch* d, const wchar_t* name, std::vector<VARIANT> args) {
    // These starting values show what a call left unset: argErr stays all ones when no argument
    // was blamed, and value stays -1 when no VT_I4 came back.
    TResult r{E_FAIL, 0xffffffffu, -1};
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR n = const_cast<LPOLESTR>(name);
    r.hr = d->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id);
    // An unknown name ends here, so hr is then the answer of GetIDsOfNames and Invoke is not
    // reached.
    if (FAILED(r.hr)) return r;
    // DISPPARAMS wants the last argument first. Of five arguments in call order, the fifth becomes
    // rev[0] and the first rev[4].
    std::vector<VARIANT> rev(args.rbegin(), args.rend());
    DISPPARAMS p{rev.empty() ? nullptr : rev.data(), nullptr, static_cast<UINT>(rev.size()), 0};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO info{};
    r.hr = d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &p, &result, &info,
                     &r.argErr);
    if (result.vt == VT_I4) r.value = result.lVal;
    // The caller owns the result and the exception strings. info was zeroed, and SysFreeString
    // accepts null, so a call without an exception needs no special case.
    VariantClear(&result);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    return r;
}

}  // namespace

// Needs COM initialized on this thread and the host's class already registered. The checks build
// on each other: the looked-up class id creates the object that the remaining calls use.
int RunSelfTest() {
    const TFamily& family = App().Family();
    std::printf("selftest: %s\n", ToUtf8(family.progId).c_str());
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(family.progId.c_str(), &clsid);
    Check(SUCCEEDED(hr) && clsid == family.clsid, "CLSIDFromProgID finds the family's class");
    ComPtr<IDispatch> d;
    // The host registers its class object for CLSCTX_LOCAL_SERVER, so that flag has to be in the
    // mask for the running object to be found.
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                          reinterpret_cast<void**>(d.GetAddressOf()));
    Check(SUCCEEDED(hr) && d, "CoCreateInstance gives the host object's IDispatch");
    // Without the object there is nothing left to call, so this is the one check that ends the
    // test early.
    if (!d) return EXIT_FAILED;

    // Passed by reference as the option id; the 7 comes back in the expected log texts.
    LONG option = 7;
    TResult r = CallByName(
        d.Get(), L"LogError",
        {I4Ref(&option), I4(1), Str(L"SelfTest()"), Str(L"late-bound hello"), Cy(5 * 10000)});
    Check(r.hr == S_OK && r.value == 0, "LogError with the right shapes answers S_OK and 0");
    Check(LogHas(L"[WARNING] SelfTest(): late-bound hello  {option 7, timeout 5}"),
          "the log shows the message with severity, source, option and timeout");
    // The lower-case name tests the look-up, and 12345 tests that a fractional timeout is logged
    // as 1.2345.
    r = CallByName(d.Get(), L"logerror",
                   {I4Ref(&option), I4(0), Str(L"f"), Str(L"any case"), Cy(12345)});
    Check(r.hr == S_OK && LogHas(L"[INFO] f: any case  {option 7, timeout 1.2345}"),
          "names are found whatever their case");

    // Wrong shapes: each is refused with the standard code and leaves a line in the log.
    struct TBad {
        const char* what;
        const wchar_t* method;
        std::vector<VARIANT> args;
        HRESULT hr;
        UINT argErr;  // index into DISPPARAMS, last argument first
        const wchar_t* logged;
    };
    double temp = 0;
    LONG state = -1;
    LONG cmd = 0;
    // argErr counts from the last argument. A wrong timeout, the fifth of five, is index 0, and a
    // wrong OptionID, the first, is index 4. A wrong count blames no single argument and is marked
    // 0xffffffff.
    std::vector<TBad> bad = {
        {"LogError with the timeout as VT_I4",
         L"LogError",
         {I4Ref(&option), I4(0), Str(L"f"), Str(L"m"), I4(5)},
         DISP_E_TYPEMISMATCH,
         0,
         L"LogError rejected: argument 5 is VT_I4, expected VT_CY"},
        {"LogError with OptionID by value",
         L"LogError",
         {I4(7), I4(0), Str(L"f"), Str(L"m"), Cy(50000)},
         DISP_E_TYPEMISMATCH,
         4,
         L"LogError rejected: argument 1 is VT_I4, expected VT_I4|VT_BYREF"},
        {"LogError with four arguments",
         L"LogError",
         {I4Ref(&option), I4(0), Str(L"f"), Str(L"m")},
         DISP_E_BADPARAMCOUNT,
         0xffffffffu,
         L"LogError rejected: 4 arguments, expected 5"},
        {"AddMenuItem with the text as VT_I4",
         L"AddMenuItem",
         {I4Ref(&option), I4(1), I4Ref(&cmd)},
         DISP_E_TYPEMISMATCH,
         1,
         L"AddMenuItem rejected: argument 2 is VT_I4, expected VT_BSTR"},
        {"GetChamberTemp with Temp by value",
         L"GetChamberTemp",
         {R8(1.0), I4Ref(&state)},
         DISP_E_TYPEMISMATCH,
         1,
         L"GetChamberTemp rejected: argument 1 is VT_R8, expected VT_R8|VT_BYREF"},
        {"DeleteMenuItem without arguments",
         L"DeleteMenuItem",
         {},
         DISP_E_BADPARAMCOUNT,
         0xffffffffu,
         L"DeleteMenuItem rejected: 0 arguments, expected 3"},
    };
    for (auto& b : bad) {
        r = CallByName(d.Get(), b.method, b.args);
        // The marker 0xffffffff means argErr is not compared for this row.
        bool argOk = b.argErr == 0xffffffffu || r.argErr == b.argErr;
        Check(r.hr == b.hr && argOk && LogHas(b.logged), std::string(b.what) + " is refused");
    }
    r = CallByName(d.Get(), L"NoSuchMethod", {});
    Check(r.hr == DISP_E_UNKNOWNNAME, "an unknown name gives DISP_E_UNKNOWNNAME");

    // Menu items: added under the named top menu, the id written back, removed by that id.
    LONG aboutId = 0;
    r = CallByName(d.Get(), L"AddMenuItem",
                   {I4Ref(&option), Str(L"&Help,About Kelvane Insert"), I4Ref(&aboutId)});
    // The text before the comma names the top menu and the rest the item. The item is then found
    // by its caption alone, under the same id that was written back.
    Check(r.hr == S_OK && aboutId != 0 && App().FindMenuItem(L"About Kelvane Insert") == aboutId,
          "AddMenuItem puts the item under Help and writes its id back");
    r = CallByName(d.Get(), L"DeleteMenuItem",
                   {I4Ref(&option), Str(L"&Help,About Kelvane Insert"), I4Ref(&aboutId)});
    Check(r.hr == S_OK && App().FindMenuItem(L"About Kelvane Insert") == 0,
          "DeleteMenuItem removes it");
    LONG nowhere = 0;
    r = CallByName(d.Get(), L"AddMenuItem",
                   {I4Ref(&option), Str(L"&Nowhere,Item"), I4Ref(&nowhere)});
    // The variable must still be 0: a failed call does not write an id.
    Check(r.hr == DISP_E_EXCEPTION && nowhere == 0 && LogHas(L"no top menu \"&Nowhere\""),
          "AddMenuItem under a menu the host lacks is an error");

    r = CallByName(d.Get(), L"GetChamberTemp", {R8Ref(&temp), I4Ref(&state)});
    // Relies on the emulator's chamber temperature still being 300.0 when the test runs.
    Check(r.hr == S_OK && temp == 300.0 && state == 0, "GetChamberTemp fills 300.0 and 0");
    App().chamberTempFails = true;
    // A value no good call here would leave, so the check can tell that the failed call did not
    // touch the variable.
    temp = -1;
    r = CallByName(d.Get(), L"GetChamberTemp", {R8Ref(&temp), I4Ref(&state)});
    // Reset right after the one call that needs it, so the failure does not leak into later use of
    // the app object.
    App().chamberTempFails = false;
    Check(r.hr == DISP_E_EXCEPTION && temp == -1,
          "GetChamberTemp of a host without the reading is an automation error");

    // Freed only now, because the argument lists in bad hold the same pointers until their last
    // call.
    for (BSTR s : strings)
        SysFreeString(s);
    strings.clear();
    std::printf("selftest: %s\n", failures ? "FAILED" : "passed");
    return failures ? EXIT_FAILED : EXIT_PASSED;
}

}  // namespace host
