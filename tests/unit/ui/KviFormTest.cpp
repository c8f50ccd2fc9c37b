// The probe control window on the headless backend: the Continue state machine, the serial
// box, the monitoring timer's five-tick rule, and failures inside its handlers.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>

#include "core/KviErrors.h"
#include "control/Calvaro.h"
#include "core/KviSettings.h"
#include "core/KviStatus.h"
#include "core/KviHostLog.h"
#include "platform/headless/HeadlessControl.h"
#include "support/FakeHost.h"
#include "support/FormParts.h"
#include "ui/KVIform.h"
#include "ui/KviTrendStrip.h"

namespace {

using plat::TTextColor;

constexpr int kEnter = 13;

// The fakes installed on form->Calls capture the fixture and read its fields when they are called,
// not when Fresh runs. A test can therefore set loadResult or loadThrows after the form is built
// and still steer the next press.
class KviFormTest : public ::testing::Test {
  protected:
    void SetUp() override { Fresh(); }
    // A new window over clean parts; also between the rows of a table.
    void Fresh() {
        // The sink belongs to the old form, so it is disconnected before that form is destroyed.
        // In the other order a status line written during destruction could reach a form that is
        // half gone.
        SetStatusSink(nullptr);
        form.reset();
        plat::headless::Reset();
        // parts_ lives as long as the fixture and is not rebuilt here, so what a test may have
        // changed in it is put back by hand. A test that changes another setting between rows
        // needs that setting restored here too.
        parts_.Progress.KviState = UNINITIALIZED;
        parts_.Settings.KviConfig.clear();
        parts_.Progress.shutting_down = false;
        parts_.Settings.sKviDir = L"C:/CvCalvaro/KVI/";
        parts_.Settings.FallbackCount = FALLBACK_COUNT_DEFAULT;
        loads = setups = 0;
        loadResult = setupResult = 0;
        loadThrows = setupThrows = disabledDuringSetup = false;
        loadDir.clear();
        loadedConfig.clear();
        form = std::make_unique<TfrmKVI>(parts_.Parts());
        // Connected as the option connects it.
        SetStatusSink(form->StatusSink(), form.get());
        // The call is counted before the throw, so loads tells how many loads were attempted, not
        // how many succeeded. SetupTherm below counts in the same way.
        form->Calls.LoadCfgFile = [this](const std::wstring& dir, const std::wstring& serial) {
            ++loads;
            loadDir = dir;
            loadedConfig = serial;
            if (loadThrows) throw TFileError("Cannot open file \"C:/CvCalvaro/KVI/7.cfg\"");
            return loadResult;
        };
        form->Calls.SetupTherm = [this](std::wstring&) {
            ++setups;
            // The press holds both controls off while setup waits with the message loop on.
            disabledDuringSetup = !form->szSerial->Enabled() && !form->btnContinue->Enabled();
            if (setupThrows) throw TInOutError("Cannot write to file");
            return setupResult;
        };
    }
    // The sink goes before the form, as in Fresh. KviTimerTest connects a host log in its SetUp
    // and has no TearDown of its own, so the log is disconnected here for both fixtures.
    void TearDown() override {
        SetStatusSink(nullptr);
        form.reset();
        SetHostLog(nullptr);
    }

    std::vector<std::wstring> Lines() const { return form->szStatus->Lines(); }

