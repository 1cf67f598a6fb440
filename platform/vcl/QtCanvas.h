#pragma once
// For the layer's own files only: the images behind canvases and bitmaps.
#include <QImage>
#include <functional>

class QPainter;

#include "platform/vcl/Canvas.h"

namespace vcl {

struct CanvasAccess {
    // Points the canvas at an image that its owner keeps (nullptr: no image, drawing is lost).
    static void Attach(TCanvas& canvas, QImage* image);
    // Finishes pending drawing so that the image can be read, copied or resized.
    static void Flush(TCanvas& canvas);
    // Called once after drawing starts changing the image, then again after each Rearm: owners
    // schedule one repaint per batch of drawing.
    static void SetNotify(TCanvas& canvas, std::function<void()> notify);
    static void Rearm(TCanvas& canvas);
    // The bitmap's image with all drawing done.
    static const QImage& Image(TBitmap& bitmap);
    // Tells the owner and the canvas's OnChange that the image changed.
    static void Touch(TCanvas& canvas);
    // The canvas's painter with the pen, brush and font applied, set for a fill or copy (fill)
    // or for pen drawing; nullptr when there is no image.
    static QPainter* Ready(TCanvas& canvas, bool fill);
};

// A blank image of that size in the pixel format's layout, white.
QImage NewImage(int width, int height, TPixelFormat format);
// Resizes in place, keeping the top-left part; the rest becomes the fill colour.
void ResizeImage(QImage& image, int width, int height, const QColor& fill = Qt::white);

} // namespace vcl
