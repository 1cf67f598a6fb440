/*
 * Declares a form that makes its own controls in its constructor, and the targets its label
 * handlers give to the shell. The control pointers are owned by the form and must not be deleted
 * separately.
 */
#pragma once
// The about box.
#include <string>

#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace nuvex {

class TAbout : public vcl::TForm {
public:
    explicit TAbout(vcl::TComponent* owner);
    std::string ClassName() const override { return "TAbout"; }

    void Label2Click(vcl::TObject* Sender);
    void Label4Click(vcl::TObject* Sender);

    vcl::TLabel* txt1;
    vcl::TLabel* Label1;
    vcl::TLabel* Label2;
    vcl::TLabel* Label4;
    vcl::TButton* Button1;
};

inline constexpr const char* AboutMailAddress = "mailto:qz7rt@nuvex.example";
inline constexpr const char* AboutWebAddress = "https://nuvex.example/";

} // namespace nuvex
