// The host link: which host we run in, its automation object and the calls made on it.
#include "option/SCinterface.h"

#include <vector>

#include "core/KviErrors.h"
#include "core/KviFamily.h"

int32_t SCiFamilyOf(const std::wstring& exePath, std::wstring& progId) {
    const int32_t family = KviFamilyOfExe(exePath);
    progId = KviFamily(family).ProgId;
    return family;
}

int32_t SCiConnectToSceptra(THostLink& host, int32_t& ParentProcess) {
    if (host.SceptraLoaded) return 0;
    host.dbgMsg = L"Connecting to Sceptra";
    plat::DebugOutput(host.dbgMsg);
    ParentProcess = 0;

    // The executable's path is read into a buffer of 1024 characters.
    std::wstring exe = plat::ExecutablePath();
    if (exe.size() > 1023) exe.resize(1023);
    std::wstring progId;
    ParentProcess = SCiFamilyOf(exe, progId);

    if (!progId.empty()) {
        host.Sceptra = plat::CreateAutoObject(progId);
        host.SceptraLoaded = host.Sceptra != nullptr;
    }

    if (host.SceptraLoaded && KviFamily(ParentProcess).AsksChamberTemp) {
        double temp = 0;
        int32_t state = 0;
        try {
            std::vector<plat::TAutoArg> args = {plat::TAutoArg::DoubleRef(&temp),
                                                plat::TAutoArg::IntRef(&state)};
            // Only whether the host answers counts; its answer is not looked at.
            host.Sceptra->Call(L"GetChamberTemp", args, plat::TAutoResult::Ignored);
            host.GetChamberTempValid = true;
        } catch (const TAutomationError&) {
            // The host cannot serve chamber temperatures; the flag stays as it was.
        }
    }

    host.dbgMsg = L"Connected...";
    plat::DebugOutput(host.dbgMsg);
    return 0;
}

int32_t SCiLogError(THostLink& host, enSEVERITY severity, const std::wstring& funcName,
                    const std::wstring& errorMessage) {
    if (!host.SceptraLoaded || !host.Sceptra) return 1;
    std::vector<plat::TAutoArg> args = {
        plat::TAutoArg::IntRef(&host.OptionID), plat::TAutoArg::Int(static_cast<int32_t>(severity)),
        plat::TAutoArg::Str(funcName), plat::TAutoArg::Str(errorMessage),
        plat::TAutoArg::Cy(TIMEOUT)};
    return host.Sceptra->Call(L"LogError", args, plat::TAutoResult::Integer);
}

int32_t SCiGetChamberTemperature(THostLink& host, double& Temp, int32_t& state) {
    if (!host.SceptraLoaded || !host.GetChamberTempValid || !host.Sceptra) return -1;
    std::vector<plat::TAutoArg> args = {plat::TAutoArg::DoubleRef(&Temp),
                                        plat::TAutoArg::IntRef(&state)};
    return host.Sceptra->Call(L"GetChamberTemp", args, plat::TAutoResult::Integer);
}

void SCiReleaseSceptra(THostLink& host) {
    host.Sceptra.reset();
    host.SceptraLoaded = false;
}
