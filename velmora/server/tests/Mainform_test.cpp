/*
 * Tests the main window without a command line: its default values, validation, the Escape key,
 * loading and saving of settings, the dialogs and the minimise behaviour. Edits hold what was
 * typed, while the window separately keeps the last valid port, root folder and PHP time, which
 * change on validation or when a folder is chosen. Escape copies those values back into the edits,
 * so the tests press it to see what was stored. Settings are read when a window is built and
 * written when it closes, which is why tests write the file first and then build or rebuild.
 */
#include "platform/vcl/Screenshot.h"
#include "velmora/server/tests/WindowFixture.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// The settings file as the window writes it, for the given values.
std::string IniBytes(const std::string& bind, bool dirList, const std::string& port, const std::string& root,
                     const std::string& docs, const std::string& phpTime, bool noConfirm, bool tray)
{
    // Quotes a value for the settings file, doubling the quotes inside it and ending the line with
    // CR LF: say "hi" becomes "say ""hi""".
    const auto q = [](const std::string& v) {
        std::string quoted = "\"";
        for (char ch : v)
            quoted += ch == '"' ? std::string(2, ch) : std::string(1, ch);
        return quoted + "\"\r\n";
    };
    // The keys stand in the order in which the window writes them, and the section ends with an
    // empty line.
    return "[Velmora]\r\n"
           "Menu=\"MainMenu1\"\r\n"
           "edBindAddr.Text=" +
           q(bind) + "cbAllowDirList.Checked=" + q(dirList ? "1" : "0") + "edPort.Text=" + q(port) +
           "edRoot.Text=" + q(root) + "edDefaultFileName.Text=" + q(docs) + "edPhpMaxTime.Text=" + q(phpTime) +
           "menuSuppressConfirm.Checked=" + q(noConfirm ? "1" : "0") +
           "menuShowTrayIcon.Checked=" + q(tray ? "1" : "0") + "\r\n";
}

// Calls the edit's key handler directly, so neither a visible window nor the focus is needed. An
// edit without a handler is left as it is.
void PressEscape(vcl::TEdit* edit)
{
    win::WORD key = win::VK_ESCAPE;
    if (edit->OnKeyDown)
        edit->OnKeyDown(edit, key, {});
}

} // namespace

TEST_F(WindowTest, BuiltWithDefaultsWhenNoSettingsExist)
{
    TfrmMain& f = Form();
    EXPECT_EQ(f.Caption(), "Velmora Web Server by Tamsel");
    const std::pair<vcl::TEdit*, std::string> edits[] = {
        {f.edBindAddr, "127.0.0.1"}, {f.edPort, "5723"},
        {f.edRoot, Home + "/"},      {f.edDefaultFileName, "index.php;index.html"},
        {f.edPhpMaxTime, "10"},
    };
    for (const auto& [edit, text] : edits)
        EXPECT_EQ(edit->Text(), text) << edit->Name();
    // RootFolder() is the last valid root, not the text of the edit. Until something is validated
    // it is the default.
    EXPECT_EQ(f.RootFolder(), Home + "/");
    EXPECT_FALSE(f.cbAllowDirList->Checked());
    EXPECT_FALSE(f.menuSuppressConfirm->Checked());
    EXPECT_TRUE(f.menuShowTrayIcon->Checked());
    EXPECT_EQ(f.tray->Hint(), "Velmora Web Server - Not running");
    EXPECT_TRUE(f.tray->BalloonHint.empty());
    EXPECT_EQ(f.status->SimpleText(), "");
    EXPECT_FALSE(f.Running());
    EXPECT_FALSE(std::filesystem::exists(IniPath())) << "construction must not write the settings";
}

