#pragma once
// The option's one state, and its probe side, as the tests reach them.
#include "option/OptionState.h"

inline TOptionState& St() {
    return OptionState();
}
inline TKviProbe& Probe() {
    return OptionState().Probe;
}
