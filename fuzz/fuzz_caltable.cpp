// The calibration text split as comma text and downloaded into the simulated controller, over
// the hardware path.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "can/KviComm.h"
#include "control/Calvaro.h"
#include "config/KviCalTable.h"
#include "core/KviFamily.h"
#include "sim/SimNode.h"
#include "FuzzText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sim::Reset();
    TCanComm link(CALVARO_EXE, 0);
    std::wstring sErr;
    if (link.InitComm(sErr) != 0) std::abort();
    const std::vector<std::wstring> list = SplitCommaText(FuzzText(data, size));
    const int32_t rc = CalvaroSendCalTable(link, USER_THERM_IDX, list, L"1234");
    if (rc == 0) {
        // A download reported whole is whole: every point of its count is in the store.
        const sim::TSimTable t = sim::CalTable(3);
        const size_t points = (list.size() - 5) / 2;
        if (t.count != points || t.points.size() != points || t.name != "1234") std::abort();
    }
    link.CloseComm();
    sim::ClearTrace();
    return 0;
}