    // Declared before form, so it is also destroyed after it. The form works on these same
    // objects: tests change the state and settings here after construction and expect the next
    // press or tick to see the change.
    TFormParts parts_;
    std::unique_ptr<TfrmKVI> form;
    int loads = 0, setups = 0;
    int32_t loadResult = 0, setupResult = 0;
    bool loadThrows = false, setupThrows = false;
    bool disabledDuringSetup = false;
    std::wstring loadDir, loadedConfig;
};

// One press of Continue/Reconfigure for every row of the state machine.
TEST_F(KviFormTest, ContinueFollowsTheStateTable) {
    // The outcome decides what the two fakes return. AskSerial means that the press must stop
    // before either fake is called.
    enum class Outcome { AskSerial, LoadFails, SetupFails, SetupSucceeds };
    // The tag, the state before and the box text are the input, and the outcome steers the fakes.
    // The lines, the state after and the caption are what the press must leave behind.
    struct TRow {
        CFG_TAGS_TYPE tag;
        KVI_STATE_TYPE before;
        std::wstring box;
        Outcome outcome;
        std::vector<std::wstring> lines;
        KVI_STATE_TYPE after;
        std::wstring caption;
    };
    // These texts are compared whole with the memo, character for character, so a change of
    // wording in the form has to be made here as well.
    const std::wstring ask = L"Please enter a serial number for the KVI.";
    const std::wstring loaded = L"KVI configuration file sucessfully loaded.";
    const std::wstring down =
        L"Downloading thermometer calibration and activating temperature control.";
    const std::wstring noLoad = L"Unable to load KVI configuration file.";
    const std::wstring failed = L"Failed to start temperature control.";
    const std::wstring active = L"Temperature control active.";
    const std::vector<TRow> rows = {
        {CONFIG, UNINITIALIZED, L"", Outcome::AskSerial, {ask}, UNINITIALIZED, L"Continue"},
        {CONFIG,
         UNINITIALIZED,
         L"serial number",
         Outcome::AskSerial,
         {ask},
         UNINITIALIZED,
         L"Continue"},
        {CONFIG, UNINITIALIZED, L"1234", Outcome::LoadFails, {noLoad}, UNINITIALIZED, L"Continue"},
        {CONFIG,
         UNINITIALIZED,
         L"1234",
         Outcome::SetupFails,
         {loaded, down, failed},
         INITIALIZED,
         L"Continue"},
        {CONFIG,
         UNINITIALIZED,
         L"1234",
         Outcome::SetupSucceeds,
         {loaded, down, active},
         CONFIGURED,
         L"Reconfigure"},
        // INITIALIZED does not test the box: even an empty one is loaded.
        {CONFIG,
         INITIALIZED,
         L"",
         Outcome::SetupSucceeds,
         {loaded, down, active},
         CONFIGURED,
         L"Reconfigure"},
        {CONFIG,
         INITIALIZED,
         L"serial number",
         Outcome::LoadFails,
         {noLoad},
         UNINITIALIZED,
         L"Continue"},
        {CONFIG,
         INITIALIZED,
         L"77",
         Outcome::SetupFails,
         {loaded, down, failed},
         INITIALIZED,
         L"Continue"},
        {RECONFIG,
         CONFIGURED,
         L"serial number",
         Outcome::AskSerial,
         {ask},
         UNINITIALIZED,
         L"Continue"},
        {RECONFIG, CONFIGURED, L"", Outcome::AskSerial, {ask}, UNINITIALIZED, L"Continue"},
        {RECONFIG,
         CONFIGURED,
         L"99",
         Outcome::SetupSucceeds,
         {loaded, down, active},
         CONFIGURED,
         L"Reconfigure"},
        {RECONFIG,
         CONFIGURED,
         L"99",
         Outcome::SetupFails,
         {loaded, down, failed},
         INITIALIZED,
         L"Continue"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::Message()
                     << "tag " << r.tag << ", state " << r.before << ", box \"" << Utf8(r.box)
                     << "\", outcome " << static_cast<int>(r.outcome));
        // Every row starts with zeroed counters and an empty memo. Without this the expected
        // counts of 0 and 1 and the exact list of lines would hold for the first row at most.
        Fresh();
        // The state is planted directly instead of being reached through earlier presses. The
        // button's tag has to be set to match it below, since Fresh leaves the button as a new
        // window has it.
        parts_.Progress.KviState = r.before;
        // A marker that shows whether the press stored a serial. When the user is only asked for
        // one, "old" must survive; once loading is tried, the box text replaces it even if the
        // load fails, so the row with "1234" and LoadFails ends with "1234".
        parts_.Settings.KviConfig = L"old";
        form->btnContinue->SetTag(r.tag);
        form->szSerial->SetText(r.box);
        // Zero lets the press go on, and the nonzero results used here make the step fail. A
        // failed load must end the press there, which the setup count checks.
        loadResult = r.outcome == Outcome::LoadFails ? 1 : 0;
        setupResult = r.outcome == Outcome::SetupFails ? 7 : 0;

        form->btnContinue->PerformClick();

        bool ran = r.outcome != Outcome::AskSerial;
        EXPECT_EQ(Lines(), r.lines);
        EXPECT_EQ(parts_.Progress.KviState, r.after);
        EXPECT_EQ(form->btnContinue->Text(), r.caption);
        // Tag and caption move together with the state: RECONFIG goes with CONFIGURED, and both
        // other states go with CONFIG. The next press depends on this tag.
        EXPECT_EQ(form->btnContinue->Tag(), r.after == CONFIGURED ? RECONFIG : CONFIG);
        EXPECT_EQ(loads, ran ? 1 : 0);
        // The condition converts to 0 or 1, so this fails for a missing setup call and also for a
        // repeated one.
        EXPECT_EQ(setups, r.outcome == Outcome::SetupFails || r.outcome == Outcome::SetupSucceeds);
        EXPECT_EQ(parts_.Settings.KviConfig, ran ? r.box : L"old");
        if (ran) {
            EXPECT_EQ(loadedConfig, r.box);
            EXPECT_EQ(loadDir, L"C:/CvCalvaro/KVI/");
        }
        // The flag is written by the setup fake alone, so it says nothing in rows where setup did
        // not run.
        if (setups) {
            EXPECT_TRUE(disabledDuringSetup);
        }
        // Asking for a serial also puts the grey placeholder back, even when the box was empty at
        // the press.
        if (!ran) {
            EXPECT_EQ(form->szSerial->Text(), L"serial number");
            EXPECT_EQ(form->szSerial->TextColor(), TTextColor::GrayText);
        }
        // Checked for every outcome: a path that left the press early without enabling the
        // controls would leave the operator with no way to try again.
        EXPECT_TRUE(form->szSerial->Enabled());
        EXPECT_TRUE(form->btnContinue->Enabled());
    }
}

// A failure thrown inside the press ends it like the failed step, with a line that says what
// failed, the controls usable, and nothing escaping to the window procedure.
TEST_F(KviFormTest, ExceptionsInAPressEndAsAStatusLine) {
    // Exactly one step throws in each row: the load if throwInLoad is set, otherwise the setup.
    // The state after it differs because a setup that throws comes after a load that succeeded,
    // which leaves INITIALIZED rather than UNINITIALIZED.
    struct TRow {
        bool throwInLoad;
        bool viaEnter;
        KVI_STATE_TYPE after;
        std::wstring line;
    };
    const std::vector<TRow> rows = {
        {true, false, UNINITIALIZED,
         L"btnContinue click failed: Cannot open file \"C:/CvCalvaro/KVI/7.cfg\""},
        {false, false, INITIALIZED, L"btnContinue click failed: Cannot write to file"},
        {true, true, UNINITIALIZED,
         L"szSerial key failed: Cannot open file \"C:/CvCalvaro/KVI/7.cfg\""},
        {false, true, INITIALIZED, L"szSerial key failed: Cannot write to file"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::Message() << "load " << r.throwInLoad << " enter " << r.viaEnter);
        Fresh();
        // Starting from CONFIGURED with the matching tag and caption makes every value checked
        // below a real change. From a new window, the caption and the tag would be right even if
        // the handler restored nothing.
        parts_.Progress.KviState = CONFIGURED;
        form->btnContinue->SetTag(RECONFIG);
        form->btnContinue->SetText(L"Reconfigure");
        form->szSerial->SetText(L"7");
        loadThrows = r.throwInLoad;
        setupThrows = !r.throwInLoad;

        if (r.viaEnter)
            EXPECT_NO_THROW(form->szSerial->PerformKeyDown(kEnter));
        else
            EXPECT_NO_THROW(form->btnContinue->PerformClick());

        // An assertion that stops the test, because back() on an empty vector is undefined. Only
        // the last line is compared, since a setup that throws has the lines about loading and
        // downloading before it.
        ASSERT_FALSE(Lines().empty());
        EXPECT_EQ(Lines().back(), r.line);
        EXPECT_EQ(parts_.Progress.KviState, r.after);
        EXPECT_EQ(form->btnContinue->Text(), L"Continue");
        EXPECT_EQ(form->btnContinue->Tag(), CONFIG);
        EXPECT_TRUE(form->szSerial->Enabled());
        EXPECT_TRUE(form->btnContinue->Enabled());
    }
    Fresh();
    // The next press works normally.
    loadThrows = true;
    form->szSerial->SetText(L"7");
    form->btnContinue->PerformClick();
    loadThrows = false;
    // The serial is not typed again. The state is back at UNINITIALIZED, where an empty box or the
    // placeholder would bring up the request for a serial, so success here also shows that the
    // failed press left "7" in the box.
    form->btnContinue->PerformClick();
    EXPECT_EQ(Lines().back(), L"Temperature control active.");
    EXPECT_EQ(parts_.Progress.KviState, CONFIGURED);
}

TEST_F(KviFormTest, DisabledControlsCannotStartASecondPress) {
    form->szSerial->SetText(L"5");
    int nested = 0;
    // This replaces the fixture's fake, so the count is kept in nested and setups stays at zero.
    form->Calls.SetupTherm = [&](std::wstring&) {
        // What the message loop inside setup might deliver.
        form->btnContinue->PerformClick();
        form->szSerial->PerformKeyDown(kEnter);
        ++nested;
        return 0;
    };
    form->btnContinue->PerformClick();
    // Had either control accepted the input, this fake would have been entered again from within
    // itself. The single load shows that the inner events did not get as far as loading either.
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(loads, 1);
}

TEST_F(KviFormTest, SerialBoxPlaceholderAndEnter) {
    // A click clears only the placeholder and always turns the text black.
    form->szSerial->PerformClick();
    EXPECT_EQ(form->szSerial->Text(), L"");
    EXPECT_EQ(form->szSerial->TextColor(), TTextColor::WindowText);
    form->szSerial->SetText(L"42");
    // Grey is set by hand so that the change to black can be seen on text that is not the
    // placeholder.
    form->szSerial->SetTextColor(TTextColor::GrayText);
    form->szSerial->PerformClick();
    EXPECT_EQ(form->szSerial->Text(), L"42");
    EXPECT_EQ(form->szSerial->TextColor(), TTextColor::WindowText);

    // Only Enter in a non-empty box counts.
    form->szSerial->SetText(L"");
    form->szSerial->PerformKeyDown(kEnter);
    form->szSerial->SetText(L"42");
    form->szSerial->PerformKeyDown('A');
    // Neither a load nor a status line: Enter in an empty box is ignored, whereas the button with
    // an empty box writes the request for a serial.
    EXPECT_EQ(loads, 0);
    EXPECT_TRUE(Lines().empty());

    // Enter skips the placeholder test: "serial number" itself is loaded.
    form->szSerial->SetText(L"serial number");
    form->szSerial->PerformKeyDown(kEnter);
    EXPECT_EQ(loadedConfig, L"serial number");
    EXPECT_EQ(parts_.Progress.KviState, CONFIGURED);

    // From CONFIGURED, Enter reconfigures with the box's text.
    form->szSerial->SetText(L"43");
    form->szSerial->PerformKeyDown(kEnter);
    // The count runs on from the placeholder load above, because the form is not renewed within
    // this test.
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(parts_.Settings.KviConfig, L"43");
    EXPECT_EQ(form->btnContinue->Text(), L"Reconfigure");
}

// Activation throws away text that was typed but not confirmed by a press. The box goes back to
// KviConfig if that holds a serial, in black, and otherwise to the grey placeholder.
TEST_F(KviFormTest, ActivationShowsTheConfirmedSerialOrThePlaceholder) {
    form->szSerial->SetText(L"typed");
    form->szSerial->SetTextColor(TTextColor::WindowText);
    form->HandleActivate();
    EXPECT_EQ(form->szSerial->Text(), L"serial number");
    EXPECT_EQ(form->szSerial->TextColor(), TTextColor::GrayText);

    parts_.Settings.KviConfig = L"1234";
    form->szSerial->SetText(L"typed");
    form->HandleActivate();
    EXPECT_EQ(form->szSerial->Text(), L"1234");
    EXPECT_EQ(form->szSerial->TextColor(), TTextColor::WindowText);
}

TEST_F(KviFormTest, CloseMinimisesUnlessShuttingDown) {
    form->Show();
    form->HandleClose();
    EXPECT_FALSE(form->Destroyed());
    EXPECT_EQ(form->WindowState(), plat::TWindowState::Minimized);
    // Monitoring has to go on while the window is minimised, so closing must not stop the timer.
    EXPECT_TRUE(form->Timer->Enabled());

    parts_.Progress.shutting_down = true;
    form->HandleClose();
    // Destroyed() can still be asked because the fixture owns the form object; closing destroys
    // the window, not the C++ object.
    EXPECT_TRUE(form->Destroyed());
}

TEST_F(KviFormTest, LayoutAndStartState) {
    EXPECT_EQ(form->Text(), L"Corvane Kelvane Insert Option");
    EXPECT_EQ(form->Width(), 445);
    // The original 445 x 317 and the trend strip below, which moves no control.
    EXPECT_EQ(form->Height(), 317 + TREND_STRIP_HEIGHT);
    EXPECT_EQ(form->chartTrend->Top(), 317);
    EXPECT_EQ(form->chartTrend->Width(), 445);
    // The panel ends exactly where the strip begins, so the two neither overlap nor leave a gap.
    EXPECT_EQ(form->Panel2->Top() + form->Panel2->Height(), 317);
    EXPECT_EQ(form->szSerial->Text(), L"serial number");
    EXPECT_EQ(form->szSerial->TextColor(), TTextColor::GrayText);
    EXPECT_EQ(form->editTemp->Text(), L"...");
    EXPECT_TRUE(form->editTemp->ReadOnly());
    EXPECT_EQ(form->btnContinue->Text(), L"Continue");
    EXPECT_EQ(form->btnContinue->Tag(), CONFIG);
    EXPECT_FALSE(form->lblThermValidate->Visible());
    EXPECT_FALSE(form->pbProgress->Visible());
    // With a step of 30 the bar is full after ten steps.
    EXPECT_EQ(form->pbProgress->Max(), 300);
    EXPECT_EQ(form->pbProgress->Step(), 30);
    EXPECT_TRUE(form->Timer->Enabled());
    EXPECT_EQ(form->Timer->Interval(), 1000u);
    EXPECT_FALSE(form->m_bUserWantsRedirection);
    // The memo is the status sink while the window exists.
    AppendStatus(L"hello");
    EXPECT_EQ(Lines(), std::vector<std::wstring>{L"hello"});
}

// The monitoring timer, driven by the fake clock.
class KviTimerTest : public KviFormTest {
  protected:
    // The base SetUp must come first, since it builds the form that receives these fakes. Calling
    // Fresh from a timer test would replace that form and lose all three of them, so the tests
    // here keep one form throughout.
    void SetUp() override {
        KviFormTest::SetUp();
        host = LogToFakeHost();
        // Takes the next queued reading, or 303.0 once the queue is empty, so ticks beyond the
        // queue count as good readings. kFail is handed over as the value and also returns a
        // nonzero code. A throw comes before the queue is touched, so no reading is lost.
        form->Calls.ReadTherm = [this](int32_t therm, float& v) {
            ++reads;
            lastTherm = therm;
            timerStoppedDuringRead = !form->Timer->Enabled();
            if (readThrows) throw TRangeError("wait too long");
            float next = readings.empty() ? 303.0f : readings.front();
            if (!readings.empty()) readings.pop_front();
            v = next;
            return next == kFail ? 5 : 0;
        };
        // The comma expression counts the call and then returns 0, which means success.
        // EnableUserPID does the same.
        form->Calls.DisableUserPID = [this] { return ++disables, 0; };
        form->Calls.EnableUserPID = [this] { return ++enables, 0; };
    }
    // The timer's interval is 1000 ms, so each step of the clock gives one tick.
    void Tick(int n = 1) {
        for (int i = 0; i < n; ++i)
            plat::headless::Advance(1000);
    }
    size_t LogEntries() const { return host->CallsTo(L"LogError").size(); }

