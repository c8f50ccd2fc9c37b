/*
 * Plays a list of script steps against a host session and turns the outcome into an exit status.
 * RunScript hands the steps in order to TRunner::Run, which acts on the session, the app object or
 * the probe window and reports trouble by throwing. ON_CAN, ON_MEMO and AFTER steps are only armed
 * in deferred_; what they carry comes back through RunCarried into the same Run, so Run can be
 * entered again while an outer step is still going. A failure there is kept as text until
 * CheckDeferred throws it in the script's own loop. The type thrown decides the reported line and
 * the status.
 */
#include <algorithm>
#include <cstdio>
#include <string>

#include "HostApp.h"
#include "HostDeferred.h"
#include "HostProbe.h"
#include "HostResources.h"
#include "HostSession.h"
#include "Operator.h"

namespace host {
namespace {

// A step that did not do what the script expects.
struct TStepFailed {
    std::wstring why;
};
// The option cannot be created: the run ends with its own status.
struct TNoOption {
    std::wstring why;
};
// A deferred step failed, or never ran: reported with its own line.
struct TDeferredFailed {
    // The line and name of the deferred step itself, not of the step that was running when the
    // failure was noticed.
    int line;
    std::wstring step, why;
};

// Any target other than ABOUT gives the main item's caption.
const wchar_t* MenuCaptionOf(TTarget t) {
    return t == TTarget::ABOUT ? L"About Kelvane Insert" : L"Kelvane Insert";
}

// Case-sensitive substring search. An empty list never matches, while an empty text matches as
// soon as there is one line.
bool AnyContains(const std::vector<std::wstring>& lines, const std::wstring& text) {
    for (const auto& line : lines)
        if (line.find(text) != std::wstring::npos) return true;
    return false;
}

void Print(const char* prefix, const std::wstring& line) {
    std::printf("%s%s\n", prefix, ToUtf8(line).c_str());
    // Stdout is buffered when it goes to a pipe, so without the flush a watching process would see
    // the line late.
    std::fflush(stdout);
}

void PrintResources() {
    std::printf("%s\n", ResourceLine().c_str());
    std::fflush(stdout);
}

// Executes one step per call of Run and owns the deferred steps. The callbacks given to deferred_
// capture this, so a runner has to stay at its address while they can still be called.
class TRunner {
  public:
    explicit TRunner(THostSession& session)
        : s_(session),
          deferred_([this](const TStep& step) { return RunCarried(step); },
                    [this](const TStep& step) {
                        // Decides whether the awaited text has appeared: an ON_CAN step looks in
                        // the CAN trace, any other kind in the memo.
                        return step.kind == TStepKind::ON_CAN
                                   ? TraceHolds(step.text)
                                   : AnyContains(s_.MemoLines(), step.text);
                    }) {}

    // Reports the first deferred step that failed since the last look.
    void CheckDeferred() {
        TDeferredFailed f{};
        // RunCarried reduced the failure to text; here it becomes an exception again, at a point
        // where RunScript can catch it.
        if (deferred_.TakeFailure(f.line, f.step, f.why)) throw f;
    }

    // At the end of the script: every deferred step must have run, and nothing runs later.
    void EndDeferred() {
        deferred_.Stop();
        // A step that ran and failed is reported ahead of one that never ran.
        CheckDeferred();
        // The body throws in its first pass, so one unrun step is reported and the rest are not
        // listed.
        for (const TStep* step : deferred_.NotRun())
            throw TDeferredFailed{
                // The line and name are those of the arming step; the text names the first step it
                // carries, so then must not be empty.
                step->line, StepName(step->kind),
                std::wstring(L"its ") + StepName(step->then.front().kind) + L" never ran: the " +
                    (step->kind == TStepKind::AFTER     ? L"script ended first"
                     : step->kind == TStepKind::ON_MEMO ? L"memo never showed the text"
                                                        : L"CAN trace never showed the text")};
    }

