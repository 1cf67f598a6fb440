#include "velmora/server/Mainform.h"

#include <cstdlib>

#include "platform/ics/HttpStatus.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/StringList.h"
#include "platform/win/System.h"
#include "platform/win/VirtualKeys.h"
#include "velmora/server/DocumentPaths.h"
#include "velmora/server/RequestMod.h"
#include "velmora/server/ServerLog.h"

namespace velmora {

using namespace vcl;

const std::string VersionText = "1.15.0";
const std::string ServerSoftwareName = "Velmora/" + VersionText;

TfrmMain* frmMain = nullptr;

namespace {

const char* const BalloonText = "Velmora Web Server was minimized to your system tray.\r\nYou can double-click the "
                                "server icon to restore.\r\n\r\nHit the Close button to acknowledge this message.";

const char* const SavedPropLines[] = {
    "Menu",
    "edBindAddr.Text",
    "cbAllowDirList.Checked",
    "edPort.Text",
    "edRoot.Text",
    "edDefaultFileName.Text",
    "edPhpMaxTime.Text",
    "menuSuppressConfirm.Checked",
    "menuShowTrayIcon.Checked",
};

// Handlers run from the event loop, which must not see an exception: what they raise is shown in
// the standard error box there, and the loop goes on.
TNotifyEvent Reported(std::function<void(TObject*)> handler)
{
    return [handler = std::move(handler)](TObject* sender) {
        try {
            handler(sender);
        } catch (const std::exception& e) {
            Application->ShowException(e);
        } catch (...) {
            Application->ShowException(Exception(""));
        }
    };
}

} // namespace

TfrmMain::TfrmMain(TComponent* owner) : TForm(owner)
{
    SetName("frmMain");
    SetCaption("Velmora Web Server by Tamsel");
    SetBorderStyle(bsSingle);
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    OnCloseQuery = [this](TObject* s, bool& c) { FormCloseQuery(s, c); };
    CreateComponents();
    CreateMenus();
    SetClientWidth(359);
    SetClientHeight(383);
    // The menu bar's height counts only once the window shows; the client area stays 383 high.
    OnShow = [this](TObject*) { SetClientHeight(383); };

    FProgramFolder = win::ConfigFolder("Velmora");
    FSettingsFile = FProgramFolder + "Velmora.ini";
    FBalloonText = BalloonText;
    tray->BalloonHint.clear();
    FLastPort = StrToIntDef(edPort->Text(), 5723);
    edRoot->SetText(DefaultRoot());
    FRootFolder = win::Trim(edRoot->Text());
    FRequestCount = 0;
    FPhpMaxTime = 10;
    FTrayHintPrefix = tray->Hint();
    tray->SetHint(FTrayHintPrefix + "Not running");
    phpEngine.IniPath = FProgramFolder;
    phpEngine.DisplayName = "Velmora Web Server";
    phpEngine.OnLog = [](std::string_view line) { LogLine(line); };
    Application->OnMinimize = [this](TObject* s) { MinimizeToTray(s); };

    HalvoPropStore1 = new THalvoPropStore(this);
    HalvoPropStore1->SetName("HalvoPropStore1");
    HalvoPropStore1->AutoLoad = false;
    HalvoPropStore1->AutoSave = false;
    HalvoPropStore1->StoreTarget = stIniFile;
    HalvoPropStore1->IniFileName = FSettingsFile;
    HalvoPropStore1->RegSubKey = "Velmora";
    TStringList props;
    for (const char* line : SavedPropLines)
        props.Add(line);
    HalvoPropStore1->SetSavedProps(&props);
    HalvoPropStore1->LoadProps();
}

TfrmMain::~TfrmMain()
{
    if (Application->OnMinimize)
        Application->OnMinimize = nullptr;
}

std::string TfrmMain::DefaultRoot() const
{
    // The program has no drive of its own here: the user's home folder stands in for it.
    return EnsureTrailingChar(win::HomeFolder(), '/');
}

TLabeledEdit* TfrmMain::MakeEdit(TWinControl* parent, const char* name, const char* label, const char* text, int left,
                                 int top, int width)
{
    auto* e = new TLabeledEdit(this);
    e->SetName(name);
    e->SetParent(parent);
    e->SetBounds(left, top, width, 21);
    e->EditLabel()->SetCaption(label);
    e->SetText(text);
    // Escape never reaches an edit as a character.
    e->OnKeyPress = [](TObject*, char& key) {
        if (key == 27)
            key = 0;
    };
    return e;
}

void TfrmMain::EscapeRestores(TEdit* edit, std::function<std::string()> lastValid)
{
    edit->OnKeyDown = [edit, lastValid](TObject*, WORD& key, TShiftState) {
        if (key != win::VK_ESCAPE)
            return;
        edit->SetText(lastValid());
        edit->SelectAll();
    };
}

void TfrmMain::CreateComponents()
{
    status = new TStatusBar(this);
    status->SetName("status");
    status->SetParent(this);
    status->SetSimplePanel(true);
    status->SetAlign(alBottom);

    gbServerBindings = new TGroupBox(this);
    gbServerBindings->SetName("gbServerBindings");
    gbServerBindings->SetParent(this);
    gbServerBindings->SetCaption(" HTTP Server Settings ");
    gbServerBindings->SetBounds(8, 8, 343, 112);
    edBindAddr = MakeEdit(gbServerBindings, "edBindAddr", "Binding Address:", "127.0.0.1", 12, 36, 180);
    edPort = MakeEdit(gbServerBindings, "edPort", "Port:", "5723", 208, 36, 80);
    cbAllowDirList = new TCheckBox(this);
    cbAllowDirList->SetName("cbAllowDirList");
    cbAllowDirList->SetParent(gbServerBindings);
    cbAllowDirList->SetCaption("Allow Directory Listing");
    cbAllowDirList->SetBounds(12, 72, 200, 20);
    cbAllowDirList->OnClick = Reported([this](TObject* s) { cbAllowDirListClick(s); });

    gbPhpSettings = new TGroupBox(this);
    gbPhpSettings->SetName("gbPhpSettings");
    gbPhpSettings->SetParent(this);
    gbPhpSettings->SetCaption(" PHP Settings ");
    gbPhpSettings->SetBounds(8, 128, 343, 188);
    edRoot = MakeEdit(gbPhpSettings, "edRoot", "Root folder:", "", 12, 36, 288);
    btnSelectRoot = new TButton(this);
    btnSelectRoot->SetName("btnSelectRoot");
    btnSelectRoot->SetParent(gbPhpSettings);
    btnSelectRoot->SetCaption("...");
    btnSelectRoot->SetBounds(304, 36, 27, 21);
    btnSelectRoot->OnClick = Reported([this](TObject* s) { btnSelectRootClick(s); });
    edDefaultFileName = MakeEdit(gbPhpSettings, "edDefaultFileName",
                                 "Default document filenames:", "index.php;index.html", 12, 84, 319);
    edPhpMaxTime = MakeEdit(gbPhpSettings, "edPhpMaxTime",
                            "PHP maximum execution time\r\n(in seconds, 0 = infinite):", "10", 12, 146, 60);

    // The binding address has no last valid value, so Escape leaves it as typed.
    EscapeRestores(edPort, [this] { return std::to_string(FLastPort); });
    EscapeRestores(edRoot, [this] {
        if (!IsFolder(FRootFolder))
            FRootFolder = DefaultRoot();
        return FRootFolder;
    });
    EscapeRestores(edPhpMaxTime, [this] { return std::to_string(FPhpMaxTime); });

    btnStartStop = new TButton(this);
    btnStartStop->SetName("btnStartStop");
    btnStartStop->SetParent(this);
    btnStartStop->SetCaption("&Start");
    btnStartStop->SetDefault(true);
    btnStartStop->SetBounds(140, 326, 80, 25);
    btnStartStop->OnClick = Reported([this](TObject* s) { BtnStartStopClick(s); });

    tray = new TTrayIcon(this);
    tray->SetName("tray");
    tray->SetHint("Velmora Web Server - ");
    tray->BalloonHint = BalloonText;
    tray->BalloonTitle = "Velmora Web Server";
    tray->BalloonTimeout = 5000;
    tray->BalloonFlags = bfInfo;
    tray->OnDblClick = Reported([this](TObject* s) { ShowMain1Click(s); });
    tray->SetVisible(true);

    browseDialog = new lmd::TLMDBrowseDlg(this);
    browseDialog->SetName("browseDialog");
    browseDialog->Caption = "Please select a root folder for this web server:";
    browseDialog->Options = lmd::doReturnFileSysDirs | lmd::doAllowEdit | lmd::doShowPath | lmd::doNewGUI;

    // Room for the connections that queue up while a script runs on the one thread.
    httpServer.ListenBacklog = 128;
    httpServer.OnBeforeProcessRequest = [this](ics::THttpServer&, ics::THttpConnection& c) {
        httpServerBeforeProcessRequest(c);
    };
    httpServer.OnGetDocument = [this](ics::THttpServer&, ics::THttpConnection& c, ics::THttpGetFlag& f) {
        httpServerGetDocument(c, f);
    };
    httpServer.OnHeadDocument = [this](ics::THttpServer&, ics::THttpConnection& c, ics::THttpGetFlag& f) {
        httpServerHeadDocument(c, f);
    };
    httpServer.OnPostDocument = [this](ics::THttpServer&, ics::THttpConnection& c, ics::THttpGetFlag& f) {
        httpServerPostDocument(c, f);
    };
    httpServer.OnPostedData = [this](ics::THttpServer&, ics::THttpConnection& c, int e) { httpServerPostedData(c, e); };
    httpServer.OnRequestRefused = [](ics::THttpServer&, const std::string& peer, int status, const std::string& why) {
        LogLine(peer + ": " + why + "; answered with " + std::to_string(status) + " " +
                std::string(ics::ReasonPhrase(status)));
    };
    php.OnReadPost = [this](phppack::TpsvPHP&, std::string& stream) { phpReadPost(stream); };
}

void TfrmMain::CreateMenus()
{
    auto item = [this](TMenuItem* parent, const char* name, const char* caption, TNotifyEvent click = nullptr) {
        auto* m = new TMenuItem(this);
        m->SetName(name);
        m->SetCaption(caption);
        if (click)
            m->OnClick = Reported(std::move(click));
        parent->Add(m);
        return m;
    };
    MainMenu1 = new TMainMenu(this);
    MainMenu1->SetName("MainMenu1");
    TMenuItem* root = MainMenu1->Items();
    TMenuItem* file = item(root, "File1", "&File");
    item(file, "Exit1", "&Exit", [this](TObject* s) { Exit1Click(s); });
    TMenuItem* server = item(root, "Server1", "S&erver");
    menuStartStop = item(server, "menuStartStop", "&Start", [this](TObject* s) { BtnStartStopClick(s); });
    TMenuItem* options = item(root, "Options1", "&Options");
    menuSuppressConfirm = item(options, "menuSuppressConfirm", "&Suppress Confirmations");
    menuSuppressConfirm->SetAutoCheck(true);
    menuShowTrayIcon =
        item(options, "menuShowTrayIcon", "Show &Tray Icon", [this](TObject* s) { menuShowTrayIconClick(s); });
    menuShowTrayIcon->SetAutoCheck(true);
    menuShowTrayIcon->SetChecked(true);
    TMenuItem* help = item(root, "Help1", "&Help");
    item(help, "QuickHelp1", "&Quick Help...", [this](TObject* s) { QuickHelp1Click(s); });
    item(help, "CommandLine1", "&Command Line...", [this](TObject* s) { CommandLine1Click(s); });
    item(help, "N1", "-");
    item(help, "About1", "&About...", [this](TObject* s) { About1Click(s); });
    SetMenu(MainMenu1);

    PopupMenu1 = new TPopupMenu(this);
    PopupMenu1->SetName("PopupMenu1");
    TMenuItem* pop = PopupMenu1->Items();
    item(pop, "ShowMain1", "Show &Main...", [this](TObject* s) { ShowMain1Click(s); })->SetDefault(true);
    popStartStop = item(pop, "popStartStop", "&Start", [this](TObject* s) { BtnStartStopClick(s); });
    item(pop, "N2", "-");
    item(pop, "Exit2", "&Exit", [this](TObject* s) { Exit1Click(s); });
    tray->OnPopup = [this](TObject*, int x, int y) { PopupMenu1->Popup(x, y); };
}

void TfrmMain::ValidatePort()
{
    int port = 0;
    if (!TryStrToInt(edPort->Text(), port)) {
        FocusEdit(edPort);
        throw Exception("Port must be an integer value.");
    }
    if (port < 1 || port > 65535) {
        FocusEdit(edPort);
        throw Exception("Port must be between 1 and 65535");
    }
    FLastPort = port;
}

void TfrmMain::ValidateRoot()
{
    const std::string expanded = FullPathName(win::Trim(edRoot->Text()));
    if (!IsFolder(expanded)) {
        FocusEdit(edRoot);
        throw Exception("Folder '" + expanded + "' does not exist.");
    }
    FRootFolder = expanded;
}

void TfrmMain::ValidatePhpMaxTime()
{
    int secs = 0;
    if (!TryStrToInt(edPhpMaxTime->Text(), secs)) {
        FocusEdit(edPhpMaxTime);
        throw Exception("PHP max time must be an integer value.");
    }
    if (secs < 0) {
        FocusEdit(edPhpMaxTime);
        throw Exception("PHP max time must not be negative.");
    }
    FPhpMaxTime = secs;
}

void TfrmMain::ValidateAll()
{
    ValidatePort();
    ValidateRoot();
    ValidatePhpMaxTime();
}

void TfrmMain::FocusEdit(TEdit* edit)
{
    if (FApplyingCommandLine)
        return;
    if (!Visible())
        ShowMain1Click(this);
    edit->SetFocus();
}

void TfrmMain::btnSelectRootClick(TObject*)
{
    browseDialog->SelectedFolder = FRootFolder;
    if (!browseDialog->Execute())
        return;
    FRootFolder = browseDialog->SelectedFolder;
    edRoot->SetText(FRootFolder);
}

void TfrmMain::cbAllowDirListClick(TObject*)
{
    if (cbAllowDirList->Checked())
        httpServer.Options |= ics::hoAllowDirList;
    else
        httpServer.Options &= ~static_cast<unsigned>(ics::hoAllowDirList);
}

void TfrmMain::menuShowTrayIconClick(TObject*)
{
    if (FStartupDone)
        tray->SetVisible(menuShowTrayIcon->Checked());
}

void TfrmMain::MinimizeToTray(TObject*)
{
    // Without a tray to go to, the window minimises as usual and stays reachable.
    if (!tray->Visible())
        return;
    SetWindowState(wsMinimized);
    Hide();
    if (!FBalloonShown) {
        tray->BalloonHint = FBalloonText;
        tray->ShowBalloonHint();
        FBalloonShown = true;
    }
}

void TfrmMain::ShowMain1Click(TObject*)
{
    tray->BalloonHint.clear();
    Show();
    SetWindowState(wsNormal);
    BringToFront();
}

void TfrmMain::FormCloseQuery(TObject*, bool& CanClose)
{
    if (FNoConfirmOnce || btnStartStop->Caption() == "&Start" || menuSuppressConfirm->Checked())
        return;
    ShowMain1Click(this);
    CanClose = MessageBox(Handle(), "Server is running.\nAre you sure to terminate the server?", Application->Title(),
                          MB_YESNO | MB_ICONWARNING) == IDYES;
}

void TfrmMain::FormClose(TObject*, TCloseAction&)
{
    try {
        tray->SetVisible(false);
        SetStatus("Closing...");
        StopServer();
        SaveSettings();
    } catch (const std::exception&) {
        // Closing goes on whatever fails on the way.
    }
}

void TfrmMain::SaveSettings()
{
    win::SetCurrentDir(FProgramFolder);
    HalvoPropStore1->SaveProps();
}

void TfrmMain::CloseWithoutConfirmation()
{
    FNoConfirmOnce = true;
    Close();
    FNoConfirmOnce = false;
}

void TfrmMain::EndRunningScriptForTermination()
{
    if (phppack::TPHPEngine::AbandonScripts(ScriptEndWait))
        return;
    // The window's thread stays inside the engine for good and touches nothing any more; the
    // settings controls do not change while the server runs.
    try {
        SaveSettings();
    } catch (const std::exception&) {
    }
    std::_Exit(EXIT_SUCCESS);
}

void TfrmMain::Exit1Click(TObject*)
{
    Close();
}

void TfrmMain::QuickHelp1Click(TObject*)
{
    MessageBox(Handle(),
               "This is a very simple web server which serves PHP and HTML pages.\n"
               "\n"
               "Example based on default settings:\n"
               "\n"
               "Once you have started the server, you can then browse to:\n"
               "\n"
               "http://127.0.0.1:5723/\n"
               "\n"
               "It will look for index.php in " +
                   DefaultRoot() +
                   " folder and respond to your browser request.\n"
                   "You should then be able to navigate through and test your website.\n",
               Application->Title(), MB_OK | MB_ICONINFORMATION);
}

void TfrmMain::About1Click(TObject*)
{
    MessageBox(Handle(),
               "Velmora version " + VersionText +
                   ".\n\nA small web server for trying out PHP scripts on your own desktop.",
               Application->Title(), MB_OK | MB_ICONINFORMATION);
}

void TfrmMain::SetStatus(const std::string& text)
{
    status->SetSimpleText(text);
    status->Repaint();
}

} // namespace velmora
