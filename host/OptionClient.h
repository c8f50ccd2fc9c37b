#pragma once
// The option as the host sees it: an object created by ProgID and called late-bound, by name.
#include <windows.h>
#include <oaidl.h>
#include <wrl/client.h>

#include <cstdint>
#include <string>
#include <vector>

namespace host {

constexpr wchar_t OPTION_PROGID[] = L"KVInsert.Option";

class TOptionClient {
  public:
    // Creates the option object. False with `error` set when it is not registered or cannot be
    // created.
    bool Create(const std::wstring& progId, std::wstring& error);
    bool Created() const { return option_ != nullptr; }
    void Release() { option_.Reset(); }

    // One method call with 32-bit integer arguments, in call order. The call's result goes to
    // `value`; false with `error` set when the call fails.
    bool Call(const wchar_t* method, const std::vector<int32_t>& args, int32_t& value,
              std::wstring& error);

  private:
    Microsoft::WRL::ComPtr<IDispatch> option_;
};

std::wstring HresultText(HRESULT hr);

}  // namespace host
