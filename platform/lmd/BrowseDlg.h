#pragma once
// The folder browse dialog. Every dialog goes through one sink: by default the real folder
// dialog, and tests put in their own sink to answer it without showing anything.
#include <functional>
#include <string>

#include "platform/vcl/Classes.h"

namespace lmd {

using TLMDBrowseDlgOptions = unsigned;
constexpr TLMDBrowseDlgOptions doReturnFileSysDirs = 1u << 0; // only existing folders of the file system
constexpr TLMDBrowseDlgOptions doAllowEdit = 1u << 1;         // a folder may be typed (the dialog always allows it)
constexpr TLMDBrowseDlgOptions doShowPath = 1u << 2;          // the dialog always shows the path
constexpr TLMDBrowseDlgOptions doNewGUI = 1u << 3;            // the dialog can always create folders

struct TBrowseRequest {
    std::string Caption;
    std::string SelectedFolder;
    TLMDBrowseDlgOptions Options = 0;
};

// Sets SelectedFolder and returns true when the user confirms.
using TBrowseSink = std::function<bool(TBrowseRequest&)>;

// Installs a sink and returns the one before; an empty sink restores the real dialog.
TBrowseSink SetBrowseSink(TBrowseSink sink);

class TLMDBrowseDlg : public vcl::TComponent {
public:
    explicit TLMDBrowseDlg(vcl::TComponent* owner) : vcl::TComponent(owner) {}
    std::string ClassName() const override { return "TLMDBrowseDlg"; }

    std::string Caption;
    TLMDBrowseDlgOptions Options = doReturnFileSysDirs;
    // The folder the dialog starts in, and after a confirmed Execute the one chosen, without a
    // trailing separator (except the root "/").
    std::string SelectedFolder;

    // True when the user confirmed a folder. With doReturnFileSysDirs a choice that is not an
    // existing folder counts as not confirmed.
    bool Execute();
};

} // namespace lmd
