#pragma once
// The open and save file dialogs. Every dialog goes through one sink: by default the real dialog,
// and tests put in their own sink to answer it without showing anything.
#include <functional>
#include <string>

#include "platform/vcl/Classes.h"

namespace vcl {

using TOpenOptions = unsigned;
constexpr TOpenOptions ofOverwritePrompt = 1u << 0;  // ask before an existing file is replaced
constexpr TOpenOptions ofHideReadOnly = 1u << 1;     // no read-only check box (there is none here)
constexpr TOpenOptions ofNoChangeDir = 1u << 2;      // the working folder stays (it always does here)
constexpr TOpenOptions ofNoReadOnlyReturn = 1u << 3; // refuse an existing file that cannot be written

enum TFileDialogKind { fdOpen, fdSave };

// What a dialog asks; the sink answers by setting FileName (and FilterIndex) and returning true.
struct TFileDialogRequest {
    TFileDialogKind Kind = fdOpen;
    std::string Title;
    std::string Filter;
    int FilterIndex = 1;
    std::string InitialDir;
    std::string FileName;
    std::string DefaultExt;
    TOpenOptions Options = 0;
};

using TFileDialogSink = std::function<bool(TFileDialogRequest&)>;

// Installs a sink and returns the one before; an empty sink restores the real dialog.
TFileDialogSink SetFileDialogSink(TFileDialogSink sink);

class TOpenDialog : public TComponent {
public:
    explicit TOpenDialog(TComponent* owner) : TOpenDialog(owner, fdOpen) {}
    std::string ClassName() const override { return "TOpenDialog"; }

    std::string FileName;
    // "Text files|*.txt|All files|*.*": description and patterns in turn, patterns split by ';'.
    std::string Filter;
    int FilterIndex = 1; // 1-based, as the filter's pairs count
    std::string DefaultExt;
    std::string InitialDir;
    std::string Title;
    TOpenOptions Options = ofHideReadOnly;

    // Shows the dialog; true when the user confirmed a file, which is then in FileName. A name
    // without an extension gets DefaultExt. A refused file (read-only, or overwrite declined)
    // ends the dialog with false and leaves FileName as it was.
    bool Execute();

protected:
    TOpenDialog(TComponent* owner, TFileDialogKind kind) : TComponent(owner), FKind(kind) {}

private:
    bool Acceptable(const std::string& name) const;
    TFileDialogKind FKind;
};

class TSaveDialog : public TOpenDialog {
public:
    explicit TSaveDialog(TComponent* owner) : TOpenDialog(owner, fdSave) {}
    std::string ClassName() const override { return "TSaveDialog"; }
};

} // namespace vcl
