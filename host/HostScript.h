#pragma once
// The emulator's script language: one step a line, '#' starts a comment line. A text argument
// is either the rest of the line or a "quoted" text (\" and \\ inside), which may then be
// followed by further arguments (a timeout).
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace host {

enum class TStepKind {
    INSTALL,
    UNINSTALL,
    TYPE_SERIAL,
    PRESS_CONTINUE,
    PRESS_ENTER,
    WAIT_MEMO,
    WAIT_LOG,
    WAIT_TEMP,
    EXPECT_MEMO,
    EXPECT_NO_MEMO,
    EXPECT_LOG,
    EXPECT_NO_LOG,
    EXPECT_TEMP,
    EXPECT_MSGBOX,
    EXPECT_VALUE,
    EXPECT_MENU,
    EXPECT_NO_MENU,
    PUMP,
    MENU,
    CLOSE_PROBE_WINDOW,
    SCREENSHOT_HINT,
    DUMP,
    MARK,
    CLEAR_LOG,
    EXIT,
    // Timed and triggered steps, and the checks that go with them (HostDeferred.cpp).
    AFTER,
    ON_MEMO,
    ON_CAN,
    WAIT_DEFERRED,
    COMMAND_MESSAGE,
    EXPECT_WINDOW,
    EXPECT_CONTROLS,
    EXPECT_CONTROL
};

// What a menu or dump step names.
enum class TTarget {
    NONE,
    ABOUT,
    KVI,
    MEMO,
    LOG,
    TEMP,
    RESOURCES,
    NORMAL,
    MINIMIZED,
    GONE,
    ENABLED,
    DISABLED,
    BLOCK,
    PROBE,
    UNTOUCHED
};

struct TStep {
    TStepKind kind{};
    int line = 0;            // 1-based line in the script file
    std::wstring text;       // the text argument, where the step has one
    uint32_t timeoutMs = 0;  // waits; the pump duration; screenshot-hint's pause
    int32_t number = 0;      // expect-value
    bool simulate = false;   // install
    bool noOwner = false;    // install: hWnd 0 instead of the main window
    TTarget target = TTarget::NONE;
    bool force = false;       // press-continue, press-enter: also when the control is disabled
    std::vector<TStep> then;  // after, on-memo: the one step they run later
};

// A malformed script: the message names the line.
class TScriptError : public std::runtime_error {
  public:
    TScriptError(int line, const std::string& what) : std::runtime_error(what), line(line) {}
    int line;
};

constexpr uint32_t DEFAULT_WAIT_MS = 5000;

// Parses the whole script; throws TScriptError at the first bad line.
std::vector<TStep> ParseScript(const std::vector<std::wstring>& lines);

// The step's name as written in scripts.
const wchar_t* StepName(TStepKind kind);

}  // namespace host
