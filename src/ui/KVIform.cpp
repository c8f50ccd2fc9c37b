#include "ui/KVIform.h"

#include <cmath>

#include "control/Calvaro.h"
#include "control/KviRecord.h"
#include "core/KviHostLog.h"
#include "core/KviNumbers.h"
#include "core/KviStatus.h"
#include "core/KviText.h"
#include "platform/Platform.h"
#include "ui/KviTrendStrip.h"

namespace {

const wchar_t* const kPlaceholder = L"serial number";
constexpr int kVkReturn = 13;
// Good readings in a row that hand control back to the probe; the way to the block
// thermometer takes FallbackCount failed ones.
constexpr int32_t kReturnTicks = 5;

// "%3.1f" with the user's decimal separator.
std::wstring FormatTemperature(float value) {
    std::string digits = FixedText(static_cast<double>(value), 1);
    std::wstring text(digits.size() < 3 ? 3 - digits.size() : 0, L' ');
    return text + WithDecimalSeparator(digits, plat::DecimalSeparator());
}

TTrendRead ReadOf(int32_t rc, float value) {
    if (rc == RECORD_NOT_READ) return TTrendRead::NotRead;
    return rc == 0 && !std::isnan(value) && value > 0.0f ? TTrendRead::Ok : TTrendRead::Failed;
}

}  // namespace

TKviFormCalls DefaultKviFormCalls() {
    TKviFormCalls c;
    c.LoadCfgFile = [](const std::wstring&, const std::wstring&) { return 1; };
    c.SetupTherm = [](std::wstring&) { return 1; };
    c.ReadTherm = [](int32_t, float&) { return 1; };
    c.EnableUserPID = [] { return 1; };
    c.DisableUserPID = [] { return 1; };
    c.Now = [] { return TTrendTime{plat::TickCount(), plat::LocalTimeNow()}; };
    return c;
}

// The window's original 445 x 317, and the trend strip below.
TfrmKVI::TfrmKVI(TKviFormParts parts)
    : TForm(L"Corvane Kelvane Insert Option", 445, 317 + TREND_STRIP_HEIGHT),
      Parts(parts),
      m_oTrend(Calls.Now()) {
    using namespace plat;
    Name = L"frmKVI";
    SetMinimizeBox(true);
    CenterOnDesktop();

    szStatus = std::make_unique<TMemo>(this, 0, 0, 445, 235);
    Panel1 = std::make_unique<TPanel>(this, 0, 235, 445, 41);
    Label1 = std::make_unique<TLabel>(Panel1.get(), 16, 16, L"KVI Serial No.");
    szSerial = std::make_unique<TEdit>(Panel1.get(), 96, 12, 121, 21);
    szSerial->Name = L"szSerial";
    szSerial->SetText(kPlaceholder);
    szSerial->SetTextColor(TTextColor::GrayText);
    Label2 = std::make_unique<TLabel>(Panel1.get(), 232, 16, L"Temp:");
    editTemp = std::make_unique<TEdit>(Panel1.get(), 268, 12, 69, 21);
    editTemp->SetReadOnly(true);
    editTemp->SetText(L"...");
    Panel2 = std::make_unique<TPanel>(this, 0, 276, 445, 41);
    btnContinue = std::make_unique<TButton>(Panel2.get(), 16, 8, 75, 25, L"Continue");
    btnContinue->Name = L"btnContinue";
    btnContinue->SetTag(CONFIG);
    lblThermValidate =
        std::make_unique<TLabel>(Panel2.get(), 119, 13, L"Thermometer Validation Progress");
    lblThermValidate->SetMaxWidth(279 - 119 - 4);  // clear of the progress bar
    lblThermValidate->SetVisible(false);
    pbProgress = std::make_unique<TProgressBar>(Panel2.get(), 279, 12, 156, 17);
    pbProgress->SetRange(0, 300);
    pbProgress->SetStep(30);
    pbProgress->SetVisible(false);
    chartTrend = std::make_unique<TChart>(this, 0, 317, 445, TREND_STRIP_HEIGHT);
    ShowTrend();

    szSerial->OnClick = [this] { szSerialClick(); };
    szSerial->OnKeyDown = [this](int key) { szSerialKeyDown(key); };
    szSerial->OnError = [this] { RecoverPress(); };
    btnContinue->OnClick = [this] { btnContinueClick(); };
    btnContinue->OnError = [this] { RecoverPress(); };
    OnActivate = [this] { FormActivate(); };
    OnClose = [this](TCloseAction& action) { FormClose(action); };

    Timer = std::make_unique<TTimer>(this, 1000);
    Timer->Name = L"Timer";
    Timer->OnTimer = [this] { OnTimer(); };
    Timer->OnError = [this] { Timer->SetEnabled(true); };
    Timer->SetEnabled(true);

    Parts.ViewSlot.View = this;
}

