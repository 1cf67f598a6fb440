#include "velmora/components/HalvoPropStore.h"

#include <cstdlib>
#include <gtest/gtest.h>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TypInfo.h"
#include "platform/win/Registry.h"
#include "tests/support/TestSupport.h"
#include "velmora/components/QuotedStrIniFile.h"

namespace velmora {
namespace {

using nvtest::ReadFile;
using nvtest::TTempDir;
using nvtest::WriteFile;

class QtEnvironment : public ::testing::Environment {
public:
    // The final 0 leaves a platform already chosen in the environment alone; otherwise the tests
    // run without a display. The variable has to be set before the application is initialized.
    void SetUp() override
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        vcl::Application->Initialize();
    }
};
// Registration happens during static initialization, before the tests run. GoogleTest takes
// ownership of the environment, so nothing here deletes it.
const auto* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// The order fixes the ordinals that get stored: taCenter is written as 2. It must stay in step
// with the names listed in the class info.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// Stand-ins that publish their properties the way the window controls do.
class TTestEdit : public vcl::TComponent {
public:
    explicit TTestEdit(vcl::TComponent* owner) : vcl::TComponent(owner) {}
    VCL_CLASS_INFO()
    std::string Text;
    int MaxLength = 0;
    double Ratio = 0;
    std::int64_t Big = 0;
    unsigned Anchors = 0;
    TAlignment Alignment = taLeftJustify;
    char Hot = 'a';
    vcl::TComponent* Link = nullptr;
    vcl::TNotifyEvent OnChange;
    vcl::TFont* Font() const { return &FFont; }
    // Copies the settings into the control's own font, so the pointer returned by Font stays the
    // same and the caller keeps its object.
    void SetFont(vcl::TFont* f) { FFont.Assign(f); }
    vcl::TObject* Loose() const { return FLoose.get(); }

private:
    // Mutable because the const getter hands out a pointer through which the font can be changed.
    mutable vcl::TFont FFont;
    // A bare TObject, published without a setter, to exercise the refusal of objects that are not
    // TPersistent descendants.
    std::unique_ptr<vcl::TObject> FLoose = std::make_unique<vcl::TObject>();
};

const vcl::TClassInfo& TTestEdit::StaticClassInfo()
{
    using E = TTestEdit;
    // Set names are matched to bits by position, starting with akLeft at bit 0. The info is built
    // on first use and shared from then on.
    static const vcl::TClassInfo info =
        vcl::TClassInfoBuilder<E>("TTestEdit", &vcl::TComponent::StaticClassInfo())
            .String("Text", &E::Text, &E::Text)
            .Integer("MaxLength", &E::MaxLength, &E::MaxLength, 0, 1000)
            .Float("Ratio", &E::Ratio, &E::Ratio)
            .Int64("Big", &E::Big, &E::Big)
            .Set("Anchors", {"akLeft", "akTop", "akRight", "akBottom"}, &E::Anchors, &E::Anchors)
            .Enumeration("Alignment", {"taLeftJustify", "taRightJustify", "taCenter"}, &E::Alignment, &E::Alignment)
            .Char("Hot", &E::Hot, &E::Hot)
            .Object<vcl::TComponent>("Link", &E::Link, &E::Link)
            .Object<vcl::TFont>("Font", &E::Font, &E::SetFont)
            .Object<vcl::TObject>("Loose", &E::Loose, nullptr)
            .Method("OnChange", &E::OnChange)
            .Build();
    return info;
}

class TTestCheckBox : public vcl::TComponent {
public:
    explicit TTestCheckBox(vcl::TComponent* owner) : vcl::TComponent(owner) {}
    VCL_CLASS_INFO()
    bool Checked() const { return FChecked; }
    void SetChecked(bool v)
    {
        // Counts real changes only, so a test can tell a value applied once from one that was
        // never applied.
        if (v != FChecked)
            ++Clicks;
        FChecked = v;
    }
    int Clicks = 0;

private:
    bool FChecked = false;
};

const vcl::TClassInfo& TTestCheckBox::StaticClassInfo()
{
    static const vcl::TClassInfo info =
        vcl::TClassInfoBuilder<TTestCheckBox>("TTestCheckBox", &vcl::TComponent::StaticClassInfo())
            .Boolean("Checked", &TTestCheckBox::Checked, &TTestCheckBox::SetChecked)
            .Build();
    return info;
}

// Publishes nothing of its own; it serves as a named component that an object property can refer
// to.
class TTestMenu : public vcl::TComponent {
public:
    explicit TTestMenu(vcl::TComponent* owner) : vcl::TComponent(owner) {}
    VCL_CLASS_INFO()
};

const vcl::TClassInfo& TTestMenu::StaticClassInfo()
{
    static const vcl::TClassInfo info =
        vcl::TClassInfoBuilder<TTestMenu>("TTestMenu", &vcl::TComponent::StaticClassInfo()).Build();
    return info;
}

class TTestForm : public vcl::TForm {
public:
    // The component names matter as much as the fields: lines such as "edPort.Text" find their
    // component by name.
    explicit TTestForm(vcl::TComponent* owner) : vcl::TForm(owner)
    {
        SetName("frmMain");
        edPort = Make<TTestEdit>("edPort");
        edBindAddr = Make<TTestEdit>("edBindAddr");
        cbAllowDirList = Make<TTestCheckBox>("cbAllowDirList");
        MainMenu1 = Make<TTestMenu>("MainMenu1");
        menuShowTrayIcon = Make<TTestCheckBox>("menuShowTrayIcon");
    }
    VCL_CLASS_INFO()
    TTestMenu* Menu = nullptr;
    TTestEdit* edPort;
    TTestEdit* edBindAddr;
    TTestCheckBox* cbAllowDirList;
    TTestMenu* MainMenu1;
    TTestCheckBox* menuShowTrayIcon;

private:
    template <class T> T* Make(const char* name)
    {
        // The form is passed as owner and frees the component, so the fields above are plain
        // pointers that must not be deleted.
        T* c = new T(this);
        c->SetName(name);
        return c;
    }
};

const vcl::TClassInfo& TTestForm::StaticClassInfo()
{
    using F = TTestForm;
    static const vcl::TClassInfo info = vcl::TClassInfoBuilder<F>("TTestForm", &vcl::TComponent::StaticClassInfo())
                                            .Object<TTestMenu>("Menu", &F::Menu, &F::Menu)
                                            .Enumeration("WindowState", {"wsNormal", "wsMinimized", "wsMaximized"},
                                                         &vcl::TForm::WindowState, &vcl::TForm::SetWindowState)
                                            .Integer("Left", &vcl::TControl::Left, &vcl::TControl::SetLeft)
                                            .Integer("Width", &vcl::TControl::Width, &vcl::TControl::SetWidth)
                                            .Build();
    return info;
}

void SetLines(THalvoPropStore& store, std::initializer_list<const char*> lines)
{
    // This list is gone when the function returns, so the store has to take its own copy of the
    // lines.
    vcl::TStringList list;
    for (const char* l : lines)
        list.Add(l);
    store.SetSavedProps(&list);
}

class PropStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1); }

    // A form whose store writes the INI file of this test.
    std::unique_ptr<TTestForm> NewForm(THalvoPropStore*& store)
    {
        auto form = std::make_unique<TTestForm>(nullptr);
        // The form owns the store, so the pointer handed back is valid only while the returned
        // form lives. Calling this again with the same variable redirects it to the new form's
        // store.
        store = new THalvoPropStore(form.get());
        store->StoreTarget = stIniFile;
        store->IniFileName = ini;
        store->RegSubKey = "Velmora";
        return form;
    }
    // The values are picked to strain the conversions: 0.1 has no exact binary form, 1 << 40 does
    // not fit in 32 bits, 0b1011 leaves a gap in the set, and the address has outer spaces and
    // quotes.
    static void Fill(TTestForm& f)
    {
        f.edPort->Text = "5723";
        f.edPort->MaxLength = 5;
        f.edPort->Ratio = 0.1;
        f.edPort->Big = std::int64_t(1) << 40;
        f.edPort->Anchors = 0b1011;
        f.edPort->Alignment = taCenter;
        f.edPort->Hot = 'P';
        f.edPort->Font()->SetName("Courier New");
        f.edPort->Font()->SetSize(10);
        f.edPort->Font()->SetStyle(1u << vcl::fsBold);
        f.edBindAddr->Text = " 0.0.0.0 \"any\"";
        f.cbAllowDirList->SetChecked(true);
        f.Menu = f.MainMenu1;
    }
    // Catches thrown errors only. A save that merely returns false also yields the fallback text,
    // so such cases test the return value instead.
    static std::string SaveError(THalvoPropStore& store)
    {
        try {
            store.SaveProps();
        } catch (const vcl::Exception& e) {
            return e.Message();
        }
        return "<no error>";
    }

    TTempDir dir;
    // Must be declared after dir, because its initializer uses it.
    const std::string ini = dir.File("Velmora.ini");
};

