#pragma once
// The window toolkit layer: a few small control classes that keep their state here and mirror
// it into real Win32 controls (win32 backend) or keep it in memory only (headless backend), so
// the forms in src/ui read like the window's own description and run on both.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat {

enum class TTextColor { WindowText, GrayText };
enum class TWindowState { Normal, Minimized };
enum class TCloseAction { Hide, Minimize, Free };
enum class TWidgetKind { Form, Panel, Label, Edit, Memo, Button, ProgressBar, Icon, Chart };
enum class TBevel { None, Raised, Lowered };

// The one catch boundary of every window, control and timer handler. Runs `handler`; an
// exception that escapes it becomes the status line "<what> failed: <reason>" (AppendStatus),
// after which `recover` runs to put the window back into a usable state. Nothing escapes:
// an exception must never unwind into a window procedure, the system or the host.
void RunHandler(const std::wstring& what, const std::function<void()>& handler,
                const std::function<void()>& recover = {});

// How many handlers are running on this thread right now (waits dispatch messages, so they
// nest). A window whose handler may still be on the stack is not freed while this is above 0.
int HandlersRunning();

// What changed, so a backend updates only that.
enum class TProp {
    Visible,
    Enabled,
    Text,
    TextColor,
    ReadOnly,
    Range,
    Position,
    Owner,
    State,
    Focus,
    Default,
    BorderIcons,
    Picture
};

struct TNative;  // the backend's own data for one widget

class TWidget {
  public:
    TWidget(TWidgetKind kind, TWidget* parent, int left, int top, int width, int height);
    virtual ~TWidget();
    TWidget(const TWidget&) = delete;
    TWidget& operator=(const TWidget&) = delete;

    TWidgetKind Kind() const { return kind_; }
    TWidget* Parent() const { return parent_; }
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v);
    void SetFocus();
    // Paints the widget now, without waiting for the message loop.
    void Repaint();

    // Caption of a form, label or button; contents of an edit or memo.
    std::wstring Text() const;
    void SetText(const std::wstring& text);

    // Names the control in status lines about its failed handlers.
    std::wstring Name;
    // Runs after one of this control's handlers failed and was reported.
    std::function<void()> OnError;

    TNative* native = nullptr;  // owned by the backend
    std::wstring textCache;     // the last text known here
  protected:
    void Changed(TProp what);
    bool visible_ = true;
    bool enabled_ = true;

  private:
    TWidgetKind kind_;
    TWidget* parent_;
    int left_, top_, width_, height_;
};

class TPanel : public TWidget {
  public:
    // The outer bevel is raised and the inner one absent unless given otherwise.
    TPanel(TWidget* parent, int left, int top, int width, int height, TBevel outer = TBevel::Raised,
           TBevel inner = TBevel::None);
    TBevel BevelOuter() const { return outer_; }
    TBevel BevelInner() const { return inner_; }

  private:
    TBevel outer_, inner_;
};

// The program icon, 32 x 32.
class TIcon : public TWidget {
  public:
    TIcon(TWidget* parent, int left, int top);
};

// Sizes itself to its caption, up to MaxWidth (96-DPI pixels; 0 for the parent's edge), past
// which the caption ends in an ellipsis.
class TLabel : public TWidget {
  public:
    TLabel(TWidget* parent, int left, int top, const std::wstring& caption);
    int MaxWidth() const { return maxWidth_; }
    void SetMaxWidth(int w) {
        maxWidth_ = w;
        Changed(TProp::Text);
    }

  private:
    int maxWidth_ = 0;
};

class TEdit : public TWidget {
  public:
    TEdit(TWidget* parent, int left, int top, int width, int height);
    TTextColor TextColor() const { return color_; }
    void SetTextColor(TTextColor c);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool r);

    std::function<void()> OnClick;
    std::function<void(int virtualKey)> OnKeyDown;

    // Called by the backend for a mouse click and a key press; run the handlers inside the
    // catch boundary.
    void PerformClick();
    void PerformKeyDown(int virtualKey);

  private:
    TTextColor color_ = TTextColor::WindowText;
    bool readOnly_ = false;
};

class TMemo : public TWidget {
  public:
    TMemo(TWidget* parent, int left, int top, int width, int height);
    // Appends one line at the end; lines are never edited or removed by the option.
    void AppendLine(const std::wstring& line);
    std::vector<std::wstring> Lines() const;
};

class TButton : public TWidget {
  public:
    TButton(TWidget* parent, int left, int top, int width, int height, const std::wstring& caption);
    int32_t Tag() const { return tag_; }
    void SetTag(int32_t t) { tag_ = t; }
    // The default button is pressed by Enter anywhere in its form.
    bool IsDefault() const { return default_; }
    void SetDefault(bool d) {
        default_ = d;
        Changed(TProp::Default);
    }
    std::function<void()> OnClick;
    // A click by the operator (or the backend's Enter): runs OnClick inside the catch boundary.
    void PerformClick();

