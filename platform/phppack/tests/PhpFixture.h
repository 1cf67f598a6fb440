#pragma once
// A started engine, a runner and a private folder for the scripts of one test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/phppack/psvPHP.h"
#include "tests/support/TestSupport.h"

namespace phppack::test {

class PhpFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        Folder = Temp.Path();
        Engine.IniPath = Folder.string(); // no php.ini there unless the test writes one
        // The module reads its settings once per process: alone under ctest, shared when the whole
        // test program runs in one process.
        if (SetsUpTheModule() && !TPHPEngine::BridgePath().empty())
            GTEST_SKIP() << "the module started before";
        BeforeStart();
        Engine.StartUp();
        ASSERT_TRUE(Engine.Active());
    }
    virtual bool SetsUpTheModule() const { return false; }
    virtual void BeforeStart() {}

    std::string Write(const std::string& name, const std::string& text)
    {
        const auto path = Folder / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // Writes the script and runs it.
    std::string Run(const std::string& name, const std::string& code)
    {
        Php.FileName = Write(name, code);
        return Php.Execute();
    }

    nvtest::TTempDir Temp{"phppack"};
    std::filesystem::path Folder;
    TPHPEngine Engine;
    TpsvPHP Php{Engine};
};

} // namespace phppack::test
