/*
 * Turns script lines into a list of steps and checks names, arguments and ranges before the caller
 * gets any of them. Each line is split into its first word and the rest; a table maps the word to
 * a kind, and a switch on that kind reads the rest through a cursor that only moves forward. A
 * step that carries another sends the remainder of its line through the same line parser, so
 * parsing recurses. The first error throws with its line number, and no partial list is returned.
 */
#include "HostScript.h"

#include <cwctype>
#include <initializer_list>
#include <optional>

namespace host {
namespace {

struct TStepInfo {
    const wchar_t* name;
    TStepKind kind;
};

// Read in both directions: ParseLine looks up a kind by name, StepName a name by kind. A kind
// without a row cannot be written in a script and prints as "?".
constexpr TStepInfo STEPS[] = {
    {L"install", TStepKind::INSTALL},
    {L"uninstall", TStepKind::UNINSTALL},
    {L"type-serial", TStepKind::TYPE_SERIAL},
    {L"press-continue", TStepKind::PRESS_CONTINUE},
    {L"press-enter", TStepKind::PRESS_ENTER},
    {L"wait-memo", TStepKind::WAIT_MEMO},
    {L"wait-log", TStepKind::WAIT_LOG},
    {L"wait-temp", TStepKind::WAIT_TEMP},
    {L"expect-memo", TStepKind::EXPECT_MEMO},
    {L"expect-no-memo", TStepKind::EXPECT_NO_MEMO},
    {L"expect-log", TStepKind::EXPECT_LOG},
    {L"expect-no-log", TStepKind::EXPECT_NO_LOG},
    {L"expect-temp", TStepKind::EXPECT_TEMP},
    {L"expect-msgbox", TStepKind::EXPECT_MSGBOX},
    {L"expect-value", TStepKind::EXPECT_VALUE},
    {L"expect-menu", TStepKind::EXPECT_MENU},
    {L"expect-no-menu", TStepKind::EXPECT_NO_MENU},
    {L"pump", TStepKind::PUMP},
    {L"menu", TStepKind::MENU},
    {L"close-probe-window", TStepKind::CLOSE_PROBE_WINDOW},
    {L"screenshot-hint", TStepKind::SCREENSHOT_HINT},
    {L"dump", TStepKind::DUMP},
    {L"mark", TStepKind::MARK},
    {L"clear-log", TStepKind::CLEAR_LOG},
    {L"exit", TStepKind::EXIT},
    {L"after", TStepKind::AFTER},
    {L"on-memo", TStepKind::ON_MEMO},
    {L"on-can", TStepKind::ON_CAN},
    {L"wait-deferred", TStepKind::WAIT_DEFERRED},
    {L"command-message", TStepKind::COMMAND_MESSAGE},
    {L"expect-window", TStepKind::EXPECT_WINDOW},
    {L"expect-controls", TStepKind::EXPECT_CONTROLS},
    {L"expect-control", TStepKind::EXPECT_CONTROL},
};

// Longest wait a script may ask for: ten minutes.
constexpr uint64_t MAX_MS = 600000;

// Makes script text fit for the narrow exception message. Each character outside printable ASCII
// becomes one '?', so a tab or an accented letter still shows its place.
std::string Narrow(const std::wstring& s) {
    std::string out;
    for (wchar_t c : s)
        out += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
    return out;
}

// Reads the arguments of one line from left to right.
class TArgs {
  public:
    TArgs(const std::wstring& rest, int line) : s_(rest), line_(line) {}

    // Being noreturn lets functions such as Text and MenuTarget end in a call to it without
    // returning a value.
    [[noreturn]] void Fail(const std::string& what) const { throw TScriptError(line_, what); }

