#pragma once
// The probe control window: the status memo, the serial number, Continue/Reconfigure, the
// probe temperature, and the one-second timer that watches the probe thermometer once it
// controls and hands control to the block thermometer and back.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "control/KviMetrics.h"
#include "control/KviRecord.h"
#include "control/ThermSetup.h"
#include "core/KviSettings.h"
#include "core/KviStatus.h"
#include "platform/Widgets.h"
#include "ui/KviTrend.h"

// The mode of btnContinue, held in its tag.
enum CFG_TAGS_TYPE : int32_t { CONFIG = 0, RECONFIG = 1 };

// What the window calls out to: the option connects the probe's loader, link and controller
// routines; tests replace entries.
struct TKviFormCalls {
    std::function<int32_t(const std::wstring& dir, const std::wstring& serial)> LoadCfgFile;
    std::function<int32_t(std::wstring& sErr)> SetupTherm;
    std::function<int32_t(int32_t therm, float& value)> ReadTherm;
    std::function<int32_t()> EnableUserPID;
    std::function<int32_t()> DisableUserPID;
    // When a reading or switch happened, for the trend strip: the tick counter and local time.
    std::function<TTrendTime()> Now;
};
// Nothing connected: every load, setup, reading and switch fails (1); the clock is the
// platform's.
TKviFormCalls DefaultKviFormCalls();

// What the window works on, from the option: the settings and the progress of the set-up, the
// record and the metrics file, and the slot where the probe's handover finds the window.
struct TKviFormParts {
    TKviSettings& Settings;
    TKviProgress& Progress;
    TKviRecord& Record;
    TKviMetrics& Metrics;
    TThermViewSlot& ViewSlot;
};

class TfrmKVI : public plat::TForm, public TThermView {
  public:
    // The window is the handover's view while it exists.
    explicit TfrmKVI(TKviFormParts parts);
    ~TfrmKVI() override;

    // What appends a status line to this window's memo. Whoever owns the window connects it
    // as core's status sink (SetStatusSink with the window as owner) and drops it before the
    // window goes.
    TStatusSink StatusSink();

    // Panels before their controls: members go in reverse order.
    std::unique_ptr<plat::TMemo> szStatus;
    std::unique_ptr<plat::TPanel> Panel1;
    std::unique_ptr<plat::TLabel> Label1;
    std::unique_ptr<plat::TEdit> szSerial;
    std::unique_ptr<plat::TLabel> Label2;
    std::unique_ptr<plat::TEdit> editTemp;
    std::unique_ptr<plat::TPanel> Panel2;
    std::unique_ptr<plat::TButton> btnContinue;
    std::unique_ptr<plat::TLabel> lblThermValidate;
    std::unique_ptr<plat::TProgressBar> pbProgress;
    // The last half hour, below the panels.
    std::unique_ptr<plat::TChart> chartTrend;
    std::unique_ptr<plat::TTimer> Timer;

    // The probe thermometer is in charge and is to be watched.
    bool m_bUserWantsRedirection = false;

    TKviFormParts Parts;
    TKviFormCalls Calls = DefaultKviFormCalls();

    const TTrendModel& Trend() const { return m_oTrend; }

    void szSerialClick();
    void szSerialKeyDown(int key);
    void FormActivate();
    void FormClose(plat::TCloseAction& action);
    void btnContinueClick();
    void OnTimer();

    // The handover's view: the validation progress and the redirection flag.
    void ShowValidation(int32_t step) override;
    void StepValidation() override;
    void HideValidation() override;
    void ValidationReading(int32_t rcBlock, float block, int32_t rcProbe, float probe) override;
    bool UserWantsRedirection() const override { return m_bUserWantsRedirection; }
    void SetUserWantsRedirection(bool on) override { m_bUserWantsRedirection = on; }

  private:
    // Where a press of btnContinue is, so a failure inside it can end it as the matching
    // failed step would.
    enum class TPress { Idle, Loading, SettingUp };

    void EndPress();
    void RecoverPress();
    void ShowTrend();

    float m_fTemperature = 0.0f;
    int32_t m_iThermometerCount = 0;
    bool m_bThermometerOpen = false;
    bool m_bSwitchFailing = false;  // the last switch failed; retries go unreported
    TPress m_ePress = TPress::Idle;
    TTrendModel m_oTrend;
};
