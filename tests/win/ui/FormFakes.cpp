// What the windows work on, owned by the program, and stand-ins for the record and the metrics
// file the window writes to: the program sets the window's Calls to its own fakes, and the files
// stay out of the test.
#include "FormFakes.h"

#include "control/KviMetrics.h"
#include "control/KviRecord.h"
#include "core/KviHostLog.h"
#include "option/SCinterface.h"

namespace {
struct TFormState {
    // The log reaches the host the program connects.
    TFormState() {
        SetHostLog([this](enSEVERITY severity, const std::wstring& funcName,
                          const std::wstring& errorMessage) {
            return SCiLogError(host, severity, funcName, errorMessage);
        });
    }
    TKviSettings settings;
    TKviProgress progress;
    TKviRecord record{plat::LocalTimeNow, AppendStatus};
    TKviMetrics metrics{settings};
    TThermViewSlot view;
    THostLink host;
} fake;
}  // namespace

TKviFormParts FakeFormParts() {
    return {fake.settings, fake.progress, fake.record, fake.metrics, fake.view};
}
TKviSettings& FakeSettings() {
    return fake.settings;
}
TKviProgress& FakeProgress() {
    return fake.progress;
}
THostLink& FakeHostLink() {
    return fake.host;
}

struct TRecordState {};
TKviRecord::TKviRecord(TRecordClock, TStatusSink) {}
TKviRecord::~TKviRecord() = default;
void TKviRecord::Setup(bool, bool, bool, const std::wstring&) {}
void TKviRecord::SwitchStart(const plat::TLocalTime&, int32_t, float, TRecordEvent) {}
void TKviRecord::Tick(const plat::TLocalTime&, int32_t, float, TRecordEvent) {}
size_t TKviRecord::HeldLines() const {
    return 0;
}
void TKviMetrics::Setup(bool) {}
void TKviMetrics::Reading(int32_t, float, TRecordEvent) {}
void TKviMetrics::Update(bool, size_t) {}
plat::TLocalTime plat::LocalTimeNow() {
    return {};
}
