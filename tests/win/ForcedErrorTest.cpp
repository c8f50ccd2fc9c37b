// An exception raised deep inside a real operation reaches the client as a failing HRESULT
// with the error record, never as a crash. Built as orinsct.exe, so the option takes this
// process for an Orin host; the test serves a fake host object under the Orin ProgID and holds
// the settings file open without sharing, which makes reading it raise the file error.
#include <windows.h>
#include <cguid.h>
#include <oleauto.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <string>

#include <initguid.h>

#include "QuietHost.h"
#include "option/KVInsert_TLB.h"

using Microsoft::WRL::ComPtr;

namespace {

const CLSID CLSID_FakeOrin = {0x6b1d2c3e, 0x2222, 0x4333, {0x84, 0x44, 1, 2, 3, 4, 5, 7}};
constexpr wchar_t ORIN_PROGID[] = L"CV.SCEPTRA.ORIN.1";
constexpr wchar_t SETTINGS[] = L"C:\\CvOrin\\KVI\\KVI.ini";

class ForcedError : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_HRESULT_SUCCEEDED(::CoInitialize(nullptr));
        wchar_t clsid[64];
        ::StringFromGUID2(CLSID_FakeOrin, clsid, 64);
        clsidKey = std::wstring(L"CLSID\\") + clsid;
        ::RegSetKeyValueW(HKEY_CLASSES_ROOT, (std::wstring(ORIN_PROGID) + L"\\CLSID").c_str(),
                          nullptr, REG_SZ, clsid, static_cast<DWORD>((wcslen(clsid) + 1) * 2));
        ::RegSetKeyValueW(HKEY_CLASSES_ROOT, clsidKey.c_str(), nullptr, REG_SZ, L"Orin", 10);
        ASSERT_HRESULT_SUCCEEDED(
            ::CoRegisterClassObject(CLSID_FakeOrin, static_cast<IClassFactory*>(&host),
                                    CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie));

        // The settings file exists and is held open by us without sharing.
        ::CreateDirectoryW(L"C:\\CvOrin", nullptr);
        ::CreateDirectoryW(L"C:\\CvOrin\\KVI", nullptr);
        createdSettings = ::GetFileAttributesW(SETTINGS) == INVALID_FILE_ATTRIBUTES;
        lock = ::CreateFileW(SETTINGS, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(lock, INVALID_HANDLE_VALUE);

        // The server as COM loads it: from its own directory, with cancomm.dll beside it.
        std::wstring dll = KVI_OPTION_DLL;
        // The altered search path takes the DLL's directory only from a backslashed path.
        for (auto& c : dll)
            if (c == L'/') c = L'\\';
        module = ::LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        ASSERT_NE(module, nullptr);
        auto getClassObject = reinterpret_cast<HRESULT(WINAPI*)(REFCLSID, REFIID, void**)>(
            reinterpret_cast<void*>(::GetProcAddress(module, "DllGetClassObject")));
        ASSERT_NE(getClassObject, nullptr);
        ComPtr<IClassFactory> factory;
        ASSERT_HRESULT_SUCCEEDED(getClassObject(CLSID_Option, IID_IClassFactory,
                                                reinterpret_cast<void**>(factory.GetAddressOf())));
        ASSERT_HRESULT_SUCCEEDED(factory->CreateInstance(
            nullptr, IID_IOption, reinterpret_cast<void**>(option.GetAddressOf())));
    }
    void TearDown() override {
        option.Reset();
        if (lock != INVALID_HANDLE_VALUE) ::CloseHandle(lock);
        if (createdSettings) ::DeleteFileW(SETTINGS);
        ::CoRevokeClassObject(cookie);
        ::RegDeleteTreeW(HKEY_CLASSES_ROOT, ORIN_PROGID);
        ::RegDeleteTreeW(HKEY_CLASSES_ROOT, clsidKey.c_str());
        // The module stays loaded: its windows may still exist.
        ::CoUninitialize();
    }

    TQuietHost host;
    DWORD cookie = 0;
    std::wstring clsidKey;
    bool createdSettings = false;
    HANDLE lock = INVALID_HANDLE_VALUE;
    HMODULE module = nullptr;
    ComPtr<IOption> option;
};

TEST_F(ForcedError, InstallThroughTheVtableFailsWithTheFileErrorRecord) {
    ::SetErrorInfo(0, nullptr);
    LONG value = -5;
    EXPECT_EQ(option->Install(1, 0, 1, &value), E_UNEXPECTED);
    EXPECT_EQ(value, 1) << "Value keeps what Install stored before the failure";

    ComPtr<ISupportErrorInfo> sei;
    ASSERT_HRESULT_SUCCEEDED(option.As(&sei));
    EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IID_IOption), S_OK);
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(::GetErrorInfo(0, &info), S_OK);
    GUID guid = GUID_NULL;
    info->GetGUID(&guid);
    EXPECT_EQ(guid, IID_IOption);
    BSTR source = nullptr, description = nullptr;
    info->GetSource(&source);
    info->GetDescription(&description);
    EXPECT_STREQ(source, L"KVInsert.Option");
    ASSERT_NE(description, nullptr);
    EXPECT_NE(std::wstring(description).find(L"KVI.ini"), std::wstring::npos) << description;
    ::SysFreeString(source);
    ::SysFreeString(description);
}

TEST_F(ForcedError, InstallByNameFailsWithAnExceptionRecord) {
    ComPtr<IDispatch> disp;
    ASSERT_HRESULT_SUCCEEDED(option.As(&disp));
    std::wstring name = L"Install";
    LPOLESTR names[] = {name.data()};
    DISPID id = 0;
    ASSERT_HRESULT_SUCCEEDED(disp->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
    VARIANT args[3];
    for (auto& a : args) {
        ::VariantInit(&a);
        a.vt = VT_I4;
    }
    args[2].lVal = 1;  // hOption
    args[1].lVal = 0;  // hWnd
    args[0].lVal = 1;  // bSimulate
    DISPPARAMS params = {args, nullptr, 3, 0};
    VARIANT result;
    ::VariantInit(&result);
    EXCEPINFO excep = {};
    UINT argErr = 0;
    EXPECT_EQ(disp->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, &excep, &argErr),
              DISP_E_EXCEPTION);
    if (excep.pfnDeferredFillIn) excep.pfnDeferredFillIn(&excep);
    EXPECT_EQ(excep.scode, E_UNEXPECTED);
    ASSERT_NE(excep.bstrDescription, nullptr);
    EXPECT_NE(std::wstring(excep.bstrDescription).find(L"KVI.ini"), std::wstring::npos);
    EXPECT_STREQ(excep.bstrSource, L"KVInsert.Option");
    ::SysFreeString(excep.bstrDescription);
    ::SysFreeString(excep.bstrSource);
    ::SysFreeString(excep.bstrHelpFile);
}

}  // namespace