TStatusSink TfrmKVI::StatusSink() {
    return [this](const std::wstring& line) { szStatus->AppendLine(line); };
}

TfrmKVI::~TfrmKVI() {
    if (Parts.ViewSlot.View == this) Parts.ViewSlot.View = nullptr;
}

void TfrmKVI::ShowValidation(int32_t step) {
    pbProgress->SetVisible(true);
    pbProgress->SetStep(step);
    lblThermValidate->SetVisible(true);
    Repaint();
}

void TfrmKVI::StepValidation() {
    pbProgress->StepIt();
    pbProgress->Repaint();
}

void TfrmKVI::HideValidation() {
    pbProgress->SetPosition(0);
    pbProgress->SetVisible(false);
    lblThermValidate->SetVisible(false);
    Repaint();
}

void TfrmKVI::ValidationReading(int32_t rcBlock, float block, int32_t rcProbe, float probe) {
    m_oTrend.ValidationReading(Calls.Now(), ReadOf(rcBlock, block), block, ReadOf(rcProbe, probe),
                               probe);
    ShowTrend();
}

// Repaints the strip only when its picture changed.
void TfrmKVI::ShowTrend() {
    chartTrend->SetPicture(
        TrendPicture(m_oTrend.View(), chartTrend->Width(), chartTrend->Height()));
}

void TfrmKVI::szSerialClick() {
    szSerial->SetTextColor(plat::TTextColor::WindowText);
    if (szSerial->Text() == kPlaceholder) szSerial->SetText(L"");
}

// Enter loads and sets up whatever the box holds, in any state, without the placeholder test
// of the button.
void TfrmKVI::szSerialKeyDown(int key) {
    if (key != kVkReturn || szSerial->Text().empty()) return;
    Parts.Progress.KviState = INITIALIZED;
    btnContinue->SetTag(CONFIG);
    btnContinueClick();
}

// Text typed but not confirmed is replaced on every activation.
void TfrmKVI::FormActivate() {
    if (Parts.Settings.KviConfig.empty()) {
        szSerial->SetText(kPlaceholder);
        szSerial->SetTextColor(plat::TTextColor::GrayText);
    } else {
        szSerial->SetText(Parts.Settings.KviConfig);
        szSerial->SetTextColor(plat::TTextColor::WindowText);
    }
}

void TfrmKVI::FormClose(plat::TCloseAction& action) {
    action = Parts.Progress.shutting_down ? plat::TCloseAction::Free : plat::TCloseAction::Minimize;
}

void TfrmKVI::btnContinueClick() {
    std::wstring s = szSerial->Text();
    const bool reconfigure = btnContinue->Tag() == RECONFIG;
    szSerial->SetEnabled(false);
    btnContinue->SetEnabled(false);

    if (btnContinue->Tag() == RECONFIG) Parts.Progress.KviState = UNINITIALIZED;

    if (Parts.Progress.KviState == UNINITIALIZED) {
        if (s.empty() || s == kPlaceholder) {
            szSerial->SetEnabled(true);
            AppendStatus(L"Please enter a serial number for the KVI.");
            szSerial->SetText(kPlaceholder);
            szSerial->SetTextColor(plat::TTextColor::GrayText);
            szSerial->SetFocus();
        } else {
            Parts.Progress.KviState = INITIALIZED;
        }
    }

    if (Parts.Progress.KviState == INITIALIZED) {
        Parts.Settings.KviConfig = s;
        m_ePress = TPress::Loading;
        if (Calls.LoadCfgFile(Parts.Settings.sKviDir, s) != 0) {
            AppendStatus(L"Unable to load KVI configuration file.");
            Parts.Progress.KviState = UNINITIALIZED;
        } else {
            AppendStatus(L"KVI configuration file sucessfully loaded.");
            AppendStatus(
                L"Downloading thermometer calibration and activating temperature control.");
            m_ePress = TPress::SettingUp;
            std::wstring sErr;
            int32_t result = Calls.SetupTherm(sErr);
            Parts.Record.Setup(reconfigure, result == 0, m_bUserWantsRedirection,
                               Parts.Settings.KviConfig);
            Parts.Metrics.Setup(m_bUserWantsRedirection);
            m_oTrend.Setup(Calls.Now(), result == 0 && m_bUserWantsRedirection);
            ShowTrend();
            Parts.Progress.KviState = CONFIGURED;
            if (result == 0) {
                AppendStatus(L"Temperature control active.");
            } else {
                AppendStatus(L"Failed to start temperature control.");
                Parts.Progress.KviState = INITIALIZED;
            }
        }
    }
    EndPress();
}

