#include "core/KviFamily.h"

#include "core/KviText.h"

namespace {

// kvicheck lists them in this order.
const TKviFamily kFamilies[] = {
    // The Calvaro controller runs on its own and takes the probe's table and banks.
    {CALVARO_EXE, L"calvaro", L"CV.SCEPTRA.CALVARO.1", L"C:/CvCalvaro/KVI/", 2, L"Corvane Calvaro",
     L"Calvaro", L"CA_", L"calvaro", false, true, true},
    // The Torvex module must be started, and the probe's thermometer stays out of its control.
    {ORIN_EXE, L"orinsct", L"CV.SCEPTRA.ORIN.1", L"C:/CvOrin/KVI/", 21, L"Corvane Torvex Module",
     L"Torvex module", L"ORIN_", L"orin", true, false, false},
    {GLACERA_EXE, L"glacera", L"CV.SCEPTRA.GLACERA.1", L"C:/CvGlacera/KVI/", 21,
     L"Corvane Torvex Module", L"Torvex module", L"GL_", L"glacera", true, false, true},
};

const TKviFamily kNoFamily = {
    0, L"", L"", L"C:/CvOrin/KVI/", 0, L"", L"Torvex module", L"ORIN_", L"", true, false, true};

}  // namespace

const TKviFamily& KviFamily(int32_t process) {
    for (const auto& f : kFamilies)
        if (f.Process == process) return f;
    return kNoFamily;
}

std::span<const TKviFamily> KviFamilies() {
    return kFamilies;
}

int32_t KviFamilyOfExe(const std::wstring& exePath) {
    size_t slash = exePath.find_last_of(L"\\/");
    std::wstring name =
        AsciiLower(slash == std::wstring::npos ? exePath : exePath.substr(slash + 1));
    size_t dot = name.find(L".exe");
    if (dot != std::wstring::npos) name.resize(dot);
    for (const auto& f : kFamilies)
        if (name == f.ExeName) return f.Process;
    return 0;
}