// The checks run in the order port, root folder, PHP time and stop at the first fault. Text that
// is not a whole number gets a different message from a number out of range: "80a" against
// "65536".
TEST_F(WindowTest, ValidationNamesTheFaultAndFocusesItsEdit)
{
    // Relative roots are resolved against the working folder, so "missing" has to be reported as a
    // folder below Home.
    std::filesystem::current_path(Home);
    struct Case {
        const char* port;
        std::string root;
        const char* phpTime;
        std::string message;
        const char* focused;
    } cases[] = {
        {"abc", Root, "10", "Port must be an integer value.", "edPort"},
        {"", Root, "10", "Port must be an integer value.", "edPort"},
        {" 80", Root, "10", "Port must be an integer value.", "edPort"},
        {"80a", Root, "10", "Port must be an integer value.", "edPort"},
        {"0", Root, "10", "Port must be between 1 and 65535", "edPort"},
        {"65536", Root, "10", "Port must be between 1 and 65535", "edPort"},
        {"-1", Root, "10", "Port must be between 1 and 65535", "edPort"},
        {"80", Root + "/none", "10", "Folder '" + Root + "/none' does not exist.", "edRoot"},
        {"80", "missing", "10", "Folder '" + Home + "/missing' does not exist.", "edRoot"},
        {"80", Root, "ten", "PHP max time must be an integer value.", "edPhpMaxTime"},
        {"80", Root, "-1", "PHP max time must not be negative.", "edPhpMaxTime"},
        // The first of several faults is the one reported.
        {"x", "missing", "-1", "Port must be an integer value.", "edPort"},
        {"80", "missing", "-1", "Folder '" + Home + "/missing' does not exist.", "edRoot"},
    };
    for (const auto& c : cases) {
        // A window that was never shown: the fault shows it (a window hidden again does not become
        // active on the offscreen platform).
        Rebuild();
        TfrmMain& f = Form();
        f.edPort->SetText(c.port);
        f.edRoot->SetText(c.root);
        f.edPhpMaxTime->SetText(c.phpTime);
        EXPECT_EQ(MessageOf([&] { f.ValidateAll(); }), c.message) << c.port << " " << c.root << " " << c.phpTime;
        EXPECT_TRUE(f.Visible()) << "a hidden window is shown for the fault";
        // Looked up by name in the current window, because each row builds a new one. The cast
        // also gives null if the component is not an edit.
        auto* edit = dynamic_cast<vcl::TEdit*>(f.FindComponent(c.focused));
        ASSERT_NE(edit, nullptr);
        // The focus arrives only once window events have been handled, so events are processed
        // until the edit has it.
        EXPECT_TRUE(PumpUntil([&] { return edit->Focused(); })) << c.message;
    }
}

// The stored values are normalised: "08080" is kept as 8080, "+5" as 5, " site/ " as Home/site/
// without the blanks, and "./site/../site" as Home/site. A closing slash that was typed stays.
TEST_F(WindowTest, ValidValuesAreTakenAsTheLastValidOnes)
{
    std::filesystem::create_directory(Home + "/site");
    std::filesystem::current_path(Home);
    struct Case {
        const char* port;
        const char* root;
        const char* phpTime;
        const char* portAfterEscape;
        std::string rootFolder;
        const char* phpTimeAfterEscape;
    } cases[] = {
        {"65535", "site", "0", "65535", Home + "/site", "0"},
        {"08080", " site/ ", "3600", "8080", Home + "/site/", "3600"},
        {"1", "./site/../site", "+5", "1", Home + "/site", "5"},
    };
    // One window serves all the rows, since each row sets and validates all three edits again.
    TfrmMain& f = Form();
    for (const auto& c : cases) {
        f.edPort->SetText(c.port);
        f.edRoot->SetText(c.root);
        f.edPhpMaxTime->SetText(c.phpTime);
        ASSERT_NO_THROW(f.ValidateAll()) << c.port;
        EXPECT_EQ(f.RootFolder(), c.rootFolder);
        EXPECT_EQ(f.edRoot->Text(), c.root) << "the edit keeps what was typed";
        EXPECT_EQ(f.edPort->Text(), c.port);
        // The stored port and PHP time are not read directly here; pressing Escape puts them into
        // the edits, where they can be compared.
        PressEscape(f.edPort);
        PressEscape(f.edPhpMaxTime);
        PressEscape(f.edRoot);
        EXPECT_EQ(f.edPort->Text(), c.portAfterEscape);
        EXPECT_EQ(f.edPhpMaxTime->Text(), c.phpTimeAfterEscape);
        EXPECT_EQ(f.edRoot->Text(), c.rootFolder);
    }
}

