#pragma once
// Drawing: pens, brushes, the canvas and off-screen bitmaps. A canvas draws into an image in
// memory (a bitmap's, or the backing image of a paint box or image control), so drawing is as
// fast at any time as inside a paint event and each area reaches the screen in one piece.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/vcl/Graphics.h"

namespace vcl {

struct TPoint {
    int X = 0;
    int Y = 0;
};

// Right and Bottom lie just outside the rectangle.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
};

inline TRect Rect(int left, int top, int right, int bottom)
{
    return TRect{left, top, right, bottom};
}
inline TPoint Point(int x, int y)
{
    return TPoint{x, y};
}

// pmXor and pmNotXor combine the pen's colour with what is there; pmNot inverts what is there.
enum TPenMode { pmCopy, pmXor, pmNot, pmNotXor };
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };
enum TBrushStyle { bsSolid, bsClear };

class TPen : public TPersistent {
public:
    std::string ClassName() const override { return "TPen"; }
    TColor Color() const { return FColor; }
    void SetColor(TColor v);
    int Width() const { return FWidth; }
    void SetWidth(int v);
    TPenStyle Style() const { return FStyle; }
    void SetStyle(TPenStyle v);
    TPenMode Mode() const { return FMode; }
    void SetMode(TPenMode v);
    void Assign(TPersistent* Source) override;
    TNotifyEvent OnChange;

private:
    void Changed();
    TColor FColor = clBlack;
    int FWidth = 1;
    TPenStyle FStyle = psSolid;
    TPenMode FMode = pmCopy;
};

class TBrush : public TPersistent {
public:
    std::string ClassName() const override { return "TBrush"; }
    TColor Color() const { return FColor; }
    void SetColor(TColor v);
    TBrushStyle Style() const { return FStyle; }
    void SetStyle(TBrushStyle v);
    void Assign(TPersistent* Source) override;
    TNotifyEvent OnChange;

private:
    void Changed();
    TColor FColor = clWhite;
    TBrushStyle FStyle = bsSolid;
};

class TBitmap;
struct CanvasAccess;

// Coordinates in pixels from the top left; drawing outside the image is clipped.
class TCanvas : public TPersistent {
public:
    TCanvas();
    ~TCanvas() override;
    std::string ClassName() const override { return "TCanvas"; }

    TPen* Pen() { return &FPen; }
    TBrush* Brush() { return &FBrush; }
    TFont* Font() { return &FFont; }

    void MoveTo(int x, int y);
    // A line with the pen from the pen position up to (x, y), that end pixel left out; the pen
    // position moves there.
    void LineTo(int x, int y);
    TPoint PenPos() const { return FPenPos; }
    // Lines through the points, as MoveTo to the first and LineTo to each further one.
    void Polyline(const TPoint* points, int count);
    // Outline with the pen, inside filled with the brush.
    void Rectangle(int x1, int y1, int x2, int y2);
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    // Filled with the brush, no outline.
    void FillRect(const TRect& r);
    // A one-pixel frame in the brush's colour.
    void FrameRect(const TRect& r);
    void Ellipse(int x1, int y1, int x2, int y2);
    // Text with its top left at (x, y) in the font's colour, on the brush unless the brush is
    // clear; the pen position moves to the text's right end.
    void TextOut(int x, int y, const std::string& text);
    int TextWidth(const std::string& text);
    int TextHeight(const std::string& text);

    // -1 outside the image.
    TColor Pixels(int x, int y);
    void SetPixels(int x, int y, TColor color);

    // Copies (and stretches when the sizes differ) the source's rectangle onto this canvas's.
    void CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect);
    void Draw(int x, int y, TBitmap* bitmap);
    void StretchDraw(const TRect& dest, TBitmap* bitmap);

    // Fired after drawing that changed the image.
    TNotifyEvent OnChange;

private:
    friend struct CanvasAccess;
    struct Impl;
    void Touch();
    std::unique_ptr<Impl> P;
    TPen FPen;
    TBrush FBrush;
    TFont FFont;
    TPoint FPenPos;
};

enum TPixelFormat { pfDevice, pf24bit, pf32bit };

// An off-screen image. pf24bit rows hold blue, green, red bytes per pixel; pfDevice and pf32bit
// rows blue, green, red and an unused byte.
class TBitmap : public TPersistent {
public:
    TBitmap();
    ~TBitmap() override;
    std::string ClassName() const override { return "TBitmap"; }

    int Width() const;
    int Height() const;
    void SetWidth(int v) { SetSize(v, Height()); }
    void SetHeight(int v) { SetSize(Width(), v); }
    // Keeps what fits of the old picture; new area is white.
    void SetSize(int width, int height);
    bool Empty() const { return Width() == 0 || Height() == 0; }
    TPixelFormat PixelFormat() const { return FPixelFormat; }
    void SetPixelFormat(TPixelFormat f);
    TCanvas* Canvas() { return &FCanvas; }
    // The bytes of one row, for direct pixel work; nullptr outside the image. Canvas drawing
    // done before is in the row; call Modified after writing so that a control showing the
    // bitmap repaints.
    std::uint8_t* ScanLine(int row);
    void Modified();
    // Writes the bitmap as a PNG file; false on failure.
    bool SaveToPngFile(const std::string& fileName);
    void Assign(TPersistent* Source) override;

private:
    friend struct CanvasAccess;
    struct Impl;
    std::unique_ptr<Impl> P;
    TPixelFormat FPixelFormat = pfDevice;
    TCanvas FCanvas;
};

// The picture of an image control: a bitmap.
class TPicture : public TPersistent {
public:
    std::string ClassName() const override { return "TPicture"; }
    TBitmap* Bitmap() { return &FBitmap; }
    int Width() const { return FBitmap.Width(); }
    int Height() const { return FBitmap.Height(); }

private:
    TBitmap FBitmap;
};

} // namespace vcl