    // False when the script ends here (exit).
    bool Run(const TStep& step) {
        switch (step.kind) {
            case TStepKind::INSTALL: {
                std::wstring error;
                // Failing to create the option and failing to install it are thrown as different
                // types, because RunScript gives them different statuses. Inside a deferred step
                // both end up as plain text.
                if (!s_.CreateOption(error)) throw TNoOption{error};
                if (!s_.Install(step.simulate, step.noOwner, error)) throw TStepFailed{error};
                std::printf("install: Value %d\n", s_.LastValue());
                Settle();
                break;
            }
            case TStepKind::UNINSTALL: {
                std::wstring error;
                // A host may call it on an object it never installed.
                if (!s_.CreateOption(error)) throw TNoOption{error};
                if (!s_.Uninstall(error)) throw TStepFailed{error};
                std::printf("uninstall: Value %d\n", s_.LastValue());
                Settle();
                break;
            }
            case TStepKind::TYPE_SERIAL: {
                TProbeControls c = Probe();
                if (!c.serial) throw TStepFailed{L"the probe window has no serial number field"};
                // Bring the window forward first: its activation resets the field.
                SetForegroundWindow(c.form);
                SetActiveWindow(c.form);
                Settle();
                // Sent, not posted: the text is in place before the next step starts, and the
                // pointer into step.text is needed only during the call.
                SendMessageW(c.serial, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(step.text.c_str()));
                break;
            }
            case TStepKind::PRESS_CONTINUE: {
                TProbeControls c = Probe();
                if (!c.button) throw TStepFailed{L"no Continue or Reconfigure button"};
                // With force the click is posted even when the button is disabled.
                if (!step.force && !IsWindowEnabled(c.button))
                    throw TStepFailed{L"the " + WindowText(c.button) + L" button is disabled"};
                // Posted, so the click's handler runs from a later message loop and a long or
                // modal handler does not hold up this step. A following step has to pump or wait
                // before it can see the effect.
                PostMessageW(c.button, BM_CLICK, 0, 0);
                break;
            }
            case TStepKind::PRESS_ENTER: {
                TProbeControls c = Probe();
                if (!c.serial) throw TStepFailed{L"the probe window has no serial number field"};
                // A disabled window cannot take the focus, so a forced Enter goes to the field
                // without it.
                if (!IsWindowEnabled(c.serial)) {
                    if (!step.force) throw TStepFailed{L"the serial number field is disabled"};
                } else {
                    SetFocus(c.serial);
                }
                // Both key messages go through the queue, in this order, so they pass the message
                // loop as typed keys do.
                PostMessageW(c.serial, WM_KEYDOWN, VK_RETURN, 0x001C0001);
                PostMessageW(c.serial, WM_KEYUP, VK_RETURN, static_cast<LPARAM>(0xC01C0001u));
                break;
            }
            case TStepKind::WAIT_MEMO:
            case TStepKind::WAIT_LOG:
            case TStepKind::WAIT_TEMP: {
                // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0
                // to 0x10 it gives 32 ms.
                DWORD start = GetTickCount();
                // The text is looked for before the clock, so one that is already there passes
                // even with a timeout of 0. In each round a deferred failure is reported ahead of
                // the timeout.
                while (!Holds(step.kind, step.text)) {
                    CheckDeferred();
                    if (GetTickCount() - start >= step.timeoutMs) {
                        throw TStepFailed{L"no " + What(step.kind) + L" containing \"" + step.text +
                                          L"\" within " + std::to_wstring(step.timeoutMs) + L" ms"};
                    }
                    if (!PumpFor(20)) throw TStepFailed{L"the host was closed"};
                }
                break;
            }
            case TStepKind::EXPECT_MEMO:
            case TStepKind::EXPECT_LOG:
            case TStepKind::EXPECT_TEMP:
            case TStepKind::EXPECT_MSGBOX:
                // Looks once and does not wait; text that is still on its way needs the matching
                // WAIT step first.
                if (!Holds(step.kind, step.text))
                    throw TStepFailed{L"no " + What(step.kind) + L" contains \"" + step.text +
                                      L"\""};
                break;
            case TStepKind::EXPECT_NO_MEMO:
            case TStepKind::EXPECT_NO_LOG:
                // Speaks for this moment only: a line that arrives later is not noticed.
                if (Holds(step.kind, step.text))
                    throw TStepFailed{L"a " + What(step.kind) + L" contains \"" + step.text +
                                      L"\""};
                break;
            case TStepKind::EXPECT_VALUE:
                if (s_.LastValue() != step.number)
                    throw TStepFailed{L"the last call answered " + std::to_wstring(s_.LastValue())};
                break;
            case TStepKind::EXPECT_MENU:
            case TStepKind::EXPECT_NO_MENU: {
                bool present = App().FindMenuItem(MenuCaptionOf(step.target)) != 0;
                // One test serves both kinds. With EXPECT_NO_MENU and the item there, present is
                // true and the right side false, so the step fails with "is present".
                if (present != (step.kind == TStepKind::EXPECT_MENU))
                    throw TStepFailed{std::wstring(L"the menu item \"") +
                                      MenuCaptionOf(step.target) + L"\" is " +
                                      (present ? L"present" : L"absent")};
                break;
            }
            case TStepKind::MENU: {
                int32_t id = App().FindMenuItem(MenuCaptionOf(step.target));
                if (!id)
                    throw TStepFailed{std::wstring(L"no menu item \"") +
                                      MenuCaptionOf(step.target) + L"\""};
                // A zero high word is what WM_COMMAND carries for a menu choice. MAKEWPARAM keeps
                // only the low 16 bits of the id.
                PostMessageW(App().MainWindow(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
                Settle();
                break;
            }
            case TStepKind::PUMP: {
                DWORD start = GetTickCount();
                // Pumps in slices of at most 20 ms so that a deferred failure shows up soon. For
                // 50 ms the slices are 20, 20 and 10 if each takes exactly its time. The loop
                // condition keeps spent below the limit, so the subtraction cannot wrap.
                for (DWORD spent = 0; spent < step.timeoutMs; spent = GetTickCount() - start) {
                    if (!PumpFor(std::min<DWORD>(20, step.timeoutMs - spent)))
                        throw TStepFailed{L"the host was closed"};
                    CheckDeferred();
                }
                break;
            }
            case TStepKind::ON_CAN:
                // Without a trace the awaited text could never appear, so the step is refused now
                // instead of at the end of the script.
                if (!TraceKept())
                    throw TStepFailed{L"no CAN trace to watch: KVI_SIM_TRACE is not set"};
                [[fallthrough]];
            case TStepKind::AFTER:
            case TStepKind::ON_MEMO:
                // Nothing runs yet. The carried step comes in later through RunCarried, and its
                // failure surfaces at the next CheckDeferred.
                deferred_.Arm(step);
                break;
            case TStepKind::WAIT_DEFERRED: {
                DWORD start = GetTickCount();
                while (!deferred_.AllRan()) {
                    CheckDeferred();
                    if (GetTickCount() - start >= step.timeoutMs)
                        throw TStepFailed{L"not every deferred step ran within " +
                                          std::to_wstring(step.timeoutMs) + L" ms"};
                    if (!PumpFor(20)) throw TStepFailed{L"the host was closed"};
                }
                // The last deferred step may have run and failed in the final pump, which ends the
                // loop before the check inside it.
                CheckDeferred();
                break;
            }
            case TStepKind::COMMAND_MESSAGE: {
                std::wstring error;
                // As with UNINSTALL, the option is created if need be, so a command can be sent to
                // one that was never installed.
                if (!s_.CreateOption(error)) throw TNoOption{error};
                if (!s_.Command(step.number, error)) throw TStepFailed{error};
                break;
            }
            case TStepKind::EXPECT_WINDOW: {
                HWND form = FindOwnTopWindow(PROBE_CAPTION);
                // The order matters: a minimized window still counts as visible, so IsIconic has
                // to be asked before IsWindowVisible. NONE stands for a window that exists but is
                // hidden.
                TTarget state = !form                   ? TTarget::GONE
                                : IsIconic(form)        ? TTarget::MINIMIZED
                                : IsWindowVisible(form) ? TTarget::NORMAL
                                                        : TTarget::NONE;
                if (state != step.target)
                    throw TStepFailed{L"the probe window is " + StateName(state)};
                break;
            }
            case TStepKind::EXPECT_CONTROL: {
                if (!TraceKept()) throw TStepFailed{L"no CAN trace: KVI_SIM_TRACE is not set"};
                // The thermometer number the trace should show as controlling: 0 for BLOCK, 3 for
                // PROBE, and -1 when no switch is expected, since a negative answer means control
                // was never switched.
                const int want = step.target == TTarget::BLOCK   ? 0
                                 : step.target == TTarget::PROBE ? 3
                                                                 : -1;
                const int active = TraceControl();
                // With BLOCK wanted and 3 active, the message reads "thermometer 3 controls".
                if (active != want)
                    throw TStepFailed{active < 0 ? std::wstring(L"control was never switched")
                                                 : L"thermometer " + std::to_wstring(active) +
                                                       L" controls"};
                break;
            }
            case TStepKind::EXPECT_CONTROLS: {
                TProbeControls c = Probe();
                if (!c.serial || !c.button) throw TStepFailed{L"no serial field or button"};
                // Any target other than ENABLED asks for both controls to be disabled.
                const bool want = step.target == TTarget::ENABLED;
                // Field and button must both be in the wanted state, so one enabled and one
                // disabled fails for either target. IsWindowEnabled answers a BOOL, hence the
                // comparison with FALSE before comparing with want.
                if ((IsWindowEnabled(c.serial) != FALSE) != want ||
                    (IsWindowEnabled(c.button) != FALSE) != want)
                    throw TStepFailed{std::wstring(L"the serial field is ") +
                                      (IsWindowEnabled(c.serial) ? L"enabled" : L"disabled") +
                                      L", the button " +
                                      (IsWindowEnabled(c.button) ? L"enabled" : L"disabled")};
                break;
            }
            case TStepKind::CLOSE_PROBE_WINDOW: {
                TProbeControls c = Probe();
                // Only asks the window to close; whether it did is for an EXPECT_WINDOW step to
                // check.
                PostMessageW(c.form, WM_CLOSE, 0, 0);
                Settle();
                break;
            }
            case TStepKind::SCREENSHOT_HINT:
                PumpFor(300);  // let everything paint
                Print("screenshot-hint: ", step.text.empty() ? L"-" : step.text);
                PumpFor(1000);  // time for whoever watches stdout to take the picture
                break;
            case TStepKind::DUMP:
                if (step.target == TTarget::MEMO)
                    for (const auto& line : s_.MemoLines())
                        Print("memo: ", line);
                if (step.target == TTarget::LOG)
                    for (const auto& line : App().LogLines())
                        Print("log: ", line);
                if (step.target == TTarget::TEMP) Print("temp: ", Temp());
                if (step.target == TTarget::RESOURCES) PrintResources();
                break;
            case TStepKind::CLEAR_LOG:
                // Later WAIT_LOG and EXPECT_LOG steps then match only lines written after this
                // point.
                App().ClearLog();
                break;
            case TStepKind::MARK:
                std::printf("%s\n", MarkLine(step.text).c_str());
                std::fflush(stdout);
                break;
            case TStepKind::EXIT: {
                // Through the host's own File, Exit: it uninstalls the option and closes.
                App().ChooseExit();
                DWORD start = GetTickCount();
                // Here a false PumpFor is the wanted outcome: the host has closed. The loop fails
                // only if that takes more than 10 s.
                while (PumpFor(20)) {
                    if (GetTickCount() - start > 10000)
                        throw TStepFailed{L"the host did not close within 10 s"};
                }
                return false;
            }
        }
        return true;
    }

  private:
    // Lets what a step started run, except inside a deferred step: there the loop that
    // dispatched it (the option's wait) goes on by itself.
    void Settle() {
        // The depth is above zero exactly while Run is being called from RunCarried.
        if (carriedDepth_ == 0) PumpPending();
    }

    // Runs a step on behalf of deferred_ and answers why it failed, or an empty text for success.
    // Step failures are caught here because the caller is whatever dispatched the deferred step,
    // not RunScript's loop.
    std::wstring RunCarried(const TStep& step) {
        // A count and not a flag, so that a carried step run inside another one does not switch
        // Settle back on too early.
        ++carriedDepth_;
        std::wstring why;
        try {
            Run(step);
        } catch (const TStepFailed& f) {
            why = f.why;
        } catch (const TNoOption& f) {
            why = f.why;
        }
        --carriedDepth_;
        return why;
    }

    static std::wstring StateName(TTarget t) {
        switch (t) {
            case TTarget::GONE:
                return L"gone";
            case TTarget::MINIMIZED:
                return L"minimized";
            case TTarget::NORMAL:
                return L"shown";
            default:
                return L"hidden";
        }
    }

    // Looks the controls up afresh for each step, because the window can close or be created
    // between steps. It guarantees only the form; callers check the field and the button
    // themselves.
    TProbeControls Probe() {
        TProbeControls c = FindProbeControls();
        if (!c.form) throw TStepFailed{std::wstring(L"no window \"") + PROBE_CAPTION + L"\""};
        return c;
    }

    // Unlike Probe it does not throw: a missing window or field reads as empty text, so WAIT_TEMP
    // can start before the window exists.
    std::wstring Temp() {
        TProbeControls c = FindProbeControls();
        return c.temp ? WindowText(c.temp) : std::wstring();
    }

    // Names what Holds searches for the same kind. The two switches must stay in step; in both,
    // the default stands for the temperature kinds.
    static std::wstring What(TStepKind kind) {
        switch (kind) {
            case TStepKind::WAIT_MEMO:
            case TStepKind::EXPECT_MEMO:
            case TStepKind::EXPECT_NO_MEMO:
                return L"memo line";
            case TStepKind::WAIT_LOG:
            case TStepKind::EXPECT_LOG:
            case TStepKind::EXPECT_NO_LOG:
                return L"host log line";
            case TStepKind::EXPECT_MSGBOX:
                return L"message box";
            default:
                return L"temperature text";
        }
    }

    // The shared test behind the WAIT, EXPECT and EXPECT_NO steps; callers decide whether true is
    // good or bad.
    bool Holds(TStepKind kind, const std::wstring& text) {
        switch (kind) {
            case TStepKind::WAIT_MEMO:
            case TStepKind::EXPECT_MEMO:
            case TStepKind::EXPECT_NO_MEMO:
                return AnyContains(s_.MemoLines(), text);
            case TStepKind::WAIT_LOG:
            case TStepKind::EXPECT_LOG:
            case TStepKind::EXPECT_NO_LOG:
                return AnyContains(App().LogLines(), text);
            case TStepKind::EXPECT_MSGBOX:
                return AnyContains(MessageBoxesSeen(), text);
            default:
                return Temp().find(text) != std::wstring::npos;
        }
    }

    // Not owned: the session must outlive the runner.
    THostSession& s_;
    TDeferred deferred_;
    int carriedDepth_ = 0;
};

}  // namespace

// Runs the steps until one fails or ends the script, and returns EXIT_PASSED, EXIT_FAILED or
// EXIT_NO_OPTION. Messages on stderr have the form name:line: reason, so a failure can be traced
// to its script line.
int RunScript(THostSession& session, const std::vector<TStep>& steps, const std::string& name) {
    TRunner runner(session);
    StartMessageBoxWatch();
    int status = EXIT_PASSED;
    for (const auto& step : steps) {
        try {
            const bool more = runner.Run(step);
            // Checked after each step, and before more is looked at, so a deferred failure during
            // the exit step still counts.
            runner.CheckDeferred();
            if (!more) break;
        } catch (const TDeferredFailed& f) {
            // Uses the deferred step's own line; step.line would point at whatever happened to be
            // running.
            std::fprintf(stderr, "%s:%d: %s failed: %s\n", name.c_str(), f.line,
                         ToUtf8(f.step).c_str(), ToUtf8(f.why).c_str());
            status = EXIT_FAILED;
            break;
        } catch (const TStepFailed& f) {
            std::fprintf(stderr, "%s:%d: %s failed: %s\n", name.c_str(), step.line,
                         ToUtf8(StepName(step.kind)).c_str(), ToUtf8(f.why).c_str());
            status = EXIT_FAILED;
            break;
        } catch (const TNoOption& f) {
            std::fprintf(stderr, "%s:%d: %s\n", name.c_str(), step.line, ToUtf8(f.why).c_str());
            status = EXIT_NO_OPTION;
            break;
        }
    }
    try {
        // Skipped after a failure, so the first problem stays the only one reported. It needs its
        // own try because it throws outside the loop.
        if (status == EXIT_PASSED) runner.EndDeferred();
    } catch (const TDeferredFailed& f) {
        std::fprintf(stderr, "%s:%d: %s failed: %s\n", name.c_str(), f.line, ToUtf8(f.step).c_str(),
                     ToUtf8(f.why).c_str());
        status = EXIT_FAILED;
    }
    // Finishing comes before the watch stops, so message boxes that appear meanwhile are still
    // watched. Both calls are made for a failed script too.
    session.Finish();
    StopMessageBoxWatch();
    if (status == EXIT_PASSED) std::printf("script passed: %s\n", name.c_str());
    std::fflush(stdout);
    return status;
}

}  // namespace host