constexpr const char* kAllLines[] = {
    "edPort.Text",      "  edbindaddr.TEXT ", "",           "cbAllowDirList.Checked", "Menu",
    "edPort.MaxLength", "edPort.Ratio",       "edPort.Big", "edPort.Anchors",         "edPort.Alignment",
    "edPort.Hot",       "edPort.Link",        "edPort.Font"};

void SetAllLines(THalvoPropStore& store)
{
    vcl::TStringList list;
    for (const char* l : kAllLines)
        list.Add(l);
    store.SetSavedProps(&list);
}

TEST_F(PropStoreTest, FormRoundTripsThroughTheQuotedIniFileByteExact)
{
    THalvoPropStore* store;
    {
        auto form = NewForm(store);
        Fill(*form);
        SetAllLines(*store);
        ASSERT_TRUE(store->SaveProps()) << store->LastError();
    }
    EXPECT_EQ(ReadFile(ini), "[Velmora]\r\n"
                             "edPort.Text=\"5723\"\r\n"
                             "edBindAddr.Text=\" 0.0.0.0 \"\"any\"\"\"\r\n"
                             "cbAllowDirList.Checked=\"1\"\r\n"
                             "Menu=\"MainMenu1\"\r\n"
                             "edPort.MaxLength=\"5\"\r\n"
                             "edPort.Ratio=\"0.1\"\r\n"
                             "edPort.Big=\"1099511627776\"\r\n"
                             "edPort.Anchors=\"akLeft,akTop,akBottom\"\r\n"
                             "edPort.Alignment=\"2\"\r\n"
                             "edPort.Hot=\"80\"\r\n"
                             "edPort.Link=\"\"\r\n"
                             // The font's component stream: a TSaver whose SaveObject holds the font's properties.
                             "edPort.Font=4E564331"
                             "06"
                             "545361766572"
                             "00000000"
                             "0A"
                             "536176654F626A656374"
                             "08"
                             "07"
                             "43686172736574"
                             "01"
                             "0100000000000000"
                             "05"
                             "436F6C6F72"
                             "01"
                             "08000080FFFFFFFF"
                             "04"
                             "4E616D65"
                             "03"
                             "0B000000"
                             "436F7572696572204E6577"
                             "04"
                             "53697A65"
                             "01"
                             "0A00000000000000"
                             "05"
                             "5374796C65"
                             "05"
                             "01000000"
                             "06000000"
                             "6673426F6C64"
                             "00"
                             "00\r\n"
                             "\r\n");

    auto form = NewForm(store);
    SetAllLines(*store);
    form->edPort->Link = form->MainMenu1;
    store->LoadProps();
    EXPECT_TRUE(store->LoadErrors().empty()) << store->LoadErrors().front();
    EXPECT_EQ(form->edPort->Text, "5723");
    EXPECT_EQ(form->edBindAddr->Text, " 0.0.0.0 \"any\"");
    EXPECT_TRUE(form->cbAllowDirList->Checked());
    EXPECT_EQ(form->cbAllowDirList->Clicks, 1);
    EXPECT_EQ(form->Menu, form->MainMenu1);
    EXPECT_EQ(form->edPort->MaxLength, 5);
    EXPECT_EQ(form->edPort->Ratio, 0.1);
    EXPECT_EQ(form->edPort->Big, std::int64_t(1) << 40);
    EXPECT_EQ(form->edPort->Anchors, 0b1011u);
    EXPECT_EQ(form->edPort->Alignment, taCenter);
    EXPECT_EQ(form->edPort->Hot, 'P');
    EXPECT_EQ(form->edPort->Link, nullptr);
    EXPECT_EQ(form->edPort->Font()->Name(), "Courier New");
    EXPECT_EQ(form->edPort->Font()->Size(), 10);
    EXPECT_EQ(form->edPort->Font()->Style(), 1u << vcl::fsBold);
    TQuotedStrIniFile file(ini);
    EXPECT_EQ(store->GetDataType(file, "Velmora", "edPort.Font"), 4);
    EXPECT_EQ(store->GetDataType(file, "Velmora", "Menu"), 1);
}

