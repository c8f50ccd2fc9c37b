// The thermometer handover that TCanComm carries: SetupTherm, ValidateThermSetup and
// DisableTherm.
#include "config/KviCalData.h"
#include "config/KviCalTable.h"
#include "config/KviNumberSyntax.h"
#include "control/ThermSetup.h"

#include <cmath>

#include "can/KviComm.h"
#include "can/kviUtils.h"
#include "control/Calvaro.h"
#include "control/DiagFile.h"
#include "control/KviRecord.h"
#include "core/KviFamily.h"
#include "core/KviNumbers.h"
#include "core/KviStatus.h"
#include "core/KviText.h"
#include "platform/Platform.h"

namespace {

// A run started by one installation ends, without touching windows or the controller, when
// an Uninstall (or a new Install) arrives inside one of its waits.
class TRunGuard {
  public:
    explicit TRunGuard(const TKviProgress& progress)
        : progress_(progress), generation_(progress.InstallGeneration) {}
    bool Abandoned() const {
        return progress_.shutting_down || progress_.InstallGeneration != generation_;
    }

  private:
    const TKviProgress& progress_;
    uint32_t generation_;
};

bool ValidReading(int32_t rc, float v) {
    return rc == 0 && !std::isnan(v) && v > 0.0f;
}

void LogFailure(TDiagFile& diag, const std::wstring& label, int32_t n, float v, int32_t rc) {
    std::wstring head = label + std::to_wstring(n) + L")";
    if (std::isnan(v))
        diag.LogDiagData(head + L" returned NaN");
    else if (v > 0.0f)
        diag.LogDiagData(head + L" failed with CAN error code " + std::to_wstring(rc));
    else
        diag.LogDiagData(head + L" invalid, returned \"" +
                         FormatGeneral(v, plat::DecimalSeparator()) + L"\"");
}

// Takes the probe thermometer out of use. While an earlier handover is in effect the probe
// controls, so control goes back to the block thermometer first; the probe thermometer is
// switched off only once nothing regulates on it. The switch back waits; a run whose option
// went away meanwhile sends nothing more.
void DropProbe(TCanComm& link, TKVICalData& cal, bool probeControls,
               const TRunGuard* run = nullptr) {
    if (probeControls && CalvaroDisableUserPID(link, cal) != 0) return;
    if (run && run->Abandoned()) return;
    CalvaroDisableTherm(link);
}

}  // namespace

void TProbeHandover::SetRedirection(bool on) {
    if (view_.View) view_.View->SetUserWantsRedirection(on);
}

bool TProbeHandover::Redirected() const {
    return view_.View && view_.View->UserWantsRedirection();
}

int32_t TProbeHandover::SetupTherm(TCanComm& link, std::wstring& sErr) {
    sErr.clear();
    TRunGuard run(progress_);
    std::vector<std::wstring> list;
    HaveThermometer = false;
    if (!cal_.ThermTable.empty()) {
        list = SplitCommaText(cal_.ThermTable);
        if (list.size() >= CAL_MIN_ITEMS) HaveThermometer = true;
    }
    if (!KviFamily(link.Family).HandsOver) return 0;

    if (!HaveThermometer) {
        AppendStatus(L"No thermometer table was detected for the Kelvane Insert.");
        SetRedirection(false);
        return 1;
    }

    // A Reconfigure after a successful setup starts with the probe in control.
    const bool probeControlled = Redirected();
    sErr = L"CalvaroSetupTherm";
    if (CalvaroSetupTherm(link, list, cal_.Serial) != 0) {
        AppendStatus(L"ERROR! Invalid KVI thermometer reading.");
        DropProbe(link, cal_, probeControlled, &run);
        SetRedirection(false);
        return 1;
    }

    AppendStatus(L"Validating thermometer accuracy, please wait...");
    sErr = L"ValidateThermSetup";
    if (ValidateThermSetup(link, sErr) != 0) {
        if (run.Abandoned()) return 1;  // the option went away inside the run
        AppendStatus(L"ERROR! Too much difference between KVI temperature and System temperature.");
        AppendStatus(L"  KVI temperature-tables may be incorrect.");
        AppendStatus(L"  Using System Thermometers.");
        DropProbe(link, cal_, Redirected(), &run);
        SetRedirection(false);
        return 1;
    }
    if (run.Abandoned()) return 1;

    // A handover the controller refused is no handover: say so rather than report control.
    const int32_t handed = CalvaroEnableUserPID(link, cal_);
    if (run.Abandoned()) return 1;
    if (handed != 0) {
        AppendStatus(L"ERROR! Unable to hand temperature control to the KVI thermometer.");
        DropProbe(link, cal_, true, &run);
        SetRedirection(false);
        return 1;
    }
    SetRedirection(true);
    return 0;
}

