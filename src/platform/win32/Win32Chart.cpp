// The win32 toolkit backend, part three: the chart control, which paints a TPicture with GDI.
// It paints into a bitmap of its own first and copies that to the screen in one go, so a
// picture that changes every second does not flicker; every pen and brush it makes goes again
// before the paint ends, so the process's GDI objects stay as many as they were.
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/win32/WidgetsWin.h"

namespace plat::win32 {
namespace {

COLORREF Colour(const TRgb& c) {
    return RGB(c.r, c.g, c.b);
}

// Selects an object into a DC for the scope, and the previous one back.
class TSelection {
  public:
    TSelection(HDC dc, HGDIOBJ object)
        : dc_(dc), old_(object ? SelectObject(dc, object) : nullptr) {}
    ~TSelection() {
        if (old_) SelectObject(dc_, old_);
    }
    TSelection(const TSelection&) = delete;
    TSelection& operator=(const TSelection&) = delete;

  private:
    HDC dc_;
    HGDIOBJ old_;
};

class TPainter {
  public:
    TPainter(HDC dc, UINT dpi) : dc_(dc), dpi_(dpi) {}

    void Draw(const TShape& s) {
        switch (s.kind) {
            case TShape::TKind::Rect:
                FillShape(s);
                break;
            case TShape::TKind::Frame:
                FrameShape(s);
                break;
            case TShape::TKind::Polyline:
                LineShape(s);
                break;
            case TShape::TKind::Text:
                TextShape(s);
                break;
        }
    }

    void Fill(const RECT& r, COLORREF colour) {
        TUniqueGdi brush(CreateSolidBrush(colour));
        if (brush) FillRect(dc_, &r, static_cast<HBRUSH>(brush.get()));
    }

  private:
    int S(int v) const { return Scale(v, dpi_); }

    RECT RectOf(const TShape& s) const {
        if (s.points.size() < 2) return {};
        return {S(s.points[0].x), S(s.points[0].y), S(s.points[1].x), S(s.points[1].y)};
    }

    void FillShape(const TShape& s) {
        const RECT r = RectOf(s);
        Fill(r, Colour(s.colour));
        if (s.fill == TFill::Solid) return;
        TUniqueGdi hatch(CreateHatchBrush(s.fill == TFill::Diagonal ? HS_BDIAGONAL : HS_DIAGCROSS,
                                          Colour(s.ink)));
        if (!hatch) return;
        SetBkMode(dc_, TRANSPARENT);
        FillRect(dc_, &r, static_cast<HBRUSH>(hatch.get()));
    }

    void FrameShape(const TShape& s) {
        const RECT r = RectOf(s);
        TUniqueGdi brush(CreateSolidBrush(Colour(s.colour)));
        if (brush) FrameRect(dc_, &r, static_cast<HBRUSH>(brush.get()));
    }

    void LineShape(const TShape& s) {
        if (s.points.size() < 2) return;
        TUniqueGdi pen(CreatePen(PS_SOLID, std::max(1, S(s.width)), Colour(s.colour)));
        if (!pen) return;
        TSelection use(dc_, pen.get());
        points_.clear();
        for (const auto& p : s.points)
            points_.push_back({S(p.x), S(p.y)});
        Polyline(dc_, points_.data(), static_cast<int>(points_.size()));
    }

    void TextShape(const TShape& s) {
        if (s.points.empty()) return;
        UINT align = TA_TOP | TA_NOUPDATECP;
        if (s.align == TAlign::Centre) align |= TA_CENTER;
        if (s.align == TAlign::Right) align |= TA_RIGHT;
        SetTextAlign(dc_, align);
        SetTextColor(dc_, Colour(s.colour));
        SetBkMode(dc_, TRANSPARENT);
        TextOutW(dc_, S(s.points[0].x), S(s.points[0].y), s.text.c_str(),
                 static_cast<int>(s.text.size()));
    }

    HDC dc_;
    UINT dpi_;
    std::vector<POINT> points_;
};

void Render(HDC dc, const RECT& client, const TNative& n) {
    const auto& chart = static_cast<const TChart&>(*n.widget);
    const TPicture& picture = chart.Picture();
    TPainter painter(dc, n.form ? n.form->dpi : 96);
    painter.Fill(client, Colour(picture.background));
    TSelection font(dc, n.form ? n.form->font.get() : nullptr);
    for (const auto& s : picture.shapes)
        painter.Draw(s);
}

// The bitmap the chart paints into, made at the first paint and again when the chart's size
// changed: two GDI objects a chart for its life, not two a paint.
HDC PaintBuffer(TNative& n, HDC screen, const RECT& client) {
    if (n.bufferDC && n.bufferSize.cx == client.right && n.bufferSize.cy == client.bottom)
        return n.bufferDC.get();
    n.bufferDC.reset();
    n.buffer.reset();
    TUniqueMemoryDC dc(CreateCompatibleDC(screen));
    TUniqueGdi bitmap(dc ? CreateCompatibleBitmap(screen, client.right, client.bottom) : nullptr);
    if (!bitmap || !SelectObject(dc.get(), bitmap.get())) return nullptr;
    n.buffer = std::move(bitmap);
    n.bufferDC = std::move(dc);
    n.bufferSize = {client.right, client.bottom};
    return n.bufferDC.get();
}

void PaintChart(HWND hwnd, TNative& n) {
    const TPaintScope paint(hwnd);
    HDC dc = paint.Dc();
    if (!dc) {
        LogFailure(L"painting a chart");
        return;
    }
    const RECT client = paint.Client();
    HDC buffer = PaintBuffer(n, dc, client);
    if (!buffer) {
        // Straight to the screen, flickering, rather than not at all.
        LogFailure(L"making a chart's paint buffer");
        Render(dc, client, n);
    } else {
        Render(buffer, client, n);
        if (!BitBlt(dc, 0, 0, client.right, client.bottom, buffer, 0, 0, SRCCOPY))
            LogFailure(L"copying a chart to the screen");
    }
}

}  // namespace

LRESULT CALLBACK ChartProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* n = reinterpret_cast<TNative*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
        case WM_ERASEBKGND:
            return 1;  // the paint covers every pixel
        case WM_PAINT:
            if (n && n->widget && n->hwnd == hwnd) {
                PaintChart(hwnd, *n);
                return 0;
            }
            break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace plat::win32