TEST_F(WindowTest, EscapeRestoresTheLastValidValueAllSelected)
{
    // The file has to exist before the window is built, because that is when it is loaded. The
    // check for 8080 below confirms that it was.
    WriteIni(IniBytes("10.0.0.1", false, "8080", Root, "a.php", "30", false, true));
    TfrmMain& f = Form();
    ASSERT_EQ(f.edPort->Text(), "8080");
    struct Case {
        vcl::TEdit* edit;
        const char* typed;
        std::string restored;
    } beforeValidation[] = {
        // Loaded settings are not valid values until checked: the design values come back.
        {f.edPort, "99999", "5723"},
        {f.edPhpMaxTime, "x", "10"},
        {f.edRoot, "/no/such", Home + "/"},
        // No last valid binding address is kept: Escape leaves what was typed.
        {f.edBindAddr, "10.9.9.9", "10.9.9.9"},
    };
    for (const auto& c : beforeValidation) {
        c.edit->SetText(c.typed);
        PressEscape(c.edit);
        EXPECT_EQ(c.edit->Text(), c.restored) << c.edit->Name();
        // The binding edit is left out because Escape does not restore it and so selects nothing
        // there.
        if (c.edit != f.edBindAddr) {
            // A selection as long as the restored text means that the next key typed replaces the
            // whole value.
            EXPECT_EQ(c.edit->SelLength(), static_cast<int>(c.restored.size())) << c.edit->Name();
        }
    }
    // Other keys change nothing.
    f.edPort->SetText("42");
    // 42 was not validated, so if Enter acted like Escape the edit would go back to 5723.
    win::WORD enter = win::VK_RETURN;
    f.edPort->OnKeyDown(f.edPort, enter, {});
    EXPECT_EQ(f.edPort->Text(), "42");
}

TEST_F(WindowTest, EscapeInTheRootEditFallsBackWhenTheFolderWentAway)
{
    const std::string site = Root + "/site";
    std::filesystem::create_directory(site);
    TfrmMain& f = Form();
    f.edRoot->SetText(site);
    // Validating makes the new folder the last valid root, so the first Escape below brings it
    // back.
    f.ValidateRoot();
    f.edRoot->SetText("typed");
    PressEscape(f.edRoot);
    EXPECT_EQ(f.edRoot->Text(), site);
    // From here on the stored root names a folder that no longer exists. Escape has to notice this
    // and go back to the default instead of restoring a dead path.
    std::filesystem::remove(site);
    f.edRoot->SetText("typed");
    PressEscape(f.edRoot);
    EXPECT_EQ(f.edRoot->Text(), Home + "/");
    // The stored root itself is replaced, not just the text shown in the edit.
    EXPECT_EQ(f.RootFolder(), Home + "/");
}

TEST_F(WindowTest, EscapeNeverReachesAnEditAsACharacter)
{
    TfrmMain& f = Form();
    for (vcl::TEdit* e : {f.edBindAddr, f.edPort, f.edRoot, f.edDefaultFileName, f.edPhpMaxTime}) {
        ASSERT_TRUE(e->OnKeyPress) << e->Name();
        // 27 is the character code of Escape. The handler receives the character by reference and
        // sets it to 0 to swallow it; other characters must pass unchanged.
        char key = 27;
        e->OnKeyPress(e, key);
        EXPECT_EQ(key, 0) << e->Name();
        key = 'a';
        e->OnKeyPress(e, key);
        EXPECT_EQ(key, 'a') << e->Name();
    }
}