TEST_F(PropStoreTest, RegistryTargetUsesTheKeyLayoutAndTypes)
{
    THalvoPropStore* store;
    auto form = NewForm(store);
    store->StoreTarget = stRegistry;
    Fill(*form);
    SetLines(*store, {"edPort.Text", "cbAllowDirList.Checked", "Menu", "edPort.Font", "edPort.Big"});
    ASSERT_TRUE(store->SaveProps()) << store->LastError();

    win::HKEY k = 0;
    ASSERT_EQ(win::RegOpenKeyEx(win::HKEY_CURRENT_USER,
                                "Software\\Halvosoft\\Product\\CurrentVersion\\Configuration\\Velmora", 0,
                                win::KEY_READ, &k),
              win::ERROR_SUCCESS);
    struct Case {
        const char* name;
        win::DWORD type;
        std::string data;
    };
    // The strings carry explicit lengths because the stored size includes the terminating zero:
    // "5723" takes 5 bytes and "1099511627776" takes 14. The 64-bit integer is stored as text,
    // while the boolean is a four-byte number.
    const Case cases[] = {
        {"edPort.Text", win::REG_SZ, std::string("5723\0", 5)},
        {"cbAllowDirList.Checked", win::REG_DWORD, std::string("\1\0\0\0", 4)},
        {"Menu", win::REG_SZ, std::string("MainMenu1\0", 10)},
        {"edPort.Big", win::REG_SZ, std::string("1099511627776\0", 14)},
    };
    for (const auto& c : cases) {
        char buf[64];
        // The query overwrites size with the length it found, so it is reset to the buffer's
        // capacity for each value.
        win::DWORD type = 0, size = sizeof buf;
        ASSERT_EQ(win::RegQueryValueEx(k, c.name, nullptr, &type, reinterpret_cast<win::BYTE*>(buf), &size),
                  win::ERROR_SUCCESS)
            << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(std::string(buf, size), c.data) << c.name;
    }
    win::DWORD type = 0, size = 0;
    // Passing no data buffer asks only for the type and the size.
    win::RegQueryValueEx(k, "edPort.Font", nullptr, &type, nullptr, &size);
    EXPECT_EQ(type, win::REG_BINARY);
    EXPECT_GT(size, 0u);
    win::RegCloseKey(k);

    auto loaded = NewForm(store);
    // Needed again because NewForm sets up each store for the INI file.
    store->StoreTarget = stRegistry;
    SetLines(*store, {"edPort.Text", "cbAllowDirList.Checked", "Menu", "edPort.Font", "edPort.Big"});
    store->LoadProps();
    EXPECT_TRUE(store->LoadErrors().empty());
    EXPECT_EQ(loaded->edPort->Text, "5723");
    EXPECT_TRUE(loaded->cbAllowDirList->Checked());
    EXPECT_EQ(loaded->Menu, loaded->MainMenu1);
    EXPECT_EQ(loaded->edPort->Font()->Name(), "Courier New");
    EXPECT_EQ(loaded->edPort->Big, std::int64_t(1) << 40);

    // A string value of an integer stays a string; another root is another store.
    store->ClearKeyOnSave = false;
    win::RegCreateKeyEx(win::HKEY_CURRENT_USER, "Software\\Halvosoft\\Product\\CurrentVersion\\Configuration\\Velmora",
                        0, nullptr, 0, win::KEY_ALL_ACCESS, nullptr, &k, nullptr);
    // The size of 2 counts the terminator. Clearing is switched off beforehand, since erasing the
    // key on save would remove this planted value and its type with it.
    win::RegSetValueEx(k, "cbAllowDirList.Checked", 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>("0"), 2);
    ASSERT_TRUE(store->SaveProps());
    size = 0;
    win::RegQueryValueEx(k, "cbAllowDirList.Checked", nullptr, &type, nullptr, &size);
    EXPECT_EQ(type, win::REG_SZ);
    win::RegCloseKey(k);
    store->RegRoot = rrHKeyLocalMachine;
    auto other = NewForm(store);
    store->StoreTarget = stRegistry;
    store->RegRoot = rrHKeyLocalMachine;
    SetLines(*store, {"edPort.Text"});
    store->LoadProps();
    // The text saved earlier went to the current user's root, so a store reading the other root
    // finds nothing and leaves the control empty.
    EXPECT_EQ(other->edPort->Text, "");
}