    void SkipBlanks() {
        while (pos_ < s_.size() && std::iswspace(s_[pos_]))
            ++pos_;
    }
    bool AtEnd() {
        SkipBlanks();
        return pos_ >= s_.size();
    }
    // Gives nullopt at the end of the line and never an empty word, so callers can tell a missing
    // argument by the optional alone.
    std::optional<std::wstring> Word() {
        if (AtEnd()) return std::nullopt;
        size_t start = pos_;
        while (pos_ < s_.size() && !std::iswspace(s_[pos_]))
            ++pos_;
        return s_.substr(start, pos_ - start);
    }
    // A quoted text, after which more arguments may follow, or the rest of the line.
    std::wstring Text(bool& quoted) {
        if (AtEnd()) Fail("a text is missing");
        quoted = s_[pos_] == L'"';
        // Only the first character decides. Without a quote there, the text takes the whole line
        // less its trailing blanks: wait-memo ready 500 looks for "ready 500", while wait-memo
        // "ready" 500 looks for "ready" with a timeout of 500.
        if (!quoted) {
            std::wstring t = s_.substr(pos_);
            while (!t.empty() && std::iswspace(t.back()))
                t.pop_back();
            pos_ = s_.size();
            return t;
        }
        std::wstring t;
        for (++pos_; pos_ < s_.size(); ++pos_) {
            wchar_t c = s_[pos_];
            if (c == L'"') {
                // Steps past the closing quote so that the next argument is read from there. The
                // blank demanded after it rejects input such as "ready"500.
                ++pos_;
                if (pos_ < s_.size() && !std::iswspace(s_[pos_]))
                    Fail("a blank must follow the closing quote");
                return t;
            }
            if (c == L'\\') {
                // A backslash as the last character leaves the loop and is reported as a missing
                // closing quote.
                if (++pos_ >= s_.size()) break;
                c = s_[pos_];
                if (c != L'"' && c != L'\\') Fail("only \\\" and \\\\ may be escaped");
            }
            t += c;
        }
        Fail("the quoted text has no closing quote");
    }
    // Reads a decimal whole number whose magnitude may not exceed max. The limit applies to both
    // signs, so with 0x7fffffff the lowest value is -2147483647. Where negatives are not allowed,
    // a minus sign fails the digit check like any other stray character.
    int64_t Number(bool allowNegative, uint64_t max, const char* what) {
        auto w = Word();
        if (!w) Fail(std::string(what) + " is missing");
        const std::wstring& t = *w;
        size_t i = 0;
        bool negative = allowNegative && !t.empty() && t[0] == L'-';
        if (negative) i = 1;
        if (i >= t.size()) Fail(std::string(what) + " is not a number: " + Narrow(t));
        uint64_t v = 0;
        for (; i < t.size(); ++i) {
            if (t[i] < L'0' || t[i] > L'9')
                Fail(std::string(what) + " is not a number: " + Narrow(t));
            v = v * 10 + static_cast<uint64_t>(t[i] - L'0');
            // Checked after each digit, so v is at most max before the next multiplication and
            // cannot overflow with the limits used here. With 600000 as the limit, 6000000 passes
            // for six digits and fails on the seventh.
            if (v > max) Fail(std::string(what) + " is out of range: " + Narrow(t));
        }
        return negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    }
    // The rest of the line, for a step that carries another step.
    std::wstring Rest() {
        SkipBlanks();
        std::wstring t = s_.substr(pos_);
        pos_ = s_.size();
        return t;
    }
    void End() {
        if (!AtEnd()) Fail("unexpected argument: " + Narrow(s_.substr(pos_)));
    }

