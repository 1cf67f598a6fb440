#pragma once
// Velmora's main window: the settings, start and stop, the tray icon, the command line and the
// request handling of the HTTP server.
#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/ics/BodyBuffer.h"
#include "platform/ics/HttpServer.h"
#include "platform/lmd/BrowseDlg.h"
#include "platform/phppack/PHPEngine.h"
#include "platform/phppack/psvPHP.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TrayIcon.h"
#include "velmora/components/HalvoPropStore.h"
#include "velmora/server/CgiVariables.h"

namespace velmora {

extern const std::string VersionText;
extern const std::string ServerSoftwareName;

// Raised to produce the 404 page.
class FileNotFoundException : public vcl::Exception {
public:
    explicit FileNotFoundException(const std::string& urlPath)
        : vcl::Exception("File Not Found - " + urlPath), FUrlPath(urlPath)
    {
    }
    const std::string& UrlPath() const { return FUrlPath; }

private:
    std::string FUrlPath;
};

// One connection and the state of the request it is answering. A POST body may arrive slowly
// while other connections are served, so everything a request carries from its start to its
// reply lives here, never on the window or the script runner. Storage is reused request to request.
class TMyHttpConnection : public ics::THttpConnection {
public:
    ics::TBodyBuffer FPostBody; // a large one waits in a temporary file
    phppack::TPHPRequestType FRequestType = phppack::prtGet;
    std::string FUniqueId;
    // The request's document before the request-modification script ran.
    std::string FOriginalDocument;
    Scratchpad FScratchpad;
    std::string FExtraReplyHeaders;
    std::string FModuleSignature;
};

class TfrmMain : public vcl::TForm {
public:
    explicit TfrmMain(vcl::TComponent* owner);
    ~TfrmMain() override;
    std::string ClassName() const override { return "TfrmMain"; }

    // Components, as the window holds them.
    vcl::TStatusBar* status;
    vcl::TButton* btnStartStop;
    vcl::TGroupBox* gbServerBindings;
    vcl::TLabeledEdit* edBindAddr;
    vcl::TLabeledEdit* edPort;
    vcl::TCheckBox* cbAllowDirList;
    vcl::TGroupBox* gbPhpSettings;
    vcl::TLabeledEdit* edRoot;
    vcl::TButton* btnSelectRoot;
    vcl::TLabeledEdit* edDefaultFileName;
    vcl::TLabeledEdit* edPhpMaxTime;
    vcl::TMainMenu* MainMenu1;
    vcl::TMenuItem* menuStartStop;
    vcl::TMenuItem* menuSuppressConfirm;
    vcl::TMenuItem* menuShowTrayIcon;
    vcl::TPopupMenu* PopupMenu1;
    vcl::TMenuItem* popStartStop;
    vcl::TTrayIcon* tray;
    lmd::TLMDBrowseDlg* browseDialog;
    THalvoPropStore* HalvoPropStore1;
    ics::THttpServer httpServer;
    phppack::TPHPEngine phpEngine;
    phppack::TpsvPHP php{phpEngine};

    // Settings.
    void ValidatePort();
    void ValidateRoot();
    void ValidatePhpMaxTime();
    void ValidateAll();
    void FocusEdit(vcl::TEdit* edit);
    void ShowMain1Click(vcl::TObject* Sender);
    void menuShowTrayIconClick(vcl::TObject* Sender);
    void cbAllowDirListClick(vcl::TObject* Sender);
    void MinimizeToTray(vcl::TObject* Sender);
    void btnSelectRootClick(vcl::TObject* Sender);
    void QuickHelp1Click(vcl::TObject* Sender);
    void About1Click(vcl::TObject* Sender);
    void Exit1Click(vcl::TObject* Sender);
    void FormCloseQuery(vcl::TObject* Sender, bool& CanClose);
    void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
    // Closes as on SIGTERM: no question, settings saved.
    void CloseWithoutConfirmation();
    // For SIGTERM, on the signal's own thread, before CloseWithoutConfirmation runs on the window's:
    // a running script is ended at once. One that stays inside the engine longer than ScriptEndWait
    // is left there: the settings are saved from this thread and the process ends.
    void EndRunningScriptForTermination();
    static constexpr std::chrono::milliseconds ScriptEndWait{2000};

    // Start and stop.
    void StartServer();
    void StopServer();
    void BtnStartStopClick(vcl::TObject* Sender);
    void UpdateRequestCount();
    bool Running() const { return FRunning; }

    // The command line: help, minimized and tray are set for the main function.
    void ProcessCommandLine(const std::vector<std::string>& args, bool& help, bool& minimized, bool& tray);
    void CommandLine1Click(vcl::TObject* Sender);
    std::string CommandLineHelpText() const;

    // Request handling.
    void httpServerBeforeProcessRequest(ics::THttpConnection& Client);
    void httpServerGetDocument(ics::THttpConnection& Client, ics::THttpGetFlag& Flags);
    void httpServerHeadDocument(ics::THttpConnection& Client, ics::THttpGetFlag& Flags);
    void httpServerPostDocument(ics::THttpConnection& Client, ics::THttpGetFlag& Flags);
    void httpServerPostedData(ics::THttpConnection& Client, int Error);
    void phpReadPost(std::string& Stream);
    void RunRequestModScript(TMyHttpConnection& Client);

    const std::string& RootFolder() const { return FRootFolder; }
    const std::string& SettingsFile() const { return FSettingsFile; }

private:
    void CreateComponents();
    void CreateMenus();
    vcl::TLabeledEdit* MakeEdit(vcl::TWinControl* parent, const char* name, const char* label, const char* text,
                                int left, int top, int width);
    void EscapeRestores(vcl::TEdit* edit, std::function<std::string()> lastValid);
    void SetStatus(const std::string& text);
    void SaveSettings();
    void SetRunningState(bool running);
    std::string DefaultRoot() const;

    // Returns true when the request was left to the HTTP server's own answer.
    bool HandleDocumentRequest(TMyHttpConnection& Client, bool IsHead, ics::THttpGetFlag& Flags);
    void RunPhpScript(TMyHttpConnection& Client, const std::string& file, ics::THttpReply& reply);
    RequestInfo DescribeRequest(const ics::THttpConnection& Client) const;
    ServerInfo DescribeServer(const TMyHttpConnection& Client) const;
    void ReportRequestModProblem(const std::string& message);

    std::string FBalloonText;
    bool FStartupDone = false;
    bool FRunning = false;
    int FLastPort = 5723;
    int FPhpMaxTime = 10;
    std::string FRootFolder;
    std::string FDefaultDocs;
    int FRequestCount = 0;
    // Follows the request count in the status bar: the bound address where the binding-address
    // edit does not say it, and a php.ini change that needs a restart.
    std::string FStatusNote;
    std::string FTrayHintPrefix;
    bool FBalloonShown = false;
    bool FApplyingCommandLine = false;
    bool FNoConfirmOnce = false;
    std::string FSettingsFile;
    std::string FProgramFolder;
    // The box of the request-modification script's failures, with the repeats counted into it.
    vcl::TCountingBox FRequestModBox;
};

extern TfrmMain* frmMain;

} // namespace velmora
