// TEMPORARY: lets KVInsert.dll link before src/option/SCinterface.cpp exists.
// cmake/option-dll.cmake adds this file only while that source is missing. It performs no
// operation: Install reports the host as unreachable.
#include "option/OptionOps.h"
#include "option/SCinterface.h"

int32_t OptionInstall(int32_t, int32_t, int32_t) {
    return 1;
}
int32_t OptionUninstall() {
    return 1;
}
int32_t OptionCommandMessage(int32_t, int32_t, int32_t) {
    return 0;
}
void SCiReleaseSceptra() {}
