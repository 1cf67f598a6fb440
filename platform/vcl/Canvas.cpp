/*
 * Draws on a QImage in two ways: through a QPainter that Ready begins on first use and keeps, and
 * by direct access to the pixels for thin solid lines, full fills and plain copies. Pen, brush and
 * font changes only set dirty flags, which Ready applies before the next painter drawing. Code
 * that reads, writes or replaces the image itself has to call Flush first, so that the painter is
 * ended. A drawing that did something ends in Touch, which calls notify once per Rearm and
 * OnChange each time. TBitmap owns its image and lends it to its canvas.
 */
#include "platform/vcl/Canvas.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/vcl/QtBridge.h"
#include "platform/vcl/QtCanvas.h"
#include "platform/vcl/QtGraphics.h"

namespace vcl {

// --- pens and brushes ---

template <class T, class V> static void Change(T& field, V v, TNotifyEvent& onChange, TObject* self)
{
    // An equal value reports nothing, so setting the same colour again does not make the canvas
    // set up its pen or brush anew.
    if (field == v)
        return;
    field = v;
    if (onChange)
        onChange(self);
}

void TPen::SetColor(TColor v)
{
    Change(FColor, v, OnChange, this);
}
void TPen::SetWidth(int v)
{
    Change(FWidth, std::max(1, v), OnChange, this);
}
void TPen::SetStyle(TPenStyle v)
{
    Change(FStyle, v, OnChange, this);
}
void TPen::SetMode(TPenMode v)
{
    Change(FMode, v, OnChange, this);
}
void TPen::Changed()
{
    if (OnChange)
        OnChange(this);
}
void TPen::Assign(TPersistent* Source)
{
    // All four fields are copied before the one report, so a handler never sees a half-copied pen.
    // The handler itself is not copied.
    if (auto* p = dynamic_cast<TPen*>(Source)) {
        FColor = p->FColor;
        FWidth = p->FWidth;
        FStyle = p->FStyle;
        FMode = p->FMode;
        Changed();
        return;
    }
    TPersistent::Assign(Source);
}

void TBrush::SetColor(TColor v)
{
    Change(FColor, v, OnChange, this);
}
void TBrush::SetStyle(TBrushStyle v)
{
    Change(FStyle, v, OnChange, this);
}
void TBrush::Changed()
{
    if (OnChange)
        OnChange(this);
}
void TBrush::Assign(TPersistent* Source)
{
    if (auto* b = dynamic_cast<TBrush*>(Source)) {
        FColor = b->FColor;
        FStyle = b->FStyle;
        Changed();
        return;
    }
    TPersistent::Assign(Source);
}

// --- images ---

static QImage::Format QtFormat(TPixelFormat f)
{
    return f == pf24bit ? QImage::Format_BGR888 : QImage::Format_RGB32;
}

QImage NewImage(int width, int height, TPixelFormat format)
{
    // Negative sizes count as 0. A QImage with a zero side is null, and filling it does nothing.
    QImage image(std::max(0, width), std::max(0, height), QtFormat(format));
    image.fill(Qt::white);
    return image;
}

void ResizeImage(QImage& image, int width, int height, const QColor& fill)
{
    width = std::max(0, width);
    height = std::max(0, height);
    if (image.width() == width && image.height() == height)
        return;
    // A null image has no usable format, so RGB32 is taken. What lies outside the old picture
    // keeps the fill colour.
    QImage next(width, height, image.isNull() ? QImage::Format_RGB32 : image.format());
    next.fill(fill);
    if (!image.isNull() && width > 0 && height > 0) {
        // The painter's block ends before next is moved, as a painter must not outlive the picture
        // it draws on. Source mode copies the old pixels without blending.
        QPainter p(&next);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, image);
    }
    image = std::move(next);
}

// --- canvas ---

struct TCanvas::Impl {
    // Not owned; it must stay valid until Attach sets another image or nullptr.
    QImage* image = nullptr;
    std::unique_ptr<QPainter> painter;
    bool penDirty = true;
    bool brushDirty = true;
    bool fontDirty = true;
    bool fillMode = false; // the composition mode last set was for a fill or copy
    std::function<void()> notify;
    bool armed = true;
};

TCanvas::TCanvas() : P(std::make_unique<Impl>())
{
    // The canvas needs these three handlers itself: without them Ready would go on with the old
    // pen, brush or font.
    FPen.OnChange = [this](TObject*) { P->penDirty = true; };
    FBrush.OnChange = [this](TObject*) { P->brushDirty = true; };
    FFont.OnChange = [this](TObject*) { P->fontDirty = true; };
}

