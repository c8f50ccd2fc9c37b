// The host link: which host we run in, its automation object and the calls made on it.
#include "option/SCinterface.h"

#include <vector>

#include "core/KviErrors.h"
#include "core/KviGlobals.h"
#include "core/KviFamily.h"

int32_t SCiFamilyOf(const std::wstring& exePath, std::wstring& progId) {
    const int32_t family = KviFamilyOfExe(exePath);
    progId = KviFamily(family).ProgId;
    return family;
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

    if (SceptraLoaded && KviFamily(ParentProcess).AsksChamberTemp) {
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