TEST_F(PropStoreTest, LoadSkipsValuesThatCannotBeAppliedAndLoadsTheRest)
{
    WriteFile(ini, "[Velmora]\r\n"
                   "edPort.MaxLength=\"abc\"\r\n"
                   "edPort.Text=\"ok1\"\r\n"
                   "edPort.Alignment=\"7\"\r\n"
                   "edPort.Ratio=\"1,5\"\r\n"
                   "edPort.Big=\"12x\"\r\n"
                   "edBindAddr.Text=\"ok2\"\r\n"
                   "edPort.Anchors=\"akLeft,akNowhere\"\r\n"
                   "Menu=\"NoSuchMenu\"\r\n"
                   "edPort.Font=ZZ\r\n"
                   "cbAllowDirList.Checked=\"1\"\r\n"
                   "ghost.Text=\"x\"\r\n");
    THalvoPropStore* store;
    auto form = NewForm(store);
    form->edPort->MaxLength = 3;
    form->edPort->Alignment = taRightJustify;
    form->edPort->Big = 9;
    form->edPort->Anchors = 2;
    SetLines(*store,
             {"edPort.MaxLength", "edPort.Text", "edPort.Alignment", "edPort.Ratio", "edPort.Big", "edBindAddr.Text",
              "edPort.Anchors", "Menu", "ghost.Text", "cbAllowDirList.Checked", "edPort.Hot", "edPort.Font"});
    store->LoadProps();
    EXPECT_EQ(form->edPort->MaxLength, 3);
    EXPECT_EQ(form->edPort->Text, "ok1");
    EXPECT_EQ(form->edPort->Alignment, taRightJustify);
    EXPECT_EQ(form->edPort->Ratio, 1.5);
    EXPECT_EQ(form->edPort->Big, 9);
    EXPECT_EQ(form->edBindAddr->Text, "ok2");
    EXPECT_EQ(form->edPort->Anchors, 2u);
    EXPECT_EQ(form->Menu, nullptr);
    EXPECT_TRUE(form->cbAllowDirList->Checked());
    EXPECT_EQ(form->edPort->Hot, 'a'); // no stored value
    EXPECT_EQ(form->edPort->Font()->Name(), "MS Sans Serif");
    ASSERT_EQ(store->LoadErrors().size(), 7u);
    EXPECT_EQ(store->LoadErrors()[4], "Menu: HalvoPropStore: 'NoSuchMenu' is referring to an invalid object!");
}

