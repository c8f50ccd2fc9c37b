// SetupTherm, ValidateThermSetup and DisableTherm of TCanComm.
#include "control/ThermSetup.h"

#include <cmath>

#include "can/KviComm.h"
#include "can/kviUtils.h"
#include "config/KviIniFile.h"
#include "control/Calvaro.h"
#include "control/DiagFile.h"
#include "control/KviRecord.h"
#include "core/KviGlobals.h"
#include "core/KviNumbers.h"
#include "core/KviStatus.h"
#include "platform/Platform.h"
#include "ui/KVIform.h"

bool HaveThermometer = false;

namespace {

bool IsBlankOrControl(wchar_t c) {
    return c >= 1 && c <= L' ';
}

// A run started by one installation ends, without touching windows or the controller, when
// an Uninstall (or a new Install) arrives inside one of its waits.
class TRunGuard {
  public:
    TRunGuard() : generation_(InstallGeneration) {}
    bool Abandoned() const { return shutting_down || InstallGeneration != generation_ || !frmKVI; }

  private:
    uint32_t generation_;
};

bool ValidReading(int32_t rc, float v) {
    return rc == 0 && !std::isnan(v) && v > 0.0f;
}

void LogFailure(const std::wstring& label, int32_t n, float v, int32_t rc) {
    std::wstring head = label + std::to_wstring(n) + L")";
    if (std::isnan(v))
        LogDiagData(head + L" returned NaN");
    else if (v > 0.0f)
        LogDiagData(head + L" failed with CAN error code " + std::to_wstring(rc));
    else
        LogDiagData(head + L" invalid, returned \"" + FormatGeneral(v) + L"\"");
}

void SetRedirection(bool on) {
    if (frmKVI) frmKVI->m_bUserWantsRedirection = on;
}

bool Redirected() {
    return frmKVI && frmKVI->m_bUserWantsRedirection;
}

// Takes the probe thermometer out of use. While an earlier handover is in effect the probe
// controls, so control goes back to the block thermometer first; the probe thermometer is
// switched off only once nothing regulates on it. The switch back waits; a run whose option
// went away meanwhile sends nothing more.
void DropProbe(bool probeControls, const TRunGuard* run = nullptr) {
    if (probeControls && CalvaroDisableUserPID() != 0) return;
    if (run && run->Abandoned()) return;
    CalvaroDisableTherm();
}

}  // namespace

