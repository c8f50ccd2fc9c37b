// The host link: which host we run in, its automation object and the calls made on it.
#include "option/SCinterface.h"

#include <vector>

#include "core/KviErrors.h"
#include "core/KviGlobals.h"

std::unique_ptr<plat::TAutoObject> Sceptra;
bool SceptraLoaded = false;
bool GetChamberTempValid = false;
std::wstring dbgMsg;

namespace {

struct THostRow {
    const wchar_t* exeName;
    int32_t family;
    const wchar_t* progId;
};

const THostRow kHosts[] = {
    {L"orinsct", ORIN_EXE, L"CV.SCEPTRA.ORIN.1"},
    {L"calvaro", CALVARO_EXE, L"CV.SCEPTRA.CALVARO.1"},
    {L"glacera", GLACERA_EXE, L"CV.SCEPTRA.GLACERA.1"},
};

// ASCII lower case is enough: the three host names are ASCII, and the comparison is exact.
std::wstring LowerAscii(std::wstring s) {
    for (auto& c : s)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return s;
}

}  // namespace

int32_t SCiFamilyOf(const std::wstring& exePath, std::wstring& progId) {
    progId.clear();
    size_t slash = exePath.find_last_of(L"\\/");
    std::wstring name =
        LowerAscii(slash == std::wstring::npos ? exePath : exePath.substr(slash + 1));
    size_t dot = name.find(L".exe");
    if (dot != std::wstring::npos) name.resize(dot);
    for (const auto& row : kHosts) {
        if (name == row.exeName) {
            progId = row.progId;
            return row.family;
        }
    }
    return 0;
}

int32_t SCiConnectToSceptra() {
    if (SceptraLoaded) return 0;
    dbgMsg = L"Connecting to Sceptra";
    plat::DebugOutput(dbgMsg);
    ParentProcess = 0;

    // The executable's path is read into a buffer of 1024 characters.
    std::wstring exe = plat::ExecutablePath();
    if (exe.size() > 1023) exe.resize(1023);
    std::wstring progId;
    ParentProcess = SCiFamilyOf(exe, progId);

    if (!progId.empty()) {
        Sceptra = plat::CreateAutoObject(progId);
        SceptraLoaded = Sceptra != nullptr;
    }

    if (SceptraLoaded && ParentProcess != ORIN_EXE) {
        double temp = 0;
        int32_t state = 0;
        try {
            std::vector<plat::TAutoArg> args = {plat::TAutoArg::DoubleRef(&temp),
                                                plat::TAutoArg::IntRef(&state)};
            // Only whether the host answers counts; its answer is not looked at.
            Sceptra->Call(L"GetChamberTemp", args, plat::TAutoResult::Ignored);
            GetChamberTempValid = true;
        } catch (const TAutomationError&) {
            // The host cannot serve chamber temperatures; the flag stays as it was.
        }
    }

    dbgMsg = L"Connected...";
    plat::DebugOutput(dbgMsg);
    return 0;
}

int32_t SCiLogError(enSEVERITY severity, const std::wstring& funcName,
                    const std::wstring& errorMessage) {
    if (!SceptraLoaded || !Sceptra) return 1;
    std::vector<plat::TAutoArg> args = {
        plat::TAutoArg::IntRef(&OptionID), plat::TAutoArg::Int(static_cast<int32_t>(severity)),
        plat::TAutoArg::Str(funcName), plat::TAutoArg::Str(errorMessage),
        plat::TAutoArg::Cy(TIMEOUT)};
    return Sceptra->Call(L"LogError", args, plat::TAutoResult::Integer);
}

int32_t SCiGetChamberTemperature(double& Temp, int32_t& state) {
    if (!SceptraLoaded || !GetChamberTempValid || !Sceptra) return -1;
    std::vector<plat::TAutoArg> args = {plat::TAutoArg::DoubleRef(&Temp),
                                        plat::TAutoArg::IntRef(&state)};
    return Sceptra->Call(L"GetChamberTemp", args, plat::TAutoResult::Integer);
}

void SCiReleaseSceptra() {
    Sceptra.reset();
    SceptraLoaded = false;
}