TEST_F(PropStoreTest, SaveRefusesUnresolvableLinesAndKeepsTheFile)
{
    WriteFile(ini, "[Velmora]\r\nkept=\"1\"\r\n");
    THalvoPropStore* store;
    auto form = NewForm(store);
    TTestForm otherForm(nullptr);
    struct Case {
        const char* line;
        const char* message;
    };
    const Case cases[] = {
        {".Text", "HalvoPropStore: '.Text' is not a valid property!"},
        {"edPort..Text", "HalvoPropStore: 'edPort..Text' is not a valid property!"},
        {"edPort.", "HalvoPropStore: Property '' of property 'edPort.' cannot be found!"},
        {"nosuch.Text", "HalvoPropStore: Component 'nosuch' of property 'nosuch.Text' cannot be found!"},
        {"edPort .Text", "HalvoPropStore: Component 'edPort ' of property 'edPort .Text' cannot be found!"},
        {"edPort.Font.Size", "HalvoPropStore: Component 'Font' of property 'edPort.Font.Size' cannot be found!"},
        {"edPort.Nope", "HalvoPropStore: Property 'Nope' of property 'edPort.Nope' cannot be found!"},
        {"edPort.OnChange", "HalvoPropStore: Unsupported Property type - 'tkMethod'"},
        {"edPort.Loose", "HalvoPropStore: Unsupported object property 'edPort.Loose' - not a TPersistent descendant!"},
        {"edPort.Link", "HalvoPropStore: Object referenced by property 'edPort.Link' is not owned by 'frmMain'"},
    };
    form->edPort->Link = otherForm.MainMenu1;
    for (const auto& c : cases) {
        SetLines(*store, {"edPort.Text", c.line});
        EXPECT_EQ(SaveError(*store), c.message) << c.line;
        EXPECT_EQ(ReadFile(ini), "[Velmora]\r\nkept=\"1\"\r\n") << c.line;
    }
    // A value the file cannot hold fails the whole save, which is reported.
    form->edPort->Text = "two\r\nlines";
    SetLines(*store, {"edPort.Text"});
    EXPECT_FALSE(store->SaveProps());
    EXPECT_FALSE(store->LastError().empty());
    EXPECT_EQ(ReadFile(ini), "[Velmora]\r\nkept=\"1\"\r\n");
}

