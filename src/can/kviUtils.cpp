#include "can/kviUtils.h"

#include <cmath>
#include <cstdint>

#include "core/KviErrors.h"
#include "platform/Platform.h"

namespace {
constexpr double TICK_WRAP = 4294967296.0;  // the tick counter wraps after 2^32 ms
}

double CvGetTime(double BaseTime) {
    const double t = plat::TickCount();
    if (t > BaseTime) return t - BaseTime;
    return TICK_WRAP + (t - BaseTime);
}

void Sleeper(double SleepTime) {
    int32_t dt = 0;
    if (SleepTime > 0) {
        if (SleepTime >= 2147483648.0) throw TRangeError("Sleeper: wait too long");
        dt = static_cast<int32_t>(SleepTime);
        const double SleepDelta = std::ceil(SleepTime / 100);
        if (SleepDelta > 0) dt = static_cast<int32_t>(SleepTime / SleepDelta);
    }
    if (dt <= 0) {
        plat::Sleep(0);
        plat::ProcessMessages();
        return;
    }
    // Elapsed time modulo 2^32, so a wait across the counter's wrap still ends on time.
    const double StartTime = CvGetTime();
    auto elapsed = [StartTime] {
        double e = std::fmod(CvGetTime() - StartTime, TICK_WRAP);
        return e < 0 ? e + TICK_WRAP : e;
    };
    // Slices end at StartTime + k * dt. A message ends a slice's sleep early (Windows backend);
    // after it is handled the sleep goes on to the same slice end rather than starting a whole
    // new slice, so a timer firing inside the wait does not push the wait's end out by up to dt.
    double sliceEnd = 0;
    for (double now = elapsed(); now < SleepTime; now = elapsed()) {
        if (now >= sliceEnd) sliceEnd = (std::floor(now / dt) + 1) * dt;
        plat::Sleep(static_cast<uint32_t>(std::ceil(sliceEnd - now)));
        plat::ProcessMessages();
    }
}