    static constexpr float kFail = -1000.0f;  // a reading that reports an error code
    std::shared_ptr<TFakeHostState> host;
    std::deque<float> readings;
    int reads = 0, disables = 0, enables = 0;
    int32_t lastTherm = -1;
    bool readThrows = false, timerStoppedDuringRead = false;
};

TEST_F(KviTimerTest, WithoutRedirectionNothingIsRead) {
    // A leftover number, so the test can see the tick replace it with dots.
    form->editTemp->SetText(L"1.0");
    Tick(7);
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(form->editTemp->Text(), L"...");
}

TEST_F(KviTimerTest, ShowsEachReadingWithTheLocaleSeparator) {
    form->m_bUserWantsRedirection = true;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct TRow {
        float value;
        wchar_t sep;
        std::wstring shown;
    };
    // 4.25 is exact in a float and lies halfway between two tenths, and the even digit is
    // expected: "4,2". Zero, negative values, NaN and an error code all show as dots. These four
    // bad rows come last and in sequence, one short of the five that would switch the control.
    const std::vector<TRow> rows = {{303.0f, L'.', L"303.0"}, {4.25f, L',', L"4,2"},
                                    {0.06f, L'.', L"0.1"},    {1234.56f, L'.', L"1234.6"},
                                    {0.0f, L'.', L"..."},     {-3.0f, L'.', L"..."},
                                    {nan, L'.', L"..."},      {kFail, L'.', L"..."}};
    for (const auto& r : rows) {
        // Changed while the form is alive, so the form has to use the current separator on each
        // tick and not one remembered from its construction.
        plat::headless::SetDecimalSeparator(r.sep);
        readings = {r.value};
        Tick();
        EXPECT_EQ(form->editTemp->Text(), r.shown) << r.value;
    }
    EXPECT_EQ(lastTherm, USER_THERM);
    EXPECT_TRUE(timerStoppedDuringRead);
    EXPECT_TRUE(form->Timer->Enabled());
    EXPECT_EQ(reads, static_cast<int>(rows.size()));  // one read per tick
}

TEST_F(KviTimerTest, FiveDisagreeingTicksSwitchFourDoNot) {
    form->m_bUserWantsRedirection = true;
    const std::wstring toBlock = L"User-thermometer error, swtiching control to block-thermometer.";
    const std::wstring toUser = L"User-thermometer OK, swtiching control back to user-thermometer.";

    // Four failures, then a good reading: the count starts again.
    readings = {kFail, 0.0f, kFail, -1.0f, 300.0f, kFail, kFail, kFail, kFail};
    // Four bad readings, one good, four bad. An error code, zero and a negative value all count as
    // failures. If the good reading did not restart the count, the sixth tick would already be the
    // fifth failure and would switch.
    Tick(9);
    EXPECT_EQ(disables, 0);
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(LogEntries(), 0u);

    // The fifth consecutive failure switches, once.
    readings = {kFail};
    Tick();
    EXPECT_EQ(disables, 1);
    EXPECT_EQ(Lines(), std::vector<std::wstring>{toBlock});
    auto log = host->CallsTo(L"LogError");
    ASSERT_EQ(log.size(), 1u);
    // The switch goes through LogError but carries INFO_MESSAGE. The host log gets the same
    // sentence as the memo, with the option's name in front.
    EXPECT_EQ(log[0].numbers.front(), INFO_MESSAGE);
    EXPECT_EQ(log[0].texts, (std::vector<std::wstring>{L"OnTimer()", L"KVI Option: " + toBlock}));

    // Still failing agrees with the new verdict: nothing more.
    readings = {kFail, kFail, kFail, kFail, kFail, kFail};
    Tick(6);
    EXPECT_EQ(disables, 1);

    // Five good readings switch back, once.
    readings = {300.0f, 300.0f, 300.0f, 300.0f};
    Tick(4);
    EXPECT_EQ(enables, 0);
    // The queue is empty by now, so this fifth good reading is the fake's default of 303.0.
    Tick();
    EXPECT_EQ(enables, 1);
    EXPECT_EQ(Lines(), (std::vector<std::wstring>{toBlock, toUser}));
    log = host->CallsTo(L"LogError");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].texts, (std::vector<std::wstring>{L"OnTimer()", L"KVI Option: " + toUser}));
    // Ten more good readings are two full rounds of five, yet the total stays at one switch each
    // way.
    Tick(10);
    EXPECT_EQ(enables + disables, 2);
}