TEST_F(PropStoreTest, ClearKeyOnSaveRewritesTheSectionAtTheEnd)
{
    const std::string before = "[Velmora]\r\nstale=\"x\"\r\nedPort.Text=\"old\"\r\n\r\n[Other]\r\nk=\"v\"\r\n\r\n";
    WriteFile(ini, before);
    THalvoPropStore* store;
    auto form = NewForm(store);
    form->edPort->Text = "new";
    SetLines(*store, {"cbAllowDirList.Checked", "edPort.Text"});
    store->ClearKeyOnSave = false;
    ASSERT_TRUE(store->SaveProps());
    EXPECT_EQ(ReadFile(ini), "[Velmora]\r\nstale=\"x\"\r\nedPort.Text=\"new\"\r\ncbAllowDirList.Checked=\"0\"\r\n\r\n"
                             "[Other]\r\nk=\"v\"\r\n\r\n");
    store->ClearKeyOnSave = true;
    ASSERT_TRUE(store->SaveProps());
    EXPECT_EQ(ReadFile(ini),
              "[Other]\r\nk=\"v\"\r\n\r\n[Velmora]\r\ncbAllowDirList.Checked=\"0\"\r\nedPort.Text=\"new\"\r\n\r\n");
    // Erasing with nothing to write leaves the file as it was.
    WriteFile(ini, before);
    SetLines(*store, {});
    ASSERT_TRUE(store->SaveProps());
    EXPECT_EQ(ReadFile(ini), before);
}

TEST_F(PropStoreTest, FirstRunLoadsNothingAndSaveCreatesTheFile)
{
    THalvoPropStore* store;
    auto form = NewForm(store);
    form->edPort->Text = "keep";
    SetLines(*store, {"edPort.Text"});
    store->LoadProps();
    EXPECT_EQ(form->edPort->Text, "keep");
    EXPECT_TRUE(store->LoadErrors().empty());
    store->StoreTarget = stRegistry;
    store->LoadProps();
    EXPECT_EQ(form->edPort->Text, "keep");
    store->StoreTarget = stIniFile;
    ASSERT_TRUE(store->SaveProps());
    EXPECT_EQ(ReadFile(ini), "[Velmora]\r\nedPort.Text=\"keep\"\r\n\r\n");
}

TEST_F(PropStoreTest, AFileHeldByAnotherInstanceIsNotWritten)
{
    WriteFile(ini, "[Velmora]\r\n");
    THalvoPropStore* store;
    auto form = NewForm(store);
    SetLines(*store, {"edPort.Text"});
    vcl::TFileStream held(ini, vcl::fmOpenReadWrite | vcl::fmShareExclusive);
    EXPECT_FALSE(store->SaveProps());
    EXPECT_EQ(store->LastError(), "Unable to open file for read write");
    EXPECT_EQ(ReadFile(ini), "[Velmora]\r\n");
}

TEST_F(PropStoreTest, WindowStateLoadsFirstAndKeepsAMaximizedFormsGeometry)
{
    WriteFile(ini, "[Velmora]\r\nLeft=\"40\"\r\nWidth=\"300\"\r\nedPort.Text=\"t\"\r\nWindowState=\"2\"\r\n");
    THalvoPropStore* store;
    auto form = NewForm(store);
    form->SetLeft(7);
    form->SetWidth(222);
    SetLines(*store, {"Left", "Width", "edPort.Text", "windowstate"});
    store->LoadProps();
    EXPECT_EQ(form->WindowState(), vcl::wsMaximized);
    EXPECT_NE(form->Left(), 40);
    EXPECT_NE(form->Width(), 300);
    EXPECT_EQ(form->edPort->Text, "t");
    EXPECT_EQ(store->SavedProps()->Get(0), "windowstate");

    WriteFile(ini, "[Velmora]\r\nLeft=\"40\"\r\nWidth=\"300\"\r\nWindowState=\"0\"\r\n");
    auto normal = NewForm(store);
    SetLines(*store, {"Left", "Width", "WindowState"});
    store->LoadProps();
    EXPECT_EQ(normal->WindowState(), vcl::wsNormal);
    EXPECT_EQ(normal->Left(), 40);
    EXPECT_EQ(normal->Width(), 300);
}

