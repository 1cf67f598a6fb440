/*
 * Builds the About box: centred labels, two of which open the mail and web addresses through the
 * shell, and an OK button that ends the modal loop. The box owns its controls, and the caller
 * shows it with ShowModal and deletes it afterwards.
 */
#include "nuvex/app/Unit3.h"

#include "platform/vcl/Shell.h"

namespace nuvex {

namespace {

vcl::TLabel* CentredLabel(TAbout* box, const std::string& name, const std::string& caption, int top, int height)
{
    auto* l = new vcl::TLabel(box);
    l->SetName(name);
    l->SetParent(box);
    l->SetAutoSize(false);
    l->SetAlignment(vcl::taCenter);
    // 8 + 326 = 334 leaves the same margin of 8 on the right of the 342 wide client area.
    l->SetBounds(8, top, 326, height);
    l->SetCaption(caption);
    return l;
}

} // namespace

TAbout::TAbout(vcl::TComponent* owner) : vcl::TForm(owner)
{
    SetName("About");
    SetCaption("About Nuvex");
    SetBorderStyle(vcl::bsDialog);
    SetColor(vcl::clSilver);
    SetClientWidth(342);
    SetClientHeight(208);
    txt1 = CentredLabel(this, "txt1", "QZ7RT Nuvex  V2.26", 16, 36);
    txt1->Font()->SetName("Times New Roman");
    // A negative height gives the size of the characters themselves, without the leading above
    // them.
    txt1->Font()->SetHeight(-27);
    // The style is a set of bits, hence the shift.
    txt1->Font()->SetStyle(1u << vcl::fsBold);
    Label1 = CentredLabel(this, "Label1", "CW decoder for radio amateurs. Freeware, (c) QZ7RT.", 64, 20);
    Label2 = CentredLabel(this, "Label2", "qz7rt@nuvex.example", 94, 20);
    Label2->Font()->SetColor(vcl::clBlue);
    Label2->OnClick = [this](vcl::TObject* s) { Label2Click(s); };
    Label4 = CentredLabel(this, "Label4", "https://nuvex.example/", 120, 20);
    Label4->Font()->SetColor(vcl::clBlue);
    Label4->OnClick = [this](vcl::TObject* s) { Label4Click(s); };
    Button1 = new vcl::TButton(this);
    Button1->SetName("Button1");
    Button1->SetParent(this);
    Button1->SetCaption("OK");
    Button1->SetBounds(134, 166, 75, 25);
    Button1->SetDefault(true);
    Button1->OnClick = [this](vcl::TObject*) {
        // ShowModal returns once the modal result is nonzero.
        SetModalResult(vcl::mrOk);
        Hide();
    };
}

void TAbout::Label2Click(vcl::TObject*)
{
    vcl::ShellExecute(Handle(), "open", AboutMailAddress, "", "./", vcl::SW_SHOWNORMAL);
}

void TAbout::Label4Click(vcl::TObject*)
{
    vcl::ShellExecute(Handle(), "", AboutWebAddress, "", "./", vcl::SW_SHOWNORMAL);
}

} // namespace nuvex