// Steps 5 and 6 of a press: the button's mode from the state, and the controls back on.
void TfrmKVI::EndPress() {
    m_ePress = TPress::Idle;
    if (Parts.Progress.KviState == CONFIGURED) {
        btnContinue->SetText(L"Reconfigure");
        btnContinue->SetTag(RECONFIG);
    } else {
        btnContinue->SetText(L"Continue");
        btnContinue->SetTag(CONFIG);
    }
    szSerial->SetEnabled(true);
    btnContinue->SetEnabled(true);
}

// A press that failed with an exception ends as the step that failed would have ended: a
// load as a failed load, a setup as a failed setup.
void TfrmKVI::RecoverPress() {
    if (m_ePress == TPress::Loading) Parts.Progress.KviState = UNINITIALIZED;
    if (m_ePress == TPress::SettingUp) Parts.Progress.KviState = INITIALIZED;
    EndPress();
}

void TfrmKVI::OnTimer() {
    if (!m_bUserWantsRedirection) {
        editTemp->SetText(L"...");
        m_oTrend.Tick(Calls.Now());
        ShowTrend();
        Parts.Metrics.Update(false, Parts.Record.HeldLines());
        return;
    }
    // Reading and switching wait with the message loop running: no tick may re-enter.
    Timer->SetEnabled(false);

    int32_t iError = Calls.ReadTherm(USER_THERM, m_fTemperature);
    const TTrendTime readAt = Calls.Now();
    bool bOpen = iError != 0 || std::isnan(m_fTemperature) || m_fTemperature <= 0.0f;
    editTemp->SetText(bOpen ? std::wstring(L"...") : FormatTemperature(m_fTemperature));
    m_oTrend.Reading(readAt, !bOpen, m_fTemperature);

    if (bOpen != m_bThermometerOpen) {
        ++m_iThermometerCount;
    } else {
        m_iThermometerCount = 0;
        // No switch is wanted any more: the next one that fails is news again.
        m_bSwitchFailing = false;
    }

    // While the count runs, bOpen is the verdict that disagrees: failed readings count toward
    // the fall-back, good ones toward the return.
    const bool switchDue =
        m_iThermometerCount >= (bOpen ? Parts.Settings.FallbackCount : kReturnTicks);
    if (switchDue) {
        // A switch that keeps failing is retried after as many ticks again without a word: the
        // operator has been told once, and hears again when a retry gets through.
        const bool retry = m_bSwitchFailing;
        Parts.Record.SwitchStart(readAt.local, iError, m_fTemperature,
                                 bOpen ? TRecordEvent::FallBack : TRecordEvent::Return);
        int32_t switched = bOpen ? Calls.DisableUserPID() : Calls.EnableUserPID();
        // Counted before the host is called: a failing log call must not make every following
        // tick switch again. A switch the controller refused is not recorded, so as many readings
        // again that still disagree try it again.
        m_iThermometerCount = 0;
        if (switched == 0) {
            m_bThermometerOpen = bOpen;
            if (bOpen)
                m_oTrend.FallBack(Calls.Now());
            else
                m_oTrend.Return(Calls.Now());
        }
        m_bSwitchFailing = switched != 0;
        if (!retry) {
            const std::wstring line =
                bOpen ? L"User-thermometer error, swtiching control to block-thermometer."
                      : L"User-thermometer OK, swtiching control back to user-thermometer.";
            AppendStatus(line);
            if (switched != 0) AppendStatus(L"ERROR! Switching the control thermometer failed.");
            LogToHost(INFO_MESSAGE, L"OnTimer()", L"KVI Option: " + line);
        } else if (switched == 0) {
            AppendStatus(L"Switching the control thermometer succeeded on retry.");
        }
    }
    // A switch that took leaves the verdict at the reading's.
    const TRecordEvent event = !switchDue                    ? TRecordEvent::None
                               : m_bThermometerOpen != bOpen ? TRecordEvent::SwitchFailed
                               : bOpen                       ? TRecordEvent::FallBack
                                                             : TRecordEvent::Return;
    Parts.Record.Tick(readAt.local, iError, m_fTemperature, event);
    Parts.Metrics.Reading(iError, m_fTemperature, event);
    // The switch waited with the message loop running; an Uninstall may have come meanwhile.
    if (Parts.Progress.shutting_down || Destroyed()) return;
    ShowTrend();
    Timer->SetEnabled(true);
    // Last, with the next tick already due: the file waits for the monitoring, never the other
    // way round.
    Parts.Metrics.Update(true, Parts.Record.HeldLines());
}