// FALLBACK COUNT sets the failed readings before the fall-back; the way back still takes five
// good ones.
TEST_F(KviTimerTest, TheFallbackCountSetsTheFailedTicksBeforeTheFallBack) {
    const std::wstring toBlock = L"User-thermometer error, swtiching control to block-thermometer.";
    form->m_bUserWantsRedirection = true;
    // A running total, because the form and its counters carry over from one count to the next.
    // Each round ends with the user thermometer back in control, which is where the next one
    // starts.
    int switches = 0;
    for (const int32_t n : {1, 3, 8}) {
        // Changed under a living form, so the tick must read the current setting.
        parts_.Settings.FallbackCount = n;
        // One failure short, then a good reading: nothing, and the count starts again.
        readings.assign(static_cast<size_t>(n - 1), kFail);
        readings.push_back(300.0f);
        // For 3 this plays two failures and a good reading, then two failures, and the next
        // failure switches. For 1 there are no failures to play before the good reading, and the
        // later Tick(0) does nothing. For 8 a fixed limit of five would be caught.
        Tick(n);
        readings.assign(static_cast<size_t>(n - 1), kFail);
        Tick(n - 1);
        EXPECT_EQ(disables, switches) << n;
        readings = {kFail};
        Tick();
        EXPECT_EQ(disables, ++switches) << n;
        EXPECT_EQ(Lines().back(), toBlock) << n;
        // The way back takes five good readings whatever the count.
        readings = {300.0f, 300.0f, 300.0f, 300.0f};
        Tick(4);
        EXPECT_EQ(enables, switches - 1) << n;
        Tick();
        EXPECT_EQ(enables, switches) << n;
    }
}