TCanvas::~TCanvas() = default;

void CanvasAccess::Attach(TCanvas& c, QImage* image)
{
    Flush(c);
    c.P->image = image;
}

void CanvasAccess::Flush(TCanvas& c)
{
    if (c.P->painter) {
        c.P->painter->end();
        c.P->painter.reset();
    }
}

void CanvasAccess::SetNotify(TCanvas& c, std::function<void()> notify)
{
    c.P->notify = std::move(notify);
}
void CanvasAccess::Rearm(TCanvas& c)
{
    c.P->armed = true;
}

namespace {

QPainter::CompositionMode PenComposition(TPenMode m)
{
    switch (m) {
    case pmXor: return QPainter::RasterOp_SourceXorDestination;
    case pmNot: return QPainter::RasterOp_NotDestination;
    case pmNotXor: return QPainter::RasterOp_NotSourceXorDestination;
    default: return QPainter::CompositionMode_SourceOver;
    }
}

Qt::PenStyle QtPenStyle(TPenStyle s)
{
    switch (s) {
    case psDash: return Qt::DashLine;
    case psDot: return Qt::DotLine;
    case psDashDot: return Qt::DashDotLine;
    case psDashDotDot: return Qt::DashDotDotLine;
    case psClear: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}

QRect ToQRect(const TRect& r)
{
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}

// The painter of a canvas, begun on first use and kept until the image is needed elsewhere.
class Drawing {
public:
    Drawing(std::unique_ptr<QPainter>& painter, QImage* image)
    {
        // An existing painter is used as it is. fresh tells Ready that a new one still has Qt's
        // default pen, brush and font.
        if (!painter && image && !image->isNull()) {
            painter = std::make_unique<QPainter>(image);
            fresh = true;
        }
        p = painter.get();
    }
    QPainter* p = nullptr;
    bool fresh = false;
};

} // namespace

// Applies what changed since the last drawing; nullptr when there is nothing to draw on.
QPainter* CanvasAccess::Ready(TCanvas& c, bool fill)
{
    TCanvas::Impl& impl = *c.P;
    TPen& pen = c.FPen;
    TBrush& brush = c.FBrush;
    TFont& font = c.FFont;
    Drawing d(impl.painter, impl.image);
    QPainter* p = d.p;
    if (!p)
        return nullptr;
    if (d.fresh)
        impl.penDirty = impl.brushDirty = impl.fontDirty = true;
    if (impl.penDirty) {
        // Width 0 is Qt's cosmetic pen, one pixel wide under any transformation.
        QPen q(ToQColor(pen.Color()), pen.Width() <= 1 ? 0 : pen.Width(), QtPenStyle(pen.Style()), Qt::FlatCap,
               Qt::MiterJoin);
        p->setPen(q);
        impl.penDirty = false;
        // The pen's mode may have changed while fillMode stayed equal to fill, and the test below
        // would then skip it.
        impl.fillMode = !fill; // force the composition mode below
    }
    if (impl.brushDirty) {
        p->setBrush(brush.Style() == bsClear ? QBrush(Qt::NoBrush) : QBrush(ToQColor(brush.Color())));
        impl.brushDirty = false;
    }
    if (impl.fontDirty) {
        p->setFont(ToQFont(font));
        impl.fontDirty = false;
    }
    if (d.fresh || impl.fillMode != fill) {
        // Fills and copies ignore the pen mode: with pmXor set, FillRect still replaces the
        // pixels.
        p->setCompositionMode(fill ? QPainter::CompositionMode_Source : PenComposition(pen.Mode()));
        impl.fillMode = fill;
    }
    return p;
}

void CanvasAccess::Touch(TCanvas& c)
{
    c.Touch();
}

void TCanvas::Touch()
{
    if (P->armed && P->notify) {
        // Cleared before the call, so drawing inside notify does not call it again. After that
        // notify stays quiet until Rearm, while OnChange comes with each drawing.
        P->armed = false;
        P->notify();
    }
    if (OnChange)
        OnChange(this);
}

void TCanvas::MoveTo(int x, int y)
{
    FPenPos = {x, y};
}

namespace {

// The pixels of an image that thin lines are drawn into, found once per drawing call.
struct PixelTarget {
    std::uint8_t* bits = nullptr;
    qsizetype bytesPerLine = 0;
    int width = 0;
    int height = 0;
    bool rgb24 = false;
    QRgb rgb = 0;
    TPenMode mode = pmCopy;
};

// Only thin solid lines on the two pixel formats of bitmaps and paint boxes; false otherwise (the
// painter draws them then).
bool PreparePlain(QImage* image, const TPen& pen, PixelTarget& t)
{
    if (!image || image->isNull() || pen.Width() != 1 || pen.Style() != psSolid ||
        (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_BGR888))
        return false;
    t.bits = image->bits(); // detaches once for the whole call
    t.bytesPerLine = image->bytesPerLine();
    t.width = image->width();
    t.height = image->height();
    t.rgb24 = image->format() == QImage::Format_BGR888;
    t.rgb = ToQColor(pen.Color()).rgb() & 0xFFFFFFu;
    t.mode = pen.Mode();
    return true;
}

// One pixel, combined as the pen mode says.
inline void Plot(const PixelTarget& t, int x, int y)
{
    // In pmXor, red FF0000 turns white FFFFFF into 00FFFF; the same line drawn again gives FFFFFF
    // back.
    auto combine = [&t](QRgb old) -> QRgb {
        switch (t.mode) {
        case pmXor: return old ^ t.rgb;
        case pmNot: return ~old;
        case pmNotXor: return ~(old ^ t.rgb);
        default: return t.rgb;
        }
    };
    std::uint8_t* line = t.bits + y * t.bytesPerLine;
    if (t.rgb24) {
        std::uint8_t* px = line + 3 * x;
        // The bytes lie blue, green, red, while combine works on QRgb values, so they are
        // reordered on the way in and out.
        const QRgb v = combine(qRgb(px[2], px[1], px[0]));
        px[0] = static_cast<std::uint8_t>(qBlue(v));
        px[1] = static_cast<std::uint8_t>(qGreen(v));
        px[2] = static_cast<std::uint8_t>(qRed(v));
    } else {
        // Format_RGB32 wants the top byte at FF, but ~ turns it to 00 and a plain copy brings 00,
        // so it is set each time.
        auto* px = reinterpret_cast<QRgb*>(line) + x;
        *px = combine(*px) | 0xFF000000u;
    }
}

// Thin solid lines are drawn pixel by pixel, as the original platform does: from the start
// pixel up to, not including, the end pixel in either direction. False for a line too long to
// walk (the painter draws it then).
bool PlainLine(const PixelTarget& t, int x0, int y0, int x1, int y1)
{
    // The differences are taken in 64 bits, as two int coordinates can lie further apart than an
    // int can hold.
    const long long dx = std::llabs(static_cast<long long>(x1) - x0), dy = std::llabs(static_cast<long long>(y1) - y0);
    if (std::max(dx, dy) > 65536)
        return false;
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    long long err = dx - dy;
    int x = x0, y = y0;
    // This is Bresenham's walk. From (0,0) to (3,1) dx is 3, dy is 1 and err starts at 2; the
    // pixels are (0,0), (1,0) and (2,1), and (3,1) ends the loop undrawn. Equal ends draw nothing.
    while (x != x1 || y != y1) {
        // Pixels outside the picture are walked but not drawn, so a clipped line keeps its course.
        if (x >= 0 && y >= 0 && x < t.width && y < t.height)
            Plot(t, x, y);
        const long long e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x += sx;
        }
        if (e2 < dx) {
            err += dx;
            y += sy;
        }
    }
    return true;
}

} // namespace

