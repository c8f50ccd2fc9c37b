// TEMPORARY: KVICalData and a simple dVal, until the real settings reader lands.
#include <cmath>
#include <cwchar>

#include "config/KviIniFile.h"
#include "platform/Platform.h"

// Defines the calibration record, value-initialised, and a text-to-real conversion that reports
// failure through a flag and leaves the number at 0.
TKVICalData KVICalData{};

void dVal(const std::wstring& s, double& x, int32_t& i) {
    x = 0;
    i = 0;
    if (s.empty()) return;
    std::wstring t = s;
    for (auto& c : t) {
        // The separator is tested first: if it is ",", "1,5" becomes "1.5" and "1.5" becomes
        // "1,5".
        if (c == plat::DecimalSeparator())
            c = L'.';
        else if (c == L'.')
            c = L',';
    }
    size_t b = t.find_first_not_of(L' ');
    size_t e = t.find_last_not_of(L' ');
    if (b == std::wstring::npos) {
        i = 1;
        return;
    }
    t = t.substr(b, e - b + 1);
    wchar_t* end = nullptr;
    double v = std::wcstod(t.c_str(), &end);
    if (end == t.c_str() || *end != 0 || v == HUGE_VAL || v == -HUGE_VAL) {
        i = 1;
        return;
    }
    x = v;
}