TEST_F(KviTimerTest, TicksDoNotReenterWhileATickWaits) {
    form->m_bUserWantsRedirection = true;
    int depth = 0, maxDepth = 0;
    form->Calls.ReadTherm = [&](int32_t, float& v) {
        // The advance inside the read is long enough for three more ticks. If the timer were still
        // running, one of them would enter this fake again and raise the depth to 2. Stopping the
        // timer for the length of a tick is what keeps it at 1.
        maxDepth = std::max(maxDepth, ++depth);
        plat::headless::Advance(3000);  // a long read with the message loop running
        --depth;
        v = 10.0f;
        return 0;
    };
    Tick();
    EXPECT_EQ(maxDepth, 1);
    EXPECT_TRUE(form->Timer->Enabled());
}

TEST_F(KviTimerTest, AnExceptionInATickIsReportedAndTheTimerRuns) {
    form->m_bUserWantsRedirection = true;
    readThrows = true;
    EXPECT_NO_THROW(Tick());
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0], L"Timer tick failed: wait too long");
    // The timer is stopped during the read, so it has to be started again on the path of an
    // exception too. Otherwise one failed read would end the monitoring.
    EXPECT_TRUE(form->Timer->Enabled());
    readThrows = false;
    Tick();
    EXPECT_EQ(form->editTemp->Text(), L"303.0");
}

