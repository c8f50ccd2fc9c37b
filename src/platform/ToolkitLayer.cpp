// The toolkit layer's own half: the controls' state, which the backend mirrors, and the one catch
// boundary of their handlers.
#include "platform/Widgets.h"

#include <exception>
#include <utility>

#include "core/KviErrors.h"
#include "core/KviStatus.h"
#include "platform/WidgetBackend.h"

namespace plat {

namespace {

std::wstring NameOr(const std::wstring& name, const wchar_t* fallback) {
    return name.empty() ? std::wstring(fallback) : name;
}

}  // namespace

namespace {
// This is a depth, not a flag: a handler that dispatches messages can start another one, which
// takes the count to 2 and back to 1 before the outer handler goes on.
int g_handlersRunning = 0;
// Ties the count to a scope, so that it drops again on the early return after success as well as
// after a failure.
struct THandlerScope {
    THandlerScope() { ++g_handlersRunning; }
    ~THandlerScope() { --g_handlersRunning; }
};
}  // namespace

int HandlersRunning() {
    return g_handlersRunning;
}

// An empty handler returns before it is counted, and `recover` does not run for it. Otherwise
// `recover` runs only after an exception, even when reporting that exception failed too.
void RunHandler(const std::wstring& what, const std::function<void()>& handler,
                const std::function<void()>& recover) {
    if (!handler) return;
    // Lives until the function returns, so HandlersRunning() is still above 0 while the failure is
    // reported and `recover` runs.
    THandlerScope scope;
    std::wstring reason;
    try {
        handler();
        return;
    } catch (const std::exception& e) {
        reason = FromUtf8(e.what());
    } catch (...) {
        reason = L"unknown error";
    }
    // Reporting and recovering must not throw either; a second failure is dropped.
    try {
        AppendStatus(what + L" failed: " + reason);
    } catch (...) {
    }
    if (!recover) return;
    try {
        recover();
    } catch (...) {
    }
}

// Only records kind and geometry. The backend's Create has to wait for the concrete constructor,
// because the derived members do not exist yet here.
TWidget::TWidget(TWidgetKind kind, TWidget* parent, int left, int top, int width, int height)
    : kind_(kind), parent_(parent), left_(left), top_(top), width_(width), height_(height) {}

// The derived part is already gone at this point, so the backend can use only what TWidget itself
// holds. A form closed with TCloseAction::Free comes through Destroy a second time here.
TWidget::~TWidget() {
    backend::Destroy(*this);
}

// Carries no value, only what changed. Setters therefore store the new state first and call this
// last.
void TWidget::Changed(TProp what) {
    backend::Update(*this, what);
}

void TWidget::SetVisible(bool v) {
    visible_ = v;
    Changed(TProp::Visible);
}

void TWidget::SetEnabled(bool v) {
    enabled_ = v;
    Changed(TProp::Enabled);
}

// Focus is not kept as state here; the request just goes to the backend.
void TWidget::SetFocus() {
    Changed(TProp::Focus);
}

void TWidget::Repaint() {
    backend::Repaint(*this);
}

std::wstring TWidget::Text() const {
    return backend::ReadText(*this);
}

void TWidget::SetText(const std::wstring& text) {
    textCache = text;
    Changed(TProp::Text);
}

TLabel::TLabel(TWidget* parent, int left, int top, const std::wstring& caption)
    : TWidget(TWidgetKind::Label, parent, left, top, 0, 0) {
    // The caption is set before Create, so the backend finds it when it makes the control. The
    // size passed above is 0 x 0 because a label sizes itself to its caption.
    textCache = caption;
    backend::Create(*this);
}

TPanel::TPanel(TWidget* parent, int left, int top, int width, int height, TBevel outer,
               TBevel inner)
    : TWidget(TWidgetKind::Panel, parent, left, top, width, height), outer_(outer), inner_(inner) {
    backend::Create(*this);
}

TIcon::TIcon(TWidget* parent, int left, int top)
    : TWidget(TWidgetKind::Icon, parent, left, top, 32, 32) {
    backend::Create(*this);
}

TEdit::TEdit(TWidget* parent, int left, int top, int width, int height)
    : TWidget(TWidgetKind::Edit, parent, left, top, width, height) {
    backend::Create(*this);
}

// Like a disabled control on Windows, a disabled one here gets no mouse or keyboard input.
void TEdit::PerformClick() {
    if (!Enabled()) return;
    RunHandler(NameOr(Name, L"Edit") + L" click", OnClick, OnError);
}

void TEdit::PerformKeyDown(int virtualKey) {
    // An unset OnKeyDown must be caught here: the lambda below is never empty, so RunHandler would
    // run it, and the resulting std::bad_function_call would be reported as a failed key handler.
    if (!OnKeyDown || !Enabled()) return;
    RunHandler(
        NameOr(Name, L"Edit") + L" key", [&] { OnKeyDown(virtualKey); }, OnError);
}

void TEdit::SetTextColor(TTextColor c) {
    color_ = c;
    Changed(TProp::TextColor);
}

void TEdit::SetReadOnly(bool r) {
    readOnly_ = r;
    Changed(TProp::ReadOnly);
}

TMemo::TMemo(TWidget* parent, int left, int top, int width, int height)
    : TWidget(TWidgetKind::Memo, parent, left, top, width, height) {
    backend::Create(*this);
}

void TMemo::AppendLine(const std::wstring& line) {
    backend::MemoAppend(*this, line);
}

// Splits at CR, LF or CR LF. Empty lines in the middle are kept, but a break at the very end adds
// none: "a\r\n\r\nb\r\n" gives "a", "" and "b".
std::vector<std::wstring> TMemo::Lines() const {
    std::vector<std::wstring> lines;
    std::wstring text = Text();
    std::wstring cur;
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c == L'\r' || c == L'\n') {
            lines.push_back(cur);
            cur.clear();
            // Skips the LF of a CR LF pair, which would otherwise count as a second, empty line.
            if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

TButton::TButton(TWidget* parent, int left, int top, int width, int height,
                 const std::wstring& caption)
    : TWidget(TWidgetKind::Button, parent, left, top, width, height) {
    textCache = caption;
    backend::Create(*this);
}

void TButton::PerformClick() {
    if (!Enabled()) return;
    RunHandler(NameOr(Name, L"Button") + L" click", OnClick, OnError);
}

TProgressBar::TProgressBar(TWidget* parent, int left, int top, int width, int height)
    : TWidget(TWidgetKind::ProgressBar, parent, left, top, width, height) {
    backend::Create(*this);
}

void TProgressBar::SetRange(int min, int max) {
    min_ = min;
    max_ = max;
    // Pulls the position into the new range: at 80, SetRange(0, 50) leaves it at 50. Only
    // TProp::Range is signalled, even when the position moved.
    if (pos_ < min_) pos_ = min_;
    if (pos_ > max_) pos_ = max_;
    Changed(TProp::Range);
}

void TProgressBar::StepIt() {
    // Like the common control: past the top, the position wraps to the bottom.
    pos_ += step_;
    // The overshoot is carried over: with range 0 to 100 and step 10, 95 goes to 105 and then to
    // 5. Exactly 100 stays, so a full bar is seen before it wraps.
    if (pos_ > max_) pos_ = min_ + (pos_ - max_);
    Changed(TProp::Position);
}

void TProgressBar::SetPosition(int pos) {
    pos_ = pos < min_ ? min_ : (pos > max_ ? max_ : pos);
    Changed(TProp::Position);
}

TChart::TChart(TWidget* parent, int left, int top, int width, int height)
    : TWidget(TWidgetKind::Chart, parent, left, top, width, height) {
    backend::Create(*this);
}

bool TChart::SetPicture(TPicture picture) {
    // Compares the whole picture, shape by shape, so callers can pass a freshly built one each
    // time without causing a repaint.
    if (picture == picture_) return false;
    picture_ = std::move(picture);
    Changed(TProp::Picture);
    return true;
}

TForm::TForm(const std::wstring& caption, int width, int height)
    : TWidget(TWidgetKind::Form, nullptr, 0, 0, width, height) {
    textCache = caption;
    // Widgets start visible, but a form stays hidden until Show. This has to be set before Create
    // reads the state.
    visible_ = false;
    backend::Create(*this);
}

TForm::~TForm() = default;

void TForm::SetOwnerWindow(intptr_t hwnd) {
    owner_ = hwnd;
    Changed(TProp::Owner);
}

void TForm::Show() {
    if (destroyed_) return;
    visible_ = true;
    backend::FormShow(*this);
    if (OnShow) OnShow();
}

void TForm::Hide() {
    if (destroyed_) return;
    visible_ = false;
    backend::FormHide(*this);
}

TWindowState TForm::WindowState() const {
    // The backend is asked while the window exists; afterwards the last state set through
    // SetWindowState is the answer.
    return destroyed_ ? state_ : backend::FormState(*this);
}

void TForm::SetWindowState(TWindowState s) {
    if (destroyed_) return;
    state_ = s;
    backend::SetFormState(*this, s);
}

// Without an OnClose the form is just hidden. If OnClose throws, the form stays as it was.
void TForm::Close() {
    if (destroyed_) return;
    TCloseAction action = TCloseAction::Hide;
    if (OnClose) OnClose(action);
    switch (action) {
        case TCloseAction::Hide:
            Hide();
            break;
        case TCloseAction::Minimize:
            SetWindowState(TWindowState::Minimized);
            break;
        case TCloseAction::Free:
            DestroyNative();
            break;
    }
}

// Ends the native window but not this object, which its owner still has to delete. From then on
// Show, Hide, Close and SetWindowState do nothing, and Handle gives 0.
void TForm::DestroyNative() {
    visible_ = false;
    backend::Destroy(*this);
    destroyed_ = true;
}

void TForm::HandleActivate() {
    RunHandler(NameOr(Name, L"Window") + L" activation", OnActivate, OnError);
}

void TForm::HandleClose() {
    // Wraps the whole of Close, so that a failure in hiding or destroying the window is caught as
    // well as one in OnClose.
    RunHandler(
        NameOr(Name, L"Window") + L" close", [this] { Close(); }, OnError);
}

intptr_t TForm::Handle() const {
    return destroyed_ ? 0 : backend::FormHandle(*this);
}

// A new timer is disabled, and the backend hears of it only at the first SetEnabled.
TTimer::TTimer(TForm* owner, uint32_t intervalMs) : owner_(owner), interval_(intervalMs) {}

TTimer::~TTimer() {
    backend::TimerDestroy(*this);
}

void TTimer::Fire() {
    RunHandler(NameOr(Name, L"Timer") + L" tick", OnTimer, OnError);
}

void TTimer::SetEnabled(bool e) {
    enabled_ = e;
    backend::TimerUpdate(*this);
}

}  // namespace plat
