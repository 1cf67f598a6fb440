#pragma once
// The font and colour dialogs. Both go through a sink, as the file dialogs do, so that tests answer
// them without showing anything.
#include <functional>

#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"

namespace vcl {

using TFontDialogOptions = unsigned;
constexpr TFontDialogOptions fdEffects = 1u << 0; // colour and effects offered with the font

using TColorDialogOptions = unsigned;
constexpr TColorDialogOptions cdAnyColor = 1u << 0;

// The sink changes Font (name, size, style, colour, character set) and returns true to confirm.
// The real dialog opens on the font it is given and offers its script (the character set).
struct TFontDialogRequest {
    TFont& Font;
    TFontDialogOptions Options;
};
using TFontDialogSink = std::function<bool(TFontDialogRequest&)>;
TFontDialogSink SetFontDialogSink(TFontDialogSink sink);

// The sink sets Color and returns true to confirm.
struct TColorDialogRequest {
    TColor Color;
    TColorDialogOptions Options;
};
using TColorDialogSink = std::function<bool(TColorDialogRequest&)>;
TColorDialogSink SetColorDialogSink(TColorDialogSink sink);

class TFontDialog : public TComponent {
public:
    explicit TFontDialog(TComponent* owner) : TComponent(owner) {}
    std::string ClassName() const override { return "TFontDialog"; }
    TFont* Font() { return &FFont; }
    TFontDialogOptions Options = fdEffects;
    // True when the user confirmed; Font then holds the choice, else it is unchanged.
    bool Execute();

private:
    TFont FFont;
};

class TColorDialog : public TComponent {
public:
    explicit TColorDialog(TComponent* owner) : TComponent(owner) {}
    std::string ClassName() const override { return "TColorDialog"; }
    TColor Color = clBlack;
    TColorDialogOptions Options = cdAnyColor;
    bool Execute();
};

} // namespace vcl