TEST_F(KviTimerTest, AHostLogFailureOnASwitchIsReported) {
    form->m_bUserWantsRedirection = true;
    host->failing.insert(L"LogError");
    readings = {kFail, kFail, kFail, kFail, kFail};
    EXPECT_NO_THROW(Tick(5));
    // The order in the form matters here: the control is switched and the memo line written before
    // the host log refuses. The failure is therefore the second line and does not undo the switch.
    EXPECT_EQ(disables, 1);
    ASSERT_EQ(Lines().size(), 2u);
    // rfind with position 0 tests for a prefix, so whatever follows the name of the refused call
    // is left open.
    EXPECT_EQ(Lines()[1].rfind(L"Timer tick failed: host refused LogError", 0), 0u);
    EXPECT_TRUE(form->Timer->Enabled());
    // The switch was made and counted: readings that agree with it switch nothing more.
    readings = {kFail, kFail, kFail, kFail, kFail, kFail, kFail};
    Tick(7);
    EXPECT_EQ(disables, 1);
    EXPECT_EQ(Lines().size(), 2u);
}

// A link that drops after a good setup: every five ticks the switch is tried again, but the
// operator and the host log hear of it once, and once more when a retry gets through.
TEST_F(KviTimerTest, AFailingSwitchIsRetriedAndReportedOncePerEpisode) {
    form->m_bUserWantsRedirection = true;
    const std::wstring toBlock = L"User-thermometer error, swtiching control to block-thermometer.";
    const std::wstring toUser = L"User-thermometer OK, swtiching control back to user-thermometer.";
    const std::wstring failed = L"ERROR! Switching the control thermometer failed.";
    const std::wstring retried = L"Switching the control thermometer succeeded on retry.";
    // Results for the coming switch calls, in order; once they run out a switch succeeds. The
    // fakes refer to locals of this test, so ticks may be driven only inside its body.
    std::deque<int32_t> answers;
    auto answer = [&answers] {
        int32_t r = answers.empty() ? 0 : answers.front();
        if (!answers.empty()) answers.pop_front();
        return r;
    };
    form->Calls.DisableUserPID = [&] { return ++disables, answer(); };
    form->Calls.EnableUserPID = [&] { return ++enables, answer(); };
    // Fills the queue with exactly as many failures as ticks, so nothing is left over to spoil the
    // next phase.
    auto failing = [this](int ticks) {
        readings.assign(static_cast<size_t>(ticks), kFail);
        Tick(ticks);
    };

    // The first five ticks use the first 7 and report the failure. The next ten use two more and
    // stay silent. The five after that get the 0, which is reported as a success on retry.
    answers = {7, 7, 7, 0};
    failing(5);
    EXPECT_EQ(Lines(), (std::vector<std::wstring>{toBlock, failed}));
    failing(10);
    EXPECT_EQ(disables, 3) << "each five ticks try again";
    EXPECT_EQ(Lines(), (std::vector<std::wstring>{toBlock, failed}));
    EXPECT_EQ(LogEntries(), 1u);
    failing(5);
    EXPECT_EQ(disables, 4);
    EXPECT_EQ(Lines(), (std::vector<std::wstring>{toBlock, failed, retried}));
    // The host log got only the announcement of the switch. The line about the failure and the one
    // about the retry go to the memo alone.
    EXPECT_EQ(LogEntries(), 1u);
    failing(10);
    EXPECT_EQ(disables, 4) << "switched: the verdict holds";

    // The way back fails too: a new episode, reported again.
    answers = {7, 0};
    readings.assign(10, 300.0f);
    // The fifth good reading tries to switch back and gets the 7, and the tenth tries again and
    // gets the 0.
    Tick(10);
    EXPECT_EQ(enables, 2);
    EXPECT_EQ(Lines(),
              (std::vector<std::wstring>{toBlock, failed, retried, toUser, failed, retried}));
    EXPECT_EQ(LogEntries(), 2u);

    // An episode also ends when the probe recovers before any retry got through.
    answers = {7};
    failing(5);
    // The switch to the block did not get through, so the user thermometer is still in control and
    // good readings agree with that. No switch back is tried, and the expected lines show none
    // between the two failures.
    readings.assign(10, 300.0f);
    Tick(10);
    answers = {7};
    failing(5);
    EXPECT_EQ(disables, 6);
    EXPECT_EQ(Lines(), (std::vector<std::wstring>{toBlock, failed, retried, toUser, failed, retried,
                                                  toBlock, failed, toBlock, failed}));
}

