#pragma once
// A private world for one test of the main window: its own working and configuration folders, the
// message boxes answered and recorded, fake sound devices instead of the machine's, and the window
// brought up the way the program does it.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "nuvex/app/Display.h"
#include "nuvex/app/Settings.h"
#include "nuvex/app/SoundIn.h"
#include "nuvex/app/Exchange.h"
#include "nuvex/app/Unit1.h"
#include "platform/vcl/tests/Pump.h"
#include "nuvex/engine/NuvexParams.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/win/System.h"
#include "platform/win/WaveFake.h"
#include "tests/support/TestSupport.h"

namespace nuvex::testing {

using vcltest::PumpUntil;

using nvtest::ReadFile;
using nvtest::WriteFile;

class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Root = Temp.Path();
        std::filesystem::create_directories(Root + "/work");
        std::filesystem::create_directories(Root + "/config");
        setenv("XDG_CONFIG_HOME", (Root + "/config").c_str(), 1);
        ASSERT_TRUE(win::SetCurrentDir(Root + "/work"));
        vcl::SetMessageBoxSink([this](const vcl::TMessageBoxRequest& r) {
            Boxes.push_back(r);
            return vcl::IDOK;
        });
        win::HideSystemWaveDevices(true);
        ResetProgramState();
    }

    // The program's state as it is when the program is loaded, so that several windows can be
    // brought up one after another in one process: the parameter record, the engine's inputs and
    // globals, and the globals of the window's units.
    static void ResetProgramState()
    {
        ResetParams();
        ResetMainWindowState();
        ResetCommandsState();
        ResetWaveFilesState();
        ResetRxTextState();
        ResetExchangeState();
        ResetSoundInState();
        ResetDisplayState();
        ResetSettingsState();
    }

    void TearDown() override
    {
        if (RxForm && vcl::Application)
            vcl::Application->DestroyForms();
        win::ClearFakeWaveDevices();
        vcl::SetMessageBoxSink({});
        win::SetCurrentDir("/");
    }

    // The program's main function up to its message loop: application, window, defaults.
    void CreateWindow(std::vector<std::string> args = {"nuvex"})
    {
        Args = std::move(args);
        Argv.clear();
        for (auto& a : Args)
            Argv.push_back(a.data());
        win::SetCommandLine(static_cast<int>(Argv.size()), Argv.data());
        vcl::Application->Initialize();
        vcl::Application->CreateForm(RxForm);
    }

    // The window is shown and activated, and the start-up timer runs the deferred start-up.
    void StartWindow(std::vector<std::string> args = {"nuvex"})
    {
        CreateWindow(std::move(args));
        --MainFormPending;
        RxForm->Show();
        RxForm->FormActivate(RxForm);
        PumpUntil([] { return !RxForm->Timer2->Enabled(); }, std::chrono::seconds(5));
        ASSERT_FALSE(RxForm->Timer2->Enabled()) << "the deferred start-up did not run";
    }

    std::shared_ptr<win::FakeWaveIn> AddFakeInput(win::FakeSignal signal, double speed = 1.0, unsigned id = 0)
    {
        auto mic = std::make_shared<win::FakeWaveIn>(std::move(signal), speed);
        win::RegisterFakeWaveIn(id, mic);
        return mic;
    }

    std::string Work() const { return Root + "/work/"; }

    nvtest::TTempDir Temp{"nuvex-app"};
    std::string Root;
    std::vector<vcl::TMessageBoxRequest> Boxes;
    std::vector<std::string> Args;
    std::vector<char*> Argv;
};

} // namespace nuvex::testing