// Loading takes text as it stands, so "08080" and a relative root stay as written. The hand-typed
// row shows what is tolerated: LF line ends, comments, a section name in any case, and blanks or
// missing quotes around values. Keys in other sections are ignored, an empty root stays empty, and
// "yes" does not count as checked.
TEST_F(WindowTest, SettingsLoadFromTheFileWhateverTheWorkingFolder)
{
    struct Case {
        const char* what;
        // The last row gives its length of 8 explicitly because the data begins with a zero byte;
        // built from a plain literal, the string would end there and be empty.
        std::string bytes;
        std::string bind, port, root, docs, phpTime;
        bool dirList, noConfirm, tray;
    } cases[] = {
        {"as written", IniBytes(" 0.0.0.0", true, "08080", "rel dir", "Main.PHP \"x y\"", "0", true, false), " 0.0.0.0",
         "08080", "rel dir", "Main.PHP \"x y\"", "0", true, true, false},
        {"typed by hand",
         "; comment\n[other]\nedPort.Text=\"1\"\n[VELMORA]\n  edPort.Text = 8081 \nedRoot.Text=\"\"\n"
         "cbAllowDirList.Checked=yes\nmenuShowTrayIcon.Checked=\"0\"\ngarbage line\n",
         "127.0.0.1", "8081", "", "index.php;index.html", "10", false, false, false},
        {"not settings at all", std::string("\0\xff[\r\n=\"\n", 8), "127.0.0.1", "5723", Home + "/",
         "index.php;index.html", "10", false, false, true},
    };
    for (const auto& c : cases) {
        WriteIni(c.bytes);
        std::filesystem::current_path(Root);
        Rebuild();
        TfrmMain& f = Form();
        EXPECT_EQ(f.edBindAddr->Text(), c.bind) << c.what;
        EXPECT_EQ(f.edPort->Text(), c.port) << c.what;
        EXPECT_EQ(f.edRoot->Text(), c.root) << c.what;
        EXPECT_EQ(f.edDefaultFileName->Text(), c.docs) << c.what;
        EXPECT_EQ(f.edPhpMaxTime->Text(), c.phpTime) << c.what;
        EXPECT_EQ(f.cbAllowDirList->Checked(), c.dirList) << c.what;
        // A loaded check mark has to reach the server's option as well, not only the check box.
        EXPECT_EQ((f.httpServer.Options & ics::hoAllowDirList) != 0, c.dirList) << c.what;
        EXPECT_EQ(f.menuSuppressConfirm->Checked(), c.noConfirm) << c.what;
        EXPECT_EQ(f.menuShowTrayIcon->Checked(), c.tray) << c.what;
        EXPECT_EQ(f.RootFolder(), Home + "/") << "loading validates nothing";
    }
}

TEST_F(WindowTest, ClosingSavesTheSettingsInTheProgramFolder)
{
    TfrmMain& f = Form();
    f.edBindAddr->SetText("0.0.0.0");
    f.cbAllowDirList->SetChecked(true);
    f.edPort->SetText("8088");
    f.edRoot->SetText(Root);
    f.edDefaultFileName->SetText("say \"hi\".php");
    f.edPhpMaxTime->SetText("0");
    f.menuSuppressConfirm->SetChecked(true);
    f.menuShowTrayIcon->SetChecked(false);
    // Moves away from the settings folder, so the file turns up in the right place only if closing
    // does not depend on the working folder.
    std::filesystem::current_path(Root);
    f.Show();
    f.Close();
    // Compared byte for byte, which fixes the key order, the CR LF line ends and the doubled
    // quotes.
    EXPECT_EQ(ReadFile(IniPath()), "[Velmora]\r\n"
                                   "Menu=\"MainMenu1\"\r\n"
                                   "edBindAddr.Text=\"0.0.0.0\"\r\n"
                                   "cbAllowDirList.Checked=\"1\"\r\n"
                                   "edPort.Text=\"8088\"\r\n"
                                   "edRoot.Text=\"" +
                                       Root +
                                       "\"\r\n"
                                       "edDefaultFileName.Text=\"say \"\"hi\"\".php\"\r\n"
                                       "edPhpMaxTime.Text=\"0\"\r\n"
                                       "menuSuppressConfirm.Checked=\"1\"\r\n"
                                       "menuShowTrayIcon.Checked=\"0\"\r\n"
                                       "\r\n");
    // Closing leaves the process in the settings folder. equivalent compares the folders
    // themselves, so a different spelling of the same path still matches.
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), Config + "/Velmora"));
    EXPECT_FALSE(f.Visible());
    EXPECT_TRUE(Boxes.empty()) << "a stopped server closes without a question";

    // The next run reads them back.
    std::filesystem::current_path(Home);
    // The new window reads the file just written, so the quotes doubled on saving must come back
    // as single ones.
    Rebuild();
    EXPECT_EQ(Form().edDefaultFileName->Text(), "say \"hi\".php");
    EXPECT_EQ(Form().edPort->Text(), "8088");
    EXPECT_FALSE(Form().menuShowTrayIcon->Checked());
}