int32_t TProbeHandover::ValidateThermSetup(TCanComm& link, std::wstring&) {
    TRunGuard run(progress_);
    int32_t result = 1;
    float kvi_sum = 0, block_sum = 0, kvi_avg = 0, block_avg = 0;
    int32_t num_good_reads = 0;

    bool log_data = diag_.InitDiagDatafile(settings_.sKviDir);
    if (log_data) diag_.LogDiagData(L"Calvaro CAN-node = " + std::to_wstring(link.CanNode));

    // Ends the run early when the option went away during a wait: no window, no transfer.
    auto abandon = [&]() {
        if (log_data) diag_.CloseDiagData();
        return 1;
    };

    if (view_.View) view_.View->ShowValidation(300 / (READINGS_TO_AVG + 5));

    for (int i = 0; i < 5; ++i) {
        Sleeper(1000);
        if (run.Abandoned()) return abandon();
        if (view_.View) view_.View->StepValidation();
    }

    for (int32_t n = 0; n < READINGS_TO_AVG; ++n) {
        Sleeper(1000);
        if (run.Abandoned()) return abandon();
        float fBlockTemp = 0, fUserTemp = 0;
        int32_t rcUser = RECORD_NOT_READ;
        int32_t rcBlock = CalvaroReadTherm(link, BLOCK_THERM, fBlockTemp);
        if (ValidReading(rcBlock, fBlockTemp)) {
            if (log_data)
                diag_.LogDiagData(L"BLOCK THERM reading (" + std::to_wstring(n) + L")", fBlockTemp);
            rcUser = CalvaroReadTherm(link, USER_THERM, fUserTemp);
            if (ValidReading(rcUser, fUserTemp)) {
                if (log_data)
                    diag_.LogDiagData(L"USER  THERM reading (" + std::to_wstring(n) + L")",
                                      fUserTemp);
                // Only complete pairs count, so both averages cover the same steps.
                block_sum = block_sum + fBlockTemp;
                kvi_sum = kvi_sum + fUserTemp;
                ++num_good_reads;
            } else if (log_data) {
                LogFailure(diag_, L"USER  THERM reading (", n, fUserTemp, rcUser);
            }
        } else if (log_data) {
            LogFailure(diag_, L"BLOCK THERM reading (", n, fBlockTemp, rcBlock);
        }
        record_.ValidationStep(n, rcBlock, fBlockTemp, rcUser, fUserTemp);
        if (view_.View) view_.View->ValidationReading(rcBlock, fBlockTemp, rcUser, fUserTemp);
        if (view_.View) view_.View->StepValidation();
    }

    if (view_.View) view_.View->HideValidation();

    if (!std::isnan(kvi_sum) && !std::isnan(block_sum) && num_good_reads != 0) {
        kvi_avg = kvi_sum / static_cast<float>(num_good_reads);
        block_avg = block_sum / static_cast<float>(num_good_reads);
        float delta = std::fabs(kvi_avg - block_avg);
        if (log_data) {
            diag_.LogDiagData(L"USER  THERM AVG reading", kvi_avg);
            diag_.LogDiagData(L"BLOCK THERM AVG reading", block_avg);
            diag_.LogDiagData(L"USER / BLOCK THERM DELTA", delta);
        }
        // A NaN delta (infinite readings on both sides) is no agreement.
        if (delta <= settings_.ValidationTolerance) result = 0;
    }
    record_.ValidationEnd(result == 0, num_good_reads, kvi_avg, block_avg);
    metrics_.Validation(result == 0);
    if (log_data) diag_.CloseDiagData();
    return result;
}

int32_t TProbeHandover::DisableTherm(TCanComm& link, std::wstring&) {
    if (KviFamily(link.Family).HandsOver) {
        DropProbe(link, cal_, true);
        SetRedirection(false);
    }
    return 0;
}