std::vector<std::wstring> SplitCommaText(const std::wstring& text) {
    std::vector<std::wstring> items;
    size_t p = 0;
    const size_t end = text.size();
    while (p < end && IsBlankOrControl(text[p]))
        ++p;
    while (p < end) {
        std::wstring item;
        if (text[p] == L'"') {
            ++p;
            while (p < end) {
                if (text[p] == L'"') {
                    if (p + 1 < end && text[p + 1] == L'"') {
                        item += L'"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            size_t start = p;
            while (p < end && text[p] != L',' && !(text[p] <= L' '))
                ++p;
            item.assign(text, start, p - start);
        }
        items.push_back(item);
        while (p < end && IsBlankOrControl(text[p]))
            ++p;
        if (p < end && text[p] == L',') {
            if (p + 1 == end) items.emplace_back();
            do {
                ++p;
            } while (p < end && IsBlankOrControl(text[p]));
        } else if (p < end && text[p] == 0) {
            ++p;  // a NUL character ends nothing and starts nothing
        }
    }
    return items;
}

std::wstring FormatGeneral(double value) {
    // "1E+20" as "1E20", "1E-05" as "1E-5".
    std::string s = GeneralText(value, 15);
    size_t e = s.find('E');
    if (e != std::string::npos) {
        std::string mant = s.substr(0, e), exp = s.substr(e + 1);
        bool neg = !exp.empty() && exp[0] == '-';
        if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) exp.erase(0, 1);
        while (exp.size() > 1 && exp[0] == '0')
            exp.erase(0, 1);
        s = mant + "E" + (neg ? "-" : "") + exp;
    }
    std::wstring out;
    for (char c : s)
        out += c == '.' ? plat::DecimalSeparator() : static_cast<wchar_t>(c);
    return out;
}

int32_t TCanComm::SetupTherm(std::wstring& sErr) {
    sErr.clear();
    TRunGuard run;
    std::vector<std::wstring> list;
    HaveThermometer = false;
    if (!KVICalData.ThermTable.empty()) {
        list = SplitCommaText(KVICalData.ThermTable);
        if (list.size() > 6) HaveThermometer = true;
    }
    if (ParentProcess != CALVARO_EXE) return 0;

    if (!HaveThermometer) {
        AppendStatus(L"No thermometer table was detected for the Kelvane Insert.");
        SetRedirection(false);
        return 1;
    }

    // A Reconfigure after a successful setup starts with the probe in control.
    const bool probeControlled = Redirected();
    sErr = L"CalvaroSetupTherm";
    if (CalvaroSetupTherm(list) != 0) {
        AppendStatus(L"ERROR! Invalid KVI thermometer reading.");
        DropProbe(probeControlled, &run);
        SetRedirection(false);
        return 1;
    }

    AppendStatus(L"Validating thermometer accuracy, please wait...");
    sErr = L"ValidateThermSetup";
    if (ValidateThermSetup(sErr) != 0) {
        if (run.Abandoned()) return 1;  // the option went away inside the run
        AppendStatus(L"ERROR! Too much difference between KVI temperature and System temperature.");
        AppendStatus(L"  KVI temperature-tables may be incorrect.");
        AppendStatus(L"  Using System Thermometers.");
        DropProbe(Redirected(), &run);
        SetRedirection(false);
        return 1;
    }
    if (run.Abandoned()) return 1;

    // A handover the controller refused is no handover: say so rather than report control.
    const int32_t handed = CalvaroEnableUserPID();
    if (run.Abandoned()) return 1;
    if (handed != 0) {
        AppendStatus(L"ERROR! Unable to hand temperature control to the KVI thermometer.");
        DropProbe(true, &run);
        SetRedirection(false);
        return 1;
    }
    SetRedirection(true);
    return 0;
}

int32_t TCanComm::ValidateThermSetup(std::wstring&) {
    TRunGuard run;
    int32_t result = 1;
    float kvi_sum = 0, block_sum = 0, kvi_avg = 0, block_avg = 0;
    int32_t num_good_reads = 0;

    bool log_data = InitDiagDatafile();
    if (log_data) LogDiagData(L"Calvaro CAN-node = " + std::to_wstring(CanNode));

    // Ends the run early when the option went away during a wait: no window, no transfer.
    auto abandon = [&]() {
        if (log_data) CloseDiagData();
        return 1;
    };

    auto& pb = *frmKVI->pbProgress;
    pb.SetVisible(true);
    pb.SetStep(300 / (READINGS_TO_AVG + 5));
    frmKVI->lblThermValidate->SetVisible(true);
    frmKVI->Repaint();

    for (int i = 0; i < 5; ++i) {
        Sleeper(1000);
        if (run.Abandoned()) return abandon();
        frmKVI->pbProgress->StepIt();
        frmKVI->pbProgress->Repaint();
    }

    for (int32_t n = 0; n < READINGS_TO_AVG; ++n) {
        Sleeper(1000);
        if (run.Abandoned()) return abandon();
        float fBlockTemp = 0, fUserTemp = 0;
        int32_t rcUser = RECORD_NOT_READ;
        int32_t rcBlock = CalvaroReadTherm(BLOCK_THERM, fBlockTemp);
        if (ValidReading(rcBlock, fBlockTemp)) {
            if (log_data)
                LogDiagData(L"BLOCK THERM reading (" + std::to_wstring(n) + L")", fBlockTemp);
            rcUser = CalvaroReadTherm(USER_THERM, fUserTemp);
            if (ValidReading(rcUser, fUserTemp)) {
                if (log_data)
                    LogDiagData(L"USER  THERM reading (" + std::to_wstring(n) + L")", fUserTemp);
                // Only complete pairs count, so both averages cover the same steps.
                block_sum = block_sum + fBlockTemp;
                kvi_sum = kvi_sum + fUserTemp;
                ++num_good_reads;
            } else if (log_data) {
                LogFailure(L"USER  THERM reading (", n, fUserTemp, rcUser);
            }
        } else if (log_data) {
            LogFailure(L"BLOCK THERM reading (", n, fBlockTemp, rcBlock);
        }
        RecordValidationStep(n, rcBlock, fBlockTemp, rcUser, fUserTemp);
        frmKVI->pbProgress->StepIt();
        frmKVI->pbProgress->Repaint();
    }

    frmKVI->pbProgress->SetPosition(0);
    frmKVI->pbProgress->SetVisible(false);
    frmKVI->lblThermValidate->SetVisible(false);
    frmKVI->Repaint();

    if (!std::isnan(kvi_sum) && !std::isnan(block_sum) && num_good_reads != 0) {
        kvi_avg = kvi_sum / static_cast<float>(num_good_reads);
        block_avg = block_sum / static_cast<float>(num_good_reads);
        float delta = std::fabs(kvi_avg - block_avg);
        if (log_data) {
            LogDiagData(L"USER  THERM AVG reading", kvi_avg);
            LogDiagData(L"BLOCK THERM AVG reading", block_avg);
            LogDiagData(L"USER / BLOCK THERM DELTA", delta);
        }
        // A NaN delta (infinite readings on both sides) is no agreement.
        if (delta <= MAX_THERM_DELTA) result = 0;
    }
    RecordValidationEnd(result == 0, num_good_reads, kvi_avg, block_avg);
    if (log_data) CloseDiagData();
    return result;
}

int32_t TCanComm::DisableTherm(std::wstring&) {
    if (ParentProcess == CALVARO_EXE) {
        DropProbe(true);
        SetRedirection(false);
    }
    return 0;
}
