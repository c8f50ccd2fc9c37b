// TEMPORARY: lets KVInsert.dll link before the option operations exist. cmake/option-dll.cmake
// adds this file only while no source under src/option defines OptionInstall. It performs no
// operation: Install reports the host as unreachable.
#include "option/OptionOps.h"

int32_t OptionInstall(int32_t, int32_t, int32_t) {
    return 1;
}
int32_t OptionUninstall() {
    return 1;
}
int32_t OptionCommandMessage(int32_t, int32_t, int32_t) {
    return 0;
}