TEST_F(PropStoreTest, TakesOverTheFormsCreateAndCloseHandlers)
{
    WriteFile(ini, "[Velmora]\r\nedPort.Text=\"loaded\"\r\n");
    std::vector<std::string> order;
    auto form = std::make_unique<TTestForm>(nullptr);
    form->OnCreate = [&](vcl::TObject*) { order.push_back("create:" + form->edPort->Text); };
    form->OnClose = [&](vcl::TObject*, vcl::TCloseAction& action) {
        order.push_back("close");
        action = vcl::caNone;
    };
    auto* store = new THalvoPropStore(form.get());
    store->StoreTarget = stIniFile;
    store->IniFileName = ini;
    store->RegSubKey = "Velmora";
    SetLines(*store, {"edPort.Text"});
    form->DoCreate();
    form->edPort->Text = "changed";
    form->Close(); // refused by the form's own handler: nothing saved
    EXPECT_EQ(order, (std::vector<std::string>{"create:loaded", "close"}));
    EXPECT_EQ(ReadFile(ini), "[Velmora]\r\nedPort.Text=\"loaded\"\r\n");
    form->OnClose = nullptr;
    delete store; // the form outlives its store: handlers fall back to the old ones
    form->DoCreate();
    EXPECT_EQ(order.back(), "create:changed");
}

TEST_F(PropStoreTest, CloseSavesAfterTheFormsOwnHandler)
{
    THalvoPropStore* store;
    auto form = NewForm(store);
    SetLines(*store, {"edPort.Text"});
    form->edPort->Text = "closing";
    form->Close();
    EXPECT_EQ(ReadFile(ini), "[Velmora]\r\nedPort.Text=\"closing\"\r\n\r\n");
}

TEST_F(PropStoreTest, DesignTimeStoresTakeOverNothingAndStoresNeedAForm)
{
    TTestForm form(nullptr);
    // Design mode has to be set before the store is constructed, which is when it would take over
    // the handlers.
    form.SetDesigning(true);
    bool called = false;
    form.OnCreate = [&](vcl::TObject*) { called = true; };
    // The pointer can be dropped because the form owns the store and frees it.
    new THalvoPropStore(&form);
    form.DoCreate();
    EXPECT_TRUE(called);

    vcl::TComponent notAForm(nullptr);
    // Covers a missing owner and an owner that is a component but not a form.
    for (vcl::TComponent* owner : {static_cast<vcl::TComponent*>(nullptr), &notAForm}) {
        try {
            THalvoPropStore store(owner);
            FAIL() << "constructed";
        } catch (const vcl::Exception& e) {
            EXPECT_EQ(e.Message(), "HalvoPropStore must be placed on a form!");
        }
    }
    // A constructor that throws must not leave the unfinished store in its owner's list, where it
    // would be a dangling entry.
    EXPECT_EQ(notAForm.ComponentCount(), 0u);

    RegisterHalvoPropStore();
    // The lower-case name shows that class lookup ignores case.
    const vcl::TClassInfo* info = vcl::FindClass("thalvopropstore");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(vcl::ComponentPalettePage(*info), "Halvo");
}

TEST_F(PropStoreTest, ObjectsStreamThroughTheWrapper)
{
    vcl::TFont font;
    font.SetName("Arial");
    font.SetColor(vcl::clRed);
    vcl::TMemoryStream s;
    SaveObjectToStream(s, &font);
    vcl::TFont back;
    // Writing leaves the position at the end, so the stream is rewound before reading.
    s.SetPosition(0);
    LoadObjectFromStream(s, &back);
    EXPECT_EQ(back.Name(), "Arial");
    EXPECT_EQ(back.Color(), vcl::clRed);
    vcl::TMemoryStream none;
    // A null object writes nothing at all, not even a header.
    SaveObjectToStream(none, nullptr);
    EXPECT_EQ(none.Size(), 0);
}

} // namespace
} // namespace velmora