  private:
    // A reference, not a copy: the string passed in must outlive the reader, as ParseLine's own
    // parameter does.
    const std::wstring& s_;
    size_t pos_ = 0;
    int line_;
};

TTarget MenuTarget(TArgs& a) {
    // A missing word compares unequal to both names, so it ends in the same error as a wrong one.
    auto w = a.Word();
    if (w == L"about") return TTarget::ABOUT;
    if (w == L"kvi") return TTarget::KVI;
    a.Fail("expected 'about' or 'kvi'");
}

// Declared ahead because ParseCarried and ParseLine call each other.
TStep ParseLine(const std::wstring& name, const std::wstring& rest, int line);

// Steps that act at once and return: only these may run inside a wait of the option. A step
// that pumps messages itself, or that defers another, would nest the host's loop in it.
bool Deferrable(TStepKind k) {
    switch (k) {
        case TStepKind::WAIT_MEMO:
        case TStepKind::WAIT_LOG:
        case TStepKind::WAIT_TEMP:
        case TStepKind::PUMP:
        case TStepKind::SCREENSHOT_HINT:
        case TStepKind::EXIT:
        case TStepKind::AFTER:
        case TStepKind::ON_MEMO:
        case TStepKind::WAIT_DEFERRED:
            return false;
        // A kind not listed above may be carried, so a new step that waits or pumps messages has
        // to be added to the list.
        default:
            return true;
    }
}

// The step that after and on-memo carry: the rest of their line.
void ParseCarried(TArgs& a, TStep& step, int line) {
    std::wstring rest = a.Rest();
    if (rest.empty()) a.Fail("the step to run is missing");
    size_t end = 0;
    while (end < rest.size() && !std::iswspace(rest[end]))
        ++end;
    // For after 500 mark start, the rest is "mark start", which splits into "mark" and " start".
    // The outer line number goes along, so an error in the carried step names the line it stands
    // on. Parsing comes before the Deferrable check, since the kind is known only then.
    TStep carried = ParseLine(rest.substr(0, end), rest.substr(end), line);
    if (!Deferrable(carried.kind))
        a.Fail("'" + Narrow(rest.substr(0, end)) + "' cannot run later: it waits or defers itself");
    step.then.push_back(std::move(carried));
}

TTarget WordTarget(TArgs& a, std::initializer_list<std::pair<const wchar_t*, TTarget>> words,
                   const std::string& expected) {
    auto w = a.Word();
    for (const auto& [text, target] : words)
        if (w == text) return target;
    a.Fail(expected);
}

// Finds the kind by exact, case-sensitive name, then reads the arguments that kind takes. Fields
// the kind doesn't use keep their defaults. Every branch must use up the whole line, by End, by a
// loop over the words or by ParseCarried, or else extra arguments would go unnoticed.
TStep ParseLine(const std::wstring& name, const std::wstring& rest, int line) {
    TArgs a(rest, line);
    TStep step;
    step.line = line;
    bool found = false;
    for (const auto& info : STEPS) {
        if (name == info.name) {
            step.kind = info.kind;
            found = true;
        }
    }
    // Must come before the switch: an unset kind is zero, which is INSTALL, so an unknown name
    // would be parsed as an install step.
    if (!found) a.Fail("unknown step '" + Narrow(name) + "'");

    bool quoted = false;
    switch (step.kind) {
        case TStepKind::INSTALL:
            while (auto w = a.Word()) {
                // Any word but simulate selects noOwner for the moment, so the word has to be
                // checked before the flag is tested. Otherwise install no-owner foo would report
                // foo as repeated. The words may come in either order.
                bool& flag = *w == L"simulate" ? step.simulate : step.noOwner;
                if (*w != L"simulate" && *w != L"no-owner")
                    a.Fail("install takes 'simulate' and 'no-owner', not: " + Narrow(*w));
                if (flag) a.Fail("repeated: " + Narrow(*w));
                flag = true;
            }
            break;
        case TStepKind::TYPE_SERIAL:
        case TStepKind::EXPECT_MEMO:
        case TStepKind::EXPECT_NO_MEMO:
        case TStepKind::EXPECT_LOG:
        case TStepKind::EXPECT_NO_LOG:
        case TStepKind::EXPECT_TEMP:
        case TStepKind::EXPECT_MSGBOX:
            step.text = a.Text(quoted);
            a.End();
            break;
        case TStepKind::WAIT_MEMO:
        case TStepKind::WAIT_LOG:
        case TStepKind::WAIT_TEMP:
            step.text = a.Text(quoted);
            step.timeoutMs = DEFAULT_WAIT_MS;
            // A number can follow only a quoted text, as an unquoted one has already taken the
            // line. Without it the default of 5000 ms stands; 0 is accepted.
            if (quoted && !a.AtEnd())
                step.timeoutMs = static_cast<uint32_t>(a.Number(false, MAX_MS, "the timeout"));
            a.End();
            break;
        case TStepKind::EXPECT_VALUE:
            // Number has limited the magnitude to 0x7fffffff, so the cast to 32 bits loses
            // nothing.
            step.number = static_cast<int32_t>(a.Number(true, 0x7fffffff, "the value"));
            a.End();
            break;
        case TStepKind::EXPECT_MENU:
        case TStepKind::EXPECT_NO_MENU:
        case TStepKind::MENU:
            step.target = MenuTarget(a);
            a.End();
            break;
        case TStepKind::PUMP:
            step.timeoutMs = static_cast<uint32_t>(a.Number(false, MAX_MS, "the duration"));
            a.End();
            break;
        case TStepKind::MARK:
            if (auto w = a.Word()) step.text = *w;
            // Word never returns an empty string, so empty text means that no name was given. The
            // name is a single word; a second one fails in End.
            if (step.text.empty()) a.Fail("mark takes a name");
            a.End();
            break;
        case TStepKind::SCREENSHOT_HINT:
            // The name is optional here, unlike mark's: without one the text stays empty.
            if (auto w = a.Word()) step.text = *w;
            a.End();
            break;
        case TStepKind::DUMP: {
            auto w = a.Word();
            if (w == L"memo")
                step.target = TTarget::MEMO;
            else if (w == L"log")
                step.target = TTarget::LOG;
            else if (w == L"temp")
                step.target = TTarget::TEMP;
            else if (w == L"resources")
                step.target = TTarget::RESOURCES;
            else
                a.Fail("dump takes 'memo', 'log', 'temp' or 'resources'");
            a.End();
            break;
        }
        case TStepKind::PRESS_CONTINUE:
        case TStepKind::PRESS_ENTER:
            if (auto w = a.Word()) {
                if (*w != L"force")
                    a.Fail("unexpected argument: " + Narrow(*w) + " (only 'force' may follow)");
                step.force = true;
            }
            a.End();
            break;
        case TStepKind::AFTER:
            step.timeoutMs = static_cast<uint32_t>(a.Number(false, MAX_MS, "the delay"));
            ParseCarried(a, step, line);
            break;
        case TStepKind::ON_MEMO:
        case TStepKind::ON_CAN:
            step.text = a.Text(quoted);
            // Unquoted, on-memo done dump log would take "done dump log" as its text and leave no
            // step to carry.
            if (!quoted)
                a.Fail("the text of " + Narrow(name) + " must be quoted: a step follows it");
            ParseCarried(a, step, line);
            break;
        case TStepKind::WAIT_DEFERRED:
            step.timeoutMs = DEFAULT_WAIT_MS;
            if (!a.AtEnd())
                step.timeoutMs = static_cast<uint32_t>(a.Number(false, MAX_MS, "the timeout"));
            a.End();
            break;
        case TStepKind::COMMAND_MESSAGE:
            step.number = static_cast<int32_t>(a.Number(true, 0x7fffffff, "the command id"));
            a.End();
            break;
        case TStepKind::EXPECT_WINDOW:
            step.target = WordTarget(a,
                                     {{L"normal", TTarget::NORMAL},
                                      {L"minimized", TTarget::MINIMIZED},
                                      {L"gone", TTarget::GONE}},
                                     "expected 'normal', 'minimized' or 'gone'");
            a.End();
            break;
        case TStepKind::EXPECT_CONTROLS:
            step.target =
                WordTarget(a, {{L"enabled", TTarget::ENABLED}, {L"disabled", TTarget::DISABLED}},
                           "expected 'enabled' or 'disabled'");
            a.End();
            break;
        case TStepKind::EXPECT_CONTROL:
            step.target = WordTarget(a,
                                     {{L"block", TTarget::BLOCK},
                                      {L"probe", TTarget::PROBE},
                                      {L"untouched", TTarget::UNTOUCHED}},
                                     "expected 'block', 'probe' or 'untouched'");
            a.End();
            break;
        // Kinds that take no arguments, such as uninstall and clear-log, end here, so a stray word
        // after them is an error.
        default:
            a.End();
            break;
    }
    return step;
}

}  // namespace

std::vector<TStep> ParseScript(const std::vector<std::wstring>& lines) {
    std::vector<TStep> steps;
    int number = 0;
    for (std::wstring line : lines) {
        // Counted before blank and comment lines are skipped, so that reported numbers match the
        // script's own lines.
        ++number;
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        size_t start = 0;
        while (start < line.size() && std::iswspace(line[start]))
            ++start;
        // A '#' starts a comment only as the first non-blank character. Later in a line it belongs
        // to the arguments, so dump log # x is rejected.
        if (start == line.size() || line[start] == L'#') continue;
        size_t end = start;
        while (end < line.size() && !std::iswspace(line[end]))
            ++end;
        // The rest keeps its leading blank, which TArgs skips, and is empty when the name ends the
        // line.
        steps.push_back(ParseLine(line.substr(start, end - start), line.substr(end), number));
    }
    return steps;
}

// The result points to a string literal in the table, so it stays valid and must not be freed.
const wchar_t* StepName(TStepKind kind) {
    for (const auto& info : STEPS)
        if (info.kind == kind) return info.name;
    return L"?";
}

}  // namespace host
