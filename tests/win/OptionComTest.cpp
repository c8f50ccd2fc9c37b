// The option server seen from a C++ client: the DLL is loaded as COM would load it and driven
// through its exports, its class factory, IDispatch and the vtable of IOption.
#include <windows.h>
#include <cguid.h>
#include <oleauto.h>
#include <ocidl.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <initguid.h>

#include "option/KVInsert_TLB.h"

using Microsoft::WRL::ComPtr;

namespace {

// Holds the module handle and the two exports the tests call directly. A pointer left null means
// that the load or the lookup failed, which the fixture turns into a readable failure.
struct TServer {
    HMODULE dll = nullptr;
    HRESULT(WINAPI* getClassObject)(REFCLSID, REFIID, void**) = nullptr;
    HRESULT(WINAPI* canUnloadNow)() = nullptr;
};

// Loaded once and kept: the test checks the exports, not the loader.
TServer& Server() {
    // The initialiser runs on the first call alone, and nothing frees the module afterwards, so
    // the export pointers stay valid for the tests that follow in this process.
    static TServer s = [] {
        TServer t;
        t.dll = ::LoadLibraryW(L"KVInsert.dll");
        // A failed load is not reported here, since there is no test to fail inside the
        // initialiser. The null members carry it to the assertions in SetUp.
        if (t.dll) {
            // GetProcAddress returns a generic function pointer. The step through void* keeps
            // compilers from warning about a cast between unrelated function types.
            t.getClassObject = reinterpret_cast<decltype(t.getClassObject)>(
                reinterpret_cast<void*>(::GetProcAddress(t.dll, "DllGetClassObject")));
            t.canUnloadNow = reinterpret_cast<decltype(t.canUnloadNow)>(
                reinterpret_cast<void*>(::GetProcAddress(t.dll, "DllCanUnloadNow")));
        }
        return t;
    }();
    return s;
}

// Gives each test its own COM apartment, the class factory and one option object. The object is
// held through two pointers, option and disp, so a test that needs it gone has to reset both.
class OptionCom : public ::testing::Test {
  protected:
    // A fatal assertion here leaves SetUp early; googletest then skips the test body but still
    // runs TearDown, which therefore has to cope with pointers that were not filled.
    void SetUp() override {
        ASSERT_HRESULT_SUCCEEDED(::CoInitialize(nullptr));
        ASSERT_NE(Server().dll, nullptr) << "KVInsert.dll did not load";
        ASSERT_NE(Server().getClassObject, nullptr);
        ASSERT_NE(Server().canUnloadNow, nullptr);
        // The factory comes straight from the DLL's export and not from CoCreateInstance, so these
        // tests need no registry entries for the option.
        ASSERT_HRESULT_SUCCEEDED(Server().getClassObject(
            CLSID_Option, IID_IClassFactory, reinterpret_cast<void**>(factory.GetAddressOf())));
        ASSERT_HRESULT_SUCCEEDED(factory->CreateInstance(
            nullptr, IID_IOption, reinterpret_cast<void**>(option.GetAddressOf())));
        ASSERT_HRESULT_SUCCEEDED(option.As(&disp));
    }
    // The interfaces have to be released before CoUninitialize. Left to the ComPtr destructors,
    // they would be released after it, when the fixture is destroyed. Resetting a pointer that a
    // test has already emptied does nothing.
    void TearDown() override {
        disp.Reset();
        option.Reset();
        factory.Reset();
        ::CoUninitialize();
    }

    // Looks a name up through IDispatch and answers DISPID_UNKNOWN on failure, so a misspelt name
    // shows up as a wrong id in the caller's check. The name is copied because GetIDsOfNames takes
    // pointers to non-const text.
    DISPID IdOf(const wchar_t* name) {
        std::wstring n = name;
        LPOLESTR names[1] = {n.data()};
        DISPID id = DISPID_UNKNOWN;
        HRESULT hr = disp->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        return SUCCEEDED(hr) ? id : DISPID_UNKNOWN;
    }