// The strip is fed by what the window does anyway: the validation's readings through the
// handover's view, the setup's outcome, each tick's reading and each switch.
TEST_F(KviTimerTest, TheStripFollowsSetupFallBackAndReturn) {
    // Two views of the same strip: the shapes it draws, and the data they are drawn from.
    auto strip = [this] { return form->chartTrend->Picture(); };
    auto view = [this] { return form->Trend().View(); };
    EXPECT_FALSE(view().chart);
    ASSERT_EQ(strip().shapes.size(), 1u);
    EXPECT_EQ(strip().shapes[0].text, L"No probe thermometer in control");

    // A setup that fails after its validation: the readings show, and so does the message.
    setupResult = 1;
    // The ticks let the clock run on between the validation readings, as it would during a real
    // wait. Redirection is still off at that point, so the timer reads nothing and the strip is
    // fed by ValidationReading alone.
    form->Calls.SetupTherm = [this](std::wstring&) {
        for (int i = 0; i < 5; ++i) {
            Tick();
            form->ValidationReading(0, 4.19f, 0, 4.2f);
        }
        // Set only on success, so the timer starts reading after the second press and not after
        // the failed first one.
        form->m_bUserWantsRedirection = setupResult == 0;
        return setupResult;
    };
    form->szSerial->SetText(L"1234");
    form->btnContinue->PerformClick();
    EXPECT_TRUE(view().chart);
    EXPECT_EQ(view().message, L"No probe thermometer in control");
    EXPECT_EQ(view().history.blockReadings.size(), 5u);
    EXPECT_EQ(reads, 0);

    setupResult = 0;
    form->btnContinue->PerformClick();
    EXPECT_TRUE(view().message.empty());
    readings = {4.2f, 4.2f, kFail, kFail, kFail, kFail, kFail, kFail, 4.2f, 4.2f, 4.2f, 4.2f, 4.2f};
    // Two good readings, then six failures, the fifth of which switches to the block at tick 7.
    // Five good ones switch back at tick 13, and the last three ticks find the queue empty and
    // read 303.0, which is the latest value checked below.
    Tick(static_cast<int>(readings.size()) + 3);
    EXPECT_EQ(disables, 1);
    EXPECT_EQ(enables, 1);
    const TTrendView v = view();
    const THistoryPanel& h = v.history;
    // The sixth failure comes after the fall-back and is still recorded, while the fall-back
    // itself is marked once.
    EXPECT_EQ(h.failures.size(), 6u);
    ASSERT_EQ(h.fallBacks.size(), 1u);
    ASSERT_GE(h.band.size(), 3u);
    EXPECT_EQ(h.band.back().kind, THistoryKind::ProbeControls);
    EXPECT_EQ(h.band[h.band.size() - 2].kind, THistoryKind::BlockControls);
    EXPECT_EQ(v.latest, L"303.00 K");
    // The picture must be exactly what TrendPicture makes of the current view at the strip's size,
    // so a strip that was not redrawn after the last reading would fail here.
    EXPECT_EQ(strip(), TrendPicture(v, 445, TREND_STRIP_HEIGHT));
}

}  // namespace
