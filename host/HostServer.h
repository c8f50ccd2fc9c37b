#pragma once
// The host's automation object (AddMenuItem, DeleteMenuItem, LogError, GetChamberTemp), served
// to the option under the family's ProgID.
#include <windows.h>
#include <ole2.h>

#include <string>

#include "HostApp.h"

namespace host {

// The dispatch ids of the host object's methods.
enum : DISPID {
    DISPID_ADDMENUITEM = 1,
    DISPID_DELETEMENUITEM = 2,
    DISPID_LOGERROR = 3,
    DISPID_GETCHAMBERTEMP = 4
};

// Registers the class object with COM and the ProgID and CLSID keys that CLSIDFromProgID and
// ProgIDFromCLSID read; the destructor takes both back.
class THostRegistration {
  public:
    THostRegistration() = default;
    ~THostRegistration() { Revoke(); }
    THostRegistration(const THostRegistration&) = delete;
    THostRegistration& operator=(const THostRegistration&) = delete;

    bool Register(const TFamily& family, std::wstring& error);
    void Revoke();
    // Where the keys went, for the log.
    const wchar_t* Where() const;

  private:
    TFamily family_;
    DWORD cookie_ = 0;
    HKEY root_ = nullptr;  // where the keys went
    bool keysWritten_ = false;
};

// A VARIANT type as text, e.g. "VT_I4|VT_BYREF".
std::wstring VtName(VARTYPE vt);

}  // namespace host