TEST_F(WindowTest, RootFolderDialogStartsAtTheRootAndTakesTheChoice)
{
    TfrmMain& f = Form();
    // BrowseAnswer has not been set yet, so the dialog counts as cancelled and the edit must keep
    // its value.
    f.btnSelectRoot->Click();
    ASSERT_EQ(Browsed.size(), 1u);
    EXPECT_EQ(Browsed[0].Caption, "Please select a root folder for this web server:");
    EXPECT_EQ(Browsed[0].SelectedFolder, Home + "/");
    EXPECT_EQ(f.edRoot->Text(), Home + "/") << "cancelled";

    BrowseAnswer = Root;
    // Choosing a folder updates both the edit and the stored root at once, without a call to
    // ValidateAll.
    f.btnSelectRoot->Click();
    EXPECT_EQ(f.edRoot->Text(), Root);
    EXPECT_EQ(f.RootFolder(), Root);
    f.edRoot->SetText("typed");
    PressEscape(f.edRoot);
    EXPECT_EQ(f.edRoot->Text(), Root) << "the chosen folder is the last valid one";
}

TEST_F(WindowTest, HelpAndAboutBoxes)
{
    TfrmMain& f = Form();
    f.QuickHelp1Click(nullptr);
    f.About1Click(nullptr);
    ASSERT_EQ(Boxes.size(), 2u);
    // The text shows the port and root folder of a window without settings, and only the first of
    // its two default documents.
    EXPECT_EQ(Boxes[0].Text, "This is a very simple web server which serves PHP and HTML pages.\n\n"
                             "Example based on default settings:\n\n"
                             "Once you have started the server, you can then browse to:\n\n"
                             "http://127.0.0.1:5723/\n\n"
                             "It will look for index.php in " +
                                 Home +
                                 "/ folder and respond to your browser request.\n"
                                 "You should then be able to navigate through and test your website.\n");
    // Only the version line at the start is compared; the rest of the About text is free to
    // change.
    EXPECT_EQ(Boxes[1].Text.rfind("Velmora version 1.15.0.\n\n", 0), 0u) << Boxes[1].Text;
    for (const auto& b : Boxes)
        EXPECT_EQ(b.Flags, vcl::MB_OK | vcl::MB_ICONINFORMATION);
}

TEST_F(WindowTest, DirectoryListingFollowsTheCheckBox)
{
    TfrmMain& f = Form();
    // Goes on, off and on again, so the option must be cleared as well as set, and set again after
    // being cleared.
    for (bool on : {true, false, true}) {
        f.cbAllowDirList->SetChecked(on);
        EXPECT_EQ((f.httpServer.Options & ics::hoAllowDirList) != 0, on);
    }
}

TEST_F(WindowTest, WithoutATrayMinimisingKeepsTheWindow)
{
    TfrmMain& f = Form();
    ASSERT_TRUE(ShowActive());
    // The rest of the test makes sense only without a tray. Hiding the window then would leave no
    // icon to bring it back with.
    ASSERT_FALSE(f.tray->Visible()) << "the offscreen platform has no tray";
    f.MinimizeToTray(nullptr);
    EXPECT_TRUE(f.Visible());
    // No balloon either, since there is no tray icon for it to point to.
    EXPECT_TRUE(f.tray->BalloonHint.empty());
}

TEST_F(WindowTest, ScreenshotOfTheWindow)
{
    ASSERT_TRUE(ShowActive());
    // The client area below the menu bar, once the window's layout has run.
    EXPECT_TRUE(PumpUntil([this] { return Form().ClientHeight() == 383; })) << Form().ClientHeight();
    // Checked after the wait above, because sizes read before the layout has run may not be final.
    EXPECT_EQ(Form().ClientWidth(), 359);
    // The picture goes into the working folder of the test run, where it can be looked at
    // afterwards.
    const std::string file = (std::filesystem::current_path() / "velmora-main-window.png").string();
    ASSERT_TRUE(vcl::GrabToPng(&Form(), file));
    // The picture is not compared with a reference; the size only rules out an empty or cut-off
    // file.
    EXPECT_GT(std::filesystem::file_size(file), 1000u);
}