  private:
    int32_t tag_ = 0;
    bool default_ = false;
};

class TProgressBar : public TWidget {
  public:
    TProgressBar(TWidget* parent, int left, int top, int width, int height);
    void SetRange(int min, int max);
    int Min() const { return min_; }
    int Max() const { return max_; }
    void SetStep(int step) { step_ = step; }
    int Step() const { return step_; }
    void StepIt();
    int Position() const { return pos_; }
    void SetPosition(int pos);

  private:
    int min_ = 0, max_ = 100, step_ = 10, pos_ = 0;
};

// A picture of plain shapes for a TChart, in 96-DPI pixels from the chart's top-left corner;
// the backend scales it to the window's DPI.
struct TRgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const TRgb&) const = default;
};
struct TPixelPoint {
    int x = 0, y = 0;
    bool operator==(const TPixelPoint&) const = default;
};
enum class TFill { Solid, Diagonal, Cross };  // hatched in `ink` over `colour`
enum class TAlign { Left, Centre, Right };
struct TShape {
    enum class TKind { Rect, Frame, Polyline, Text } kind = TKind::Rect;
    // Rect and Frame: the two corners; Polyline: its points; Text: the top of its anchor.
    std::vector<TPixelPoint> points;
    TRgb colour;  // the fill, line or text colour
    TRgb ink;     // the hatching
    TFill fill = TFill::Solid;
    int width = 1;  // of a line
    std::wstring text;
    TAlign align = TAlign::Left;
    bool operator==(const TShape&) const = default;
};
struct TPicture {
    TRgb background{255, 255, 255};
    std::vector<TShape> shapes;  // drawn in order
    bool operator==(const TPicture&) const = default;
};

// Draws a picture, double-buffered; repainted only when a new picture differs from the last.
class TChart : public TWidget {
  public:
    TChart(TWidget* parent, int left, int top, int width, int height);
    const TPicture& Picture() const { return picture_; }
    // False when the picture was the same and nothing was repainted.
    bool SetPicture(TPicture picture);

  private:
    TPicture picture_;
};

// A top-level window. Its client area is width x height at 96 DPI.
class TForm : public TWidget {
  public:
    TForm(const std::wstring& caption, int width, int height);
    ~TForm() override;

    // The host's main window (0 for none): the form becomes a pop-up owned by it.
    void SetOwnerWindow(intptr_t hwnd);
    intptr_t OwnerWindow() const { return owner_; }
    void CenterOnDesktop() { centered_ = true; }
    void SetPosition(int left, int top) {
        posLeft_ = left;
        posTop_ = top;
        centered_ = false;
    }
    bool Centered() const { return centered_; }
    int PosLeft() const { return posLeft_; }
    int PosTop() const { return posTop_; }
    // Caption-bar buttons.
    void SetMinimizeBox(bool b) {
        minimizeBox_ = b;
        Changed(TProp::BorderIcons);
    }
    bool MinimizeBox() const { return minimizeBox_; }
    void SetSystemMenu(bool b) {
        systemMenu_ = b;
        Changed(TProp::BorderIcons);
    }
    bool SystemMenu() const { return systemMenu_; }

    void Show();  // shows and brings to front; runs OnShow
    void Hide();
    TWindowState WindowState() const;
    void SetWindowState(TWindowState s);
    // The operator's or the program's close: OnClose decides what happens.
    void Close();
    bool Destroyed() const { return destroyed_; }

    // A native window handle for debugging and tests (0 on the headless backend).
    intptr_t Handle() const;

    std::function<void()> OnShow;
    std::function<void()> OnActivate;
    std::function<void(TCloseAction&)> OnClose;

    // Called by the backend when the window becomes active and when the operator closes it;
    // run the handlers inside the catch boundary.
    void HandleActivate();
    void HandleClose();

  private:
    void DestroyNative();
    intptr_t owner_ = 0;
    bool centered_ = true;
    int posLeft_ = 0, posTop_ = 0;
    bool minimizeBox_ = true;
    bool systemMenu_ = true;
    bool destroyed_ = false;
    TWindowState state_ = TWindowState::Normal;
    friend struct TFormAccess;
};

// A window timer on this thread's message loop.
class TTimer {
  public:
    explicit TTimer(TForm* owner, uint32_t intervalMs);
    ~TTimer();
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool e);
    uint32_t Interval() const { return interval_; }
    TForm* Owner() const { return owner_; }
    std::function<void()> OnTimer;
    std::wstring Name;
    std::function<void()> OnError;  // after OnTimer failed and was reported
    // Called by the backend on each tick: runs OnTimer inside the catch boundary.
    void Fire();

    TNative* native = nullptr;

  private:
    TForm* owner_;
    uint32_t interval_;
    bool enabled_ = false;
};

}  // namespace plat