    // A late-bound method call with positional arguments given first-to-last.
    HRESULT CallByName(const wchar_t* name, std::vector<VARIANT> args, VARIANT* result,
                       UINT* argErr = nullptr, EXCEPINFO* excep = nullptr) {
        // DISPPARAMS wants the last argument first: a call with ("12", 2) is passed as [2, "12"].
        // This copy is shallow and shares its BSTRs with args, so one of the two vectors may be
        // cleared, not both.
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPPARAMS params = {reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        // Gives Invoke a valid place for the index of the bad argument when the caller does not
        // ask for it.
        UINT ignored = 0;
        HRESULT hr = disp->Invoke(IdOf(name), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                  &params, result, excep, argErr ? argErr : &ignored);
        // The call takes over the arguments it is given: strings made by Text are freed here,
        // whether Invoke succeeded or not. Callers must not clear them again.
        for (auto& v : args)
            ::VariantClear(&v);
        return hr;
    }

    ComPtr<IClassFactory> factory;
    ComPtr<IOption> option;
    ComPtr<IDispatch> disp;
};

VARIANT Long(LONG v) {
    VARIANT x;
    ::VariantInit(&x);
    x.vt = VT_I4;
    x.lVal = v;
    return x;
}

// The returned VARIANT owns a new BSTR. Passing it to CallByName hands over that ownership; used
// elsewhere it needs VariantClear.
VARIANT Text(const wchar_t* s) {
    VARIANT x;
    ::VariantInit(&x);
    x.vt = VT_BSTR;
    x.bstrVal = ::SysAllocString(s);
    return x;
}

// Takes the length from the BSTR itself, so embedded null characters would survive and show up in
// a comparison. A null BSTR reads as empty text. The BSTR stays the caller's to free.
std::wstring Str(BSTR b) {
    return b ? std::wstring(b, ::SysStringLen(b)) : std::wstring();
}

const GUID SOME_OTHER_CLSID = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

TEST_F(OptionCom, DllGetClassObjectAnswersOnlyForOptionAndFactoryInterfaces) {
    struct TCase {
        const char* what;
        // The ids are held by reference, which is sound because the GUIDs named in the table are
        // constants that outlive it.
        const GUID& clsid;
        const IID& iid;
        HRESULT expected;
    } cases[] = {
        {"factory", CLSID_Option, IID_IClassFactory, S_OK},
        {"unknown", CLSID_Option, IID_IUnknown, S_OK},
        {"IOption is not a factory interface", CLSID_Option, IID_IOption, E_NOINTERFACE},
        {"IDispatch", CLSID_Option, IID_IDispatch, E_NOINTERFACE},
        {"other class", SOME_OTHER_CLSID, IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {"IOption's IID as a class", IID_IOption, IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
    };
    for (const auto& c : cases) {
        // The out pointer starts as a non-null dummy, so the null check in the failing cases
        // proves that the server cleared it and did not just leave it alone.
        void* out = reinterpret_cast<void*>(0x1234);
        HRESULT hr = Server().getClassObject(c.clsid, c.iid, &out);
        EXPECT_EQ(hr, c.expected) << c.what;
        if (SUCCEEDED(hr)) {
            ASSERT_NE(out, nullptr) << c.what;
            // A successful answer carries a reference that belongs to the caller. Without this
            // release the cases that succeed would leak it.
            static_cast<IUnknown*>(out)->Release();
        } else {
            EXPECT_EQ(out, nullptr) << c.what;
        }
    }
    EXPECT_EQ(Server().getClassObject(CLSID_Option, IID_IClassFactory, nullptr), E_POINTER);
}

TEST_F(OptionCom, CanUnloadOnlyWithoutObjectsAndLocks) {
    EXPECT_EQ(Server().canUnloadNow(), S_FALSE) << "the fixture holds an option object";
    option.Reset();
    disp.Reset();
    // The fixture still holds the factory at this point, so S_OK also shows that a factory
    // reference alone does not keep the library. Option objects and LockServer do.
    EXPECT_EQ(Server().canUnloadNow(), S_OK);
    ASSERT_HRESULT_SUCCEEDED(factory->LockServer(TRUE));
    EXPECT_EQ(Server().canUnloadNow(), S_FALSE);
    ASSERT_HRESULT_SUCCEEDED(factory->LockServer(FALSE));
    EXPECT_EQ(Server().canUnloadNow(), S_OK);

    // Any non-null IUnknown will do as the outer object, and the factory is at hand. The request
    // is for IID_IUnknown, as COM requires for aggregation, so the refusal cannot be blamed on the
    // interface id.
    ComPtr<IUnknown> outer;
    ASSERT_HRESULT_SUCCEEDED(factory.As(&outer));
    ComPtr<IUnknown> inner;
    EXPECT_EQ(factory->CreateInstance(outer.Get(), IID_IUnknown,
                                      reinterpret_cast<void**>(inner.GetAddressOf())),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(inner, nullptr);
    // The refused creation must not leave an object counted, or the library could no longer be
    // unloaded.
    EXPECT_EQ(Server().canUnloadNow(), S_OK);
}

TEST_F(OptionCom, AnswersItsInterfacesAndSupportsErrorInfoOnExactlyThose) {
    const IID* mine[] = {&IID_IUnknown, &IID_IDispatch, &IID_IOption, &IID_ISupportErrorInfo,
                         &IID_IProvideClassInfo};
    ComPtr<ISupportErrorInfo> sei;
    ASSERT_HRESULT_SUCCEEDED(option.As(&sei));
    for (const IID* iid : mine) {
        ComPtr<IUnknown> p;
        EXPECT_EQ(option->QueryInterface(*iid, reinterpret_cast<void**>(p.GetAddressOf())), S_OK);
        EXPECT_EQ(sei->InterfaceSupportsErrorInfo(*iid), S_OK);
    }
    // IProvideClassInfo2 extends an interface that the object does have, and IClassFactory belongs
    // to the factory, not to the object. Both would be easy to answer by mistake.
    const IID* notMine[] = {&IID_IPersist, &IID_IClassFactory, &IID_IProvideClassInfo2,
                            &IID_IConnectionPointContainer};
    for (const IID* iid : notMine) {
        ComPtr<IUnknown> p;
        EXPECT_EQ(option->QueryInterface(*iid, reinterpret_cast<void**>(p.GetAddressOf())),
                  E_NOINTERFACE);
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(sei->InterfaceSupportsErrorInfo(*iid), S_FALSE);
    }
}

TEST_F(OptionCom, ProvidesTheCoclassTypeInformation) {
    ComPtr<IProvideClassInfo> pci;
    ASSERT_HRESULT_SUCCEEDED(option.As(&pci));
    ComPtr<ITypeInfo> info;
    ASSERT_HRESULT_SUCCEEDED(pci->GetClassInfo(&info));
    TYPEATTR* attr = nullptr;
    ASSERT_HRESULT_SUCCEEDED(info->GetTypeAttr(&attr));
    EXPECT_EQ(attr->guid, CLSID_Option);
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    // With a single implemented interface, index 0 in the lookup further down has to be the
    // default one.
    EXPECT_EQ(attr->cImplTypes, 1);
    EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FCANCREATE);
    // The attributes belong to the type info that handed them out and go back to that same one.
    // This comes before attr is used again for the interface.
    info->ReleaseTypeAttr(attr);

    BSTR name = nullptr, doc = nullptr;
    ASSERT_HRESULT_SUCCEEDED(info->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr));
    EXPECT_EQ(Str(name), L"Option");
    EXPECT_EQ(Str(doc), L"Option Object");
    ::SysFreeString(name);
    ::SysFreeString(doc);

    // The default interface is IOption, dual.
    HREFTYPE ref = 0;
    ASSERT_HRESULT_SUCCEEDED(info->GetRefTypeOfImplType(0, &ref));
    ComPtr<ITypeInfo> itf;
    ASSERT_HRESULT_SUCCEEDED(info->GetRefTypeInfo(ref, &itf));
    ASSERT_HRESULT_SUCCEEDED(itf->GetTypeAttr(&attr));
    EXPECT_EQ(attr->guid, IID_IOption);
    EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL);
    itf->ReleaseTypeAttr(attr);

    ComPtr<ITypeLib> lib;
    UINT index = 0;
    ASSERT_HRESULT_SUCCEEDED(info->GetContainingTypeLib(&lib, &index));
    TLIBATTR* la = nullptr;
    ASSERT_HRESULT_SUCCEEDED(lib->GetLibAttr(&la));
    EXPECT_EQ(la->guid, LIBID_KVInsert);
    EXPECT_EQ(la->wMajorVerNum, 1);
    EXPECT_EQ(la->wMinorVerNum, 0);
    EXPECT_EQ(la->lcid, 0x0409u);
    // The library's target system has to match the bitness of this test: pointers of 8 bytes
    // expect SYS_WIN64, others SYS_WIN32.
    EXPECT_EQ(la->syskind, sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32);
    lib->ReleaseTLibAttr(la);
    // Index -1 asks for the documentation of the library itself, not of one of its types.
    ASSERT_HRESULT_SUCCEEDED(lib->GetDocumentation(-1, &name, &doc, nullptr, nullptr));
    EXPECT_EQ(Str(name), L"KVInsert");
    EXPECT_EQ(Str(doc), L"OstrelOption Library");
    ::SysFreeString(name);
    ::SysFreeString(doc);

    EXPECT_EQ(pci->GetClassInfo(nullptr), E_POINTER);
}

TEST_F(OptionCom, DispatchTypeInformationIsIOption) {
    UINT count = 0;
    ASSERT_HRESULT_SUCCEEDED(disp->GetTypeInfoCount(&count));
    EXPECT_EQ(count, 1u);
    ComPtr<ITypeInfo> info;
    ASSERT_HRESULT_SUCCEEDED(disp->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info));
    TYPEATTR* attr = nullptr;
    ASSERT_HRESULT_SUCCEEDED(info->GetTypeAttr(&attr));
    EXPECT_EQ(attr->guid, IID_IOption);
    info->ReleaseTypeAttr(attr);
    ComPtr<ITypeInfo> none;
    EXPECT_EQ(disp->GetTypeInfo(1, LOCALE_USER_DEFAULT, &none), DISP_E_BADINDEX);
}

TEST_F(OptionCom, NamesMapToTheirDispids) {
    // The order of this table is the expectation: the name at index i must have DISPID i + 1, so
    // Install at index 2 has 3. Clients may have these numbers compiled in, so a reordering breaks
    // them.
    const wchar_t* names[] = {
        L"SubmitDatafile",   L"CommandMessage",         L"Install",          L"Uninstall",
        L"Configure",        L"RunSequenceMeasurement", L"AbortMeasurement", L"QueryAbort",
        L"DestroySeqCmd",    L"ParseCommandString",     L"GetEditorString",  L"GetFileString",
        L"GetToolbarString", L"EditSeqCommand",         L"GetClassItem",     L"InitParams"};
    for (DISPID id = 1; id <= 16; ++id)
        EXPECT_EQ(IdOf(names[id - 1]), id) << names[id - 1];
    // Names are matched without regard to case, as automation does.
    EXPECT_EQ(IdOf(L"parsecommandstring"), 10);

    // A method name with its parameter names maps them in order.
    std::wstring m = L"Install", p1 = L"hOption", p2 = L"hWnd", p3 = L"bSimulate";
    // The first entry names the method and the rest name its parameters. Parameter ids are
    // positions in declaration order from 0, so the expected result is 3, 0, 1, 2.
    LPOLESTR withParams[] = {m.data(), p1.data(), p2.data(), p3.data()};
    DISPID ids[4] = {};
    ASSERT_HRESULT_SUCCEEDED(disp->GetIDsOfNames(IID_NULL, withParams, 4, 0, ids));
    EXPECT_EQ(ids[0], 3);
    EXPECT_EQ(ids[1], 0);
    EXPECT_EQ(ids[2], 1);
    EXPECT_EQ(ids[3], 2);

    std::wstring unknown = L"NoSuchMethod";
    LPOLESTR bad[] = {unknown.data()};
    // Starts at 0 so that the check for DISPID_UNKNOWN shows that the failed lookup wrote to it.
    DISPID id = 0;
    EXPECT_EQ(disp->GetIDsOfNames(IID_NULL, bad, 1, 0, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);
    std::wstring good = L"Configure";
    LPOLESTR ok[] = {good.data()};
    // The name is a good one here, so the error can come only from the interface id, which
    // IDispatch reserves and requires to be IID_NULL.
    EXPECT_EQ(disp->GetIDsOfNames(IID_IOption, ok, 1, 0, &id), DISP_E_UNKNOWNINTERFACE);
}

TEST_F(OptionCom, FixedOperationsAnswerByNameWhateverTheArguments) {
    struct TCase {
        const wchar_t* name;
        // The arguments are built by a function and not stored, because CallByName frees the
        // strings it gets. Each call makes fresh ones, and the table itself owns none.
        std::function<std::vector<VARIANT>()> args;
        LONG expected;
    } cases[] = {
        {L"SubmitDatafile",
         [] {
             return std::vector{Text(L"a.dat"), Long(7)};
         },
         0},
        {L"Configure", [] { return std::vector<VARIANT>{}; }, 0},
        {L"RunSequenceMeasurement",
         [] {
             return std::vector{Long(-1), Text(L"")};
         },
         0},
        {L"AbortMeasurement",
         [] {
             return std::vector{Long(1), Long(1)};
         },
         0},
        {L"QueryAbort", [] { return std::vector{Long(INT32_MIN)}; }, 0},
        {L"DestroySeqCmd",
         [] {
             return std::vector{Long(1), Long(2)};
         },
         0},
        {L"ParseCommandString",
         [] {
             return std::vector{Long(1), Long(2), Text(L"x")};
         },
         1},
        {L"ParseCommandString",
         [] {
             return std::vector{Long(0), Long(0), Text(L"")};
         },
         1},
        {L"EditSeqCommand",
         [] {
             return std::vector{Long(3), Long(4)};
         },
         0},
        {L"GetClassItem",
         [] {
             return std::vector{Long(1), Long(2), Long(3)};
         },
         0},
        {L"InitParams",
         [] {
             return std::vector{Long(0), Long(-5)};
         },
         0},
        // Numbers given as text are converted by the dispatch, as script hosts rely on.
        {L"DestroySeqCmd",
         [] {
             // The text "12" stands where the method declares a number. The call must succeed as
             // if 12 had been passed.
             return std::vector{Text(L"12"), Long(2)};
         },
         0},
    };
    for (auto& c : cases) {
        VARIANT r;
        ::VariantInit(&r);
        // A fatal check, as the result is not worth reading after a failed call. The name is
        // narrowed character by character for the message, which is enough for ASCII method names.
        ASSERT_EQ(CallByName(c.name, c.args(), &r), S_OK)
            << std::string(c.name, c.name + wcslen(c.name));
        EXPECT_EQ(r.vt, VT_I4);
        EXPECT_EQ(r.lVal, c.expected);
        ::VariantClear(&r);
    }
    for (const wchar_t* name : {L"GetEditorString", L"GetFileString", L"GetToolbarString"}) {
        VARIANT r;
        ::VariantInit(&r);
        ASSERT_EQ(CallByName(name, {Long(1), Long(2)}, &r), S_OK);
        // Fatal because the next line reads bstrVal, which is meaningful only when the VARIANT
        // holds a string.
        ASSERT_EQ(r.vt, VT_BSTR);
        EXPECT_EQ(Str(r.bstrVal), L"KVI error");
        ::VariantClear(&r);
    }
}

TEST_F(OptionCom, BadLateBoundCallsGetStandardDispatchErrors) {
    VARIANT r;
    ::VariantInit(&r);
    EXPECT_EQ(CallByName(L"QueryAbort", {}, &r), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(CallByName(L"Configure", {Long(1)}, &r), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(CallByName(L"GetClassItem", {Long(1), Long(2)}, &r), DISP_E_BADPARAMCOUNT);
    // (Wine's dispatch leaves the index of the bad argument unset, so it is not checked.)
    EXPECT_EQ(CallByName(L"DestroySeqCmd", {Long(1), Text(L"not a number")}, &r),
              DISP_E_TYPEMISMATCH);
    // The result was empty before the failing calls and must still be, so a client cannot mistake
    // an error for an answer.
    EXPECT_EQ(r.vt, VT_EMPTY);

    // An empty argument list suits both calls below: 999 lies outside the ids 1 to 16, and 5 is
    // Configure, which takes no arguments. Each call thus has one thing wrong with it.
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    UINT ignored = 0;
    EXPECT_EQ(disp->Invoke(999, IID_NULL, 0, DISPATCH_METHOD, &none, &r, nullptr, &ignored),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(disp->Invoke(5, IID_IOption, 0, DISPATCH_METHOD, &none, &r, nullptr, &ignored),
              DISP_E_UNKNOWNINTERFACE);
}

TEST_F(OptionCom, NullOutPointersGetEPointer) {
    IOption* o = option.Get();
    // The calls stand in DISPID order, so "method 3" in a failure message is Install. They go
    // through the vtable because a late-bound call would have the dispatch supply the out pointer.
    std::function<HRESULT()> calls[] = {
        [&] { return o->SubmitDatafile(nullptr, 0, nullptr); },
        [&] { return o->CommandMessage(0, 0, 0, nullptr); },
        [&] { return o->Install(0, 0, 0, nullptr); },
        [&] { return o->Uninstall(nullptr); },
        [&] { return o->Configure(nullptr); },
        [&] { return o->RunSequenceMeasurement(0, nullptr, nullptr); },
        [&] { return o->AbortMeasurement(0, 0, nullptr); },
        [&] { return o->QueryAbort(0, nullptr); },
        [&] { return o->DestroySeqCmd(0, 0, nullptr); },
        [&] { return o->ParseCommandString(0, 0, nullptr, nullptr); },
        [&] { return o->GetEditorString(0, 0, nullptr); },
        [&] { return o->GetFileString(0, 0, nullptr); },
        [&] { return o->GetToolbarString(0, 0, nullptr); },
        [&] { return o->EditSeqCommand(0, 0, nullptr); },
        [&] { return o->GetClassItem(0, 0, 0, nullptr); },
        [&] { return o->InitParams(0, 0, nullptr); },
    };
    for (size_t i = 0; i < std::size(calls); ++i)
        EXPECT_EQ(calls[i](), E_POINTER) << "method " << i + 1;
}

TEST_F(OptionCom, StringOperationsStoreAFreshString) {
    BSTR s = nullptr;
    ASSERT_EQ(option->GetToolbarString(5, 6, &s), S_OK);
    EXPECT_EQ(Str(s), L"KVI error");
    // The stored length must count the nine characters of "KVI error" without the terminator. The
    // caller then frees the string, which is why each call has to hand out one of its own.
    EXPECT_EQ(::SysStringLen(s), 9u);
    ::SysFreeString(s);
}

// The option's next allocation fails while this lives: its import of malloc is pointed at a
// function that answers null once, so the next operator new inside the DLL throws bad_alloc.
// Later allocations (the exception's own, the error record's) succeed.
class TFailingMalloc {
  public:
    // Finds the import slot, remembers the real function and only then redirects the slot, since
    // FailOnce needs Real as soon as a call arrives. Until the first Fail, allocations pass
    // through unchanged. Without a slot the object does nothing, and Armed reports that.
    explicit TFailingMalloc(HMODULE dll) : slot_(MallocSlot(dll)) {
        if (!slot_) return;
        Real = reinterpret_cast<TMalloc>(*slot_);
        Write(reinterpret_cast<void*>(&FailOnce));
    }
    // Puts the real malloc back, so the redirection ends with the scope even when a fatal
    // assertion leaves it early.
    ~TFailingMalloc() {
        if (slot_) Write(reinterpret_cast<void*>(Real));
    }
    bool Armed() const { return slot_ != nullptr; }
    // The next allocation fails again.
    void Fail() { Failures = 1; }
    // True once the requested failure has been handed out, but also before any request. It says
    // something only after a call to Fail.
    bool Failed() const { return Failures == 0; }

  private:
    using TMalloc = void*(__cdecl*)(size_t);
    // These are static because the replacement is a plain C function without an object. So just
    // one instance may live at a time: a second would store FailOnce as Real, and the next
    // allocation would call itself without end.
    static inline TMalloc Real = nullptr;
    static inline int Failures = 0;
    static void* __cdecl FailOnce(size_t n) {
        if (Failures > 0) {
            --Failures;
            return nullptr;
        }
        return Real(n);
    }

    // Walks the loaded module's PE headers to the import table and returns the address of the slot
    // through which the DLL calls malloc, or null if there is none. A module handle is the image's
    // base address, and the offsets in the headers are relative to it.
    static void** MallocSlot(HMODULE dll) {
        auto* base = reinterpret_cast<BYTE*>(dll);
        auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
        auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        // The descriptors have no count; an entry with a zero Name ends the list.
        for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
             imp->Name; ++imp) {
            if (_stricmp(reinterpret_cast<char*>(base + imp->Name), "msvcrt.dll") != 0) continue;
            // The two arrays run in parallel, one entry for each import. The names are read from
            // the first because the loader has overwritten the second with the functions'
            // addresses.
            auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->OriginalFirstThunk);
            auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
            for (; names->u1.AddressOfData; ++names, ++slots) {
                // An import by ordinal has no name record, so its value must not be followed as an
                // offset.
                if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
                auto* byName =
                    reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
                if (std::strcmp(reinterpret_cast<char*>(byName->Name), "malloc") == 0)
                    return reinterpret_cast<void**>(&slots->u1.Function);
            }
        }
        return nullptr;
    }
    // Import slots may lie in read-only memory once the module is loaded, so the page is made
    // writable for the store and then gets its former protection back.
    void Write(void* to) {
        DWORD old = 0;
        ::VirtualProtect(slot_, sizeof(void*), PAGE_READWRITE, &old);
        *slot_ = to;
        ::VirtualProtect(slot_, sizeof(void*), old, &old);
    }

    // Address of the pointer inside the DLL's import table, not of malloc itself. Other modules
    // have their own slots, so the test program's allocations are not affected.
    void** slot_;
};

// An exception inside an export becomes a failing HRESULT there, as in the methods: it never
// reaches the loader or COM.
TEST(OptionExports, AnExceptionInsideAnExportIsAFailingResult) {
    // This test does without the fixture, whose live option object would make the DllCanUnloadNow
    // check below answer S_FALSE.
    ASSERT_NE(Server().dll, nullptr);
    ASSERT_HRESULT_SUCCEEDED(::CoInitialize(nullptr));
    auto reg = reinterpret_cast<HRESULT(WINAPI*)()>(
        reinterpret_cast<void*>(::GetProcAddress(Server().dll, "DllRegisterServer")));
    ASSERT_NE(reg, nullptr);
    // No object lives: the cached type library is dropped, so the next DllGetClassObject
    // loads it again and allocates.
    ASSERT_EQ(Server().canUnloadNow(), S_OK);
    // Declared outside the block so that it can be checked after the failed call and then filled
    // once malloc is restored.
    ComPtr<IClassFactory> factory;
    {
        TFailingMalloc failing(Server().dll);
        ASSERT_TRUE(failing.Armed()) << "no import of malloc from msvcrt.dll";
        failing.Fail();
        EXPECT_TRUE(FAILED(reg()));
        // Shows that the failure was really used up inside the call. Otherwise registration could
        // have failed for some other reason and the check above would prove nothing.
        EXPECT_TRUE(failing.Failed());
        // The counter is back at 0 after the first export, so the failure has to be requested
        // again for the second.
        failing.Fail();
        EXPECT_TRUE(FAILED(Server().getClassObject(
            CLSID_Option, IID_IClassFactory, reinterpret_cast<void**>(factory.GetAddressOf()))));
        EXPECT_TRUE(failing.Failed());
    }
    EXPECT_EQ(factory, nullptr);
    // With memory again, the factory is there.
    EXPECT_HRESULT_SUCCEEDED(Server().getClassObject(
        CLSID_Option, IID_IClassFactory, reinterpret_cast<void**>(factory.GetAddressOf())));
    // The factory is released while COM is still initialised; its destructor would run only after
    // CoUninitialize.
    factory.Reset();
    ::CoUninitialize();
}

}  // namespace