void TCanvas::LineTo(int x, int y)
{
    // The array is a temporary that lives until the call returns. Polyline also moves the pen
    // position to (x, y).
    Polyline(std::array{FPenPos, TPoint{x, y}}.data(), 2);
}

// One pass for the whole trace: the image is prepared once, not once per segment.
void TCanvas::Polyline(const TPoint* points, int count)
{
    if (count <= 0)
        return;
    // PlainLine writes straight into the pixels, so the painter has to be ended first.
    CanvasAccess::Flush(*this);
    PixelTarget target;
    const bool plain = PreparePlain(P->image, FPen, target);
    bool drawn = false;
    for (int i = 1; i < count; ++i) {
        const TPoint a = points[i - 1], b = points[i];
        // A plain segment leaves out its end pixel, which the next one draws as its start. Drawn
        // twice in pmXor, the joint would vanish.
        if (plain && PlainLine(target, a.X, a.Y, b.X, b.Y)) {
            drawn = true;
        } else if (QPainter* p = CanvasAccess::Ready(*this, false)) {
            p->drawLine(a.X, a.Y, b.X, b.Y);
            drawn = true;
        }
    }
    FPenPos = points[count - 1];
    if (drawn)
        Touch();
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    // Qt's outline is one pixel larger than its QRect each way: Rectangle(0, 0, 10, 5) passes 9 by
    // 4 and covers 10 by 5 pixels with a thin pen.
    if (QPainter* p = CanvasAccess::Ready(*this, false)) {
        // The outline lies inside the rectangle, as the right and bottom edges are outside it.
        p->drawRect(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
        Touch();
    }
}

void TCanvas::FillRect(const TRect& r)
{
    if (FBrush.Style() == bsClear)
        return;
    // The whole picture in one colour needs no painter.
    if (P->image && !P->image->isNull() && r.Left <= 0 && r.Top <= 0 && r.Right >= P->image->width() &&
        r.Bottom >= P->image->height()) {
        // The image is filled directly, so the painter ends here; the next painter drawing begins
        // a new one and sets everything again.
        CanvasAccess::Flush(*this);
        P->image->fill(ToQColor(FBrush.Color()));
        Touch();
        return;
    }
    if (QPainter* p = CanvasAccess::Ready(*this, true)) {
        p->fillRect(ToQRect(r), ToQColor(FBrush.Color()));
        Touch();
    }
}

void TCanvas::FrameRect(const TRect& r)
{
    if (r.Width() <= 0 || r.Height() <= 0)
        return;
    if (QPainter* p = CanvasAccess::Ready(*this, true)) {
        const QColor c = ToQColor(FBrush.Color());
        p->fillRect(QRect(r.Left, r.Top, r.Width(), 1), c);
        p->fillRect(QRect(r.Left, r.Bottom - 1, r.Width(), 1), c);
        p->fillRect(QRect(r.Left, r.Top, 1, r.Height()), c);
        p->fillRect(QRect(r.Right - 1, r.Top, 1, r.Height()), c);
        Touch();
    }
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
    if (QPainter* p = CanvasAccess::Ready(*this, false)) {
        p->drawEllipse(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
        Touch();
    }
}

void TCanvas::TextOut(int x, int y, const std::string& text)
{
    const QString s = ToQ(text, FFont.CodePage());
    if (QPainter* p = CanvasAccess::Ready(*this, true)) {
        const QFontMetrics fm = p->fontMetrics();
        if (FBrush.Style() != bsClear)
            p->fillRect(QRect(x, y, fm.horizontalAdvance(s), fm.height()), ToQColor(FBrush.Color()));
        p->setPen(ToQColor(FFont.Color()));
        // The background above was filled in Source mode. The glyphs need SourceOver, or their
        // smoothed edges would overwrite it instead of blending.
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
        // drawText takes the baseline, so a y of 10 and an ascent of 12 give 22.
        p->drawText(x, y + fm.ascent(), s);
        // Pen colour and composition mode were changed without Ready knowing; this makes the next
        // Ready set both.
        P->penDirty = true;
        Touch();
    }
    MoveTo(x + TextWidth(text), y);
}

int TCanvas::TextWidth(const std::string& text)
{
    return QFontMetrics(ToQFont(FFont)).horizontalAdvance(ToQ(text, FFont.CodePage()));
}

int TCanvas::TextHeight(const std::string&)
{
    return QFontMetrics(ToQFont(FFont)).height();
}

TColor TCanvas::Pixels(int x, int y)
{
    CanvasAccess::Flush(*this);
    if (!P->image || !P->image->valid(x, y))
        return -1;
    return FromQColor(P->image->pixelColor(x, y));
}

void TCanvas::SetPixels(int x, int y, TColor color)
{
    CanvasAccess::Flush(*this);
    if (!P->image || !P->image->valid(x, y))
        return;
    P->image->setPixelColor(x, y, ToQColor(color));
    Touch();
}

namespace {

// An unscaled copy between two pictures of one pixel format, wholly inside both, is a copy of
// rows; false for anything else (the painter copies it then).
bool CopyRows(QImage* to, const TRect& dest, const QImage& from, const TRect& sourceRect)
{
    const QRect d = ToQRect(dest), s = ToQRect(sourceRect);
    if (!to || to->isNull() || from.isNull() || to->format() != from.format() || d.size() != s.size() || d.isEmpty() ||
        !to->rect().contains(d) || !from.rect().contains(s))
        return false;
    const qsizetype pixel = from.depth() / 8;
    // Counts only the pixels, not the padding: 10 pixels of 24 bits are 30 bytes, while a QImage
    // row of them takes 32.
    const std::size_t bytes = static_cast<std::size_t>(s.width() * pixel);
    std::uint8_t* bits = to->bits(); // detaches once for the whole copy
    for (int y = 0; y < s.height(); ++y)
        std::memcpy(bits + (d.top() + y) * to->bytesPerLine() + d.left() * pixel,
                    from.constScanLine(s.top() + y) + s.left() * pixel, bytes);
    return true;
}

} // namespace

void TCanvas::CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect)
{
    if (!source || !source->P->image)
        return;
    CanvasAccess::Flush(*source);
    // memcpy must not work on overlapping memory, so CopyRows is tried only between two different
    // canvases.
    if (source != this) {
        CanvasAccess::Flush(*this);
        if (CopyRows(P->image, dest, *source->P->image, sourceRect)) {
            Touch();
            return;
        }
    }
    // Copying within one image goes through a copy of the source area.
    const QImage from = source == this ? P->image->copy(ToQRect(sourceRect)) : QImage();
    // Ready begins the painter only after the source area was copied or its painter ended.
    // drawImage scales when the sizes differ.
    if (QPainter* p = CanvasAccess::Ready(*this, true)) {
        if (source == this)
            p->drawImage(ToQRect(dest), from);
        else
            p->drawImage(ToQRect(dest), *source->P->image, ToQRect(sourceRect));
        Touch();
    }
}

void TCanvas::Draw(int x, int y, TBitmap* bitmap)
{
    if (bitmap)
        CopyRect(Rect(x, y, x + bitmap->Width(), y + bitmap->Height()), bitmap->Canvas(),
                 Rect(0, 0, bitmap->Width(), bitmap->Height()));
}

void TCanvas::StretchDraw(const TRect& dest, TBitmap* bitmap)
{
    if (bitmap)
        CopyRect(dest, bitmap->Canvas(), Rect(0, 0, bitmap->Width(), bitmap->Height()));
}

// --- bitmaps ---

struct TBitmap::Impl {
    QImage image;
};

TBitmap::TBitmap() : P(std::make_unique<Impl>())
{
    // P is never replaced, so this address stays good when another QImage is assigned to P->image.
    CanvasAccess::Attach(FCanvas, &P->image);
}

TBitmap::~TBitmap()
{
    // Ends the painter while its image still exists.
    CanvasAccess::Attach(FCanvas, nullptr);
}

int TBitmap::Width() const
{
    return P->image.width();
}
int TBitmap::Height() const
{
    return P->image.height();
}

void TBitmap::SetSize(int width, int height)
{
    if (width == Width() && height == Height())
        return;
    CanvasAccess::Flush(FCanvas);
    // A null image starts white in FPixelFormat; otherwise the old picture keeps its top left
    // part.
    if (P->image.isNull())
        P->image = NewImage(width, height, FPixelFormat);
    else
        ResizeImage(P->image, width, height);
    Modified();
}

void TBitmap::SetPixelFormat(TPixelFormat f)
{
    if (f == FPixelFormat)
        return;
    CanvasAccess::Flush(FCanvas);
    FPixelFormat = f;
    // Without an image only the format is stored, and the first SetSize uses it.
    if (!P->image.isNull())
        P->image = P->image.convertToFormat(QtFormat(f));
    Modified();
}

std::uint8_t* TBitmap::ScanLine(int row)
{
    // Writing through the returned pointer reports nothing; Modified is the call that does.
    CanvasAccess::Flush(FCanvas);
    if (row < 0 || row >= Height())
        return nullptr;
    return P->image.scanLine(row);
}

void TBitmap::Modified()
{
    // Rearming first makes notify run on each Modified, even if an earlier drawing has used it up.
    CanvasAccess::Rearm(FCanvas);
    CanvasAccess::Touch(FCanvas);
}

bool TBitmap::SaveToPngFile(const std::string& fileName)
{
    return CanvasAccess::Image(*this).save(QString::fromStdString(fileName), "PNG");
}

void TBitmap::Assign(TPersistent* Source)
{
    if (auto* b = dynamic_cast<TBitmap*>(Source)) {
        CanvasAccess::Flush(FCanvas);
        // copy() gives separate pixels at once, and Image ends the source's painter before they
        // are read.
        P->image = CanvasAccess::Image(*b).copy();
        FPixelFormat = b->FPixelFormat;
        Modified();
        return;
    }
    TPersistent::Assign(Source);
}

const QImage& CanvasAccess::Image(TBitmap& bitmap)
{
    Flush(bitmap.FCanvas);
    return bitmap.P->image;
}

} // namespace vcl
