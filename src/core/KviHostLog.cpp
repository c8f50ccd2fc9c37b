/*
 * Keeps one process-wide log callback in a function-local static, built on first use, and forwards
 * entries to it.
 */
#include "core/KviHostLog.h"

namespace {
THostLog& Log() {
    static THostLog log;
    return log;
}
}  // namespace

void SetHostLog(THostLog log) {
    Log() = std::move(log);
}

int32_t LogToHost(enSEVERITY severity, const std::wstring& funcName,
                  const std::wstring& errorMessage) {
    return Log() ? Log()(severity, funcName, errorMessage) : 1;
}
