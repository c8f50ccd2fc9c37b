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
enum class TWidgetKind { Form, Panel, Label, Edit, Memo, Button, ProgressBar };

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
    Focus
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
    TPanel(TWidget* parent, int left, int top, int width, int height)
        : TWidget(TWidgetKind::Panel, parent, left, top, width, height) {}
};

class TLabel : public TWidget {
  public:
    TLabel(TWidget* parent, int left, int top, const std::wstring& caption);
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
    bool IsDefault() const { return default_; }
    void SetDefault(bool d) { default_ = d; }
    std::function<void()> OnClick;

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
    void SetMinimizeBox(bool b) { minimizeBox_ = b; }
    bool MinimizeBox() const { return minimizeBox_; }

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

    // Called by the backend.
    void HandleActivate() {
        if (OnActivate) OnActivate();
    }

  private:
    void DestroyNative();
    intptr_t owner_ = 0;
    bool centered_ = true;
    int posLeft_ = 0, posTop_ = 0;
    bool minimizeBox_ = true;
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

    TNative* native = nullptr;

  private:
    TForm* owner_;
    uint32_t interval_;
    bool enabled_ = false;
};

}  // namespace plat
