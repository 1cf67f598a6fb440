// The sound libraries' reports of every device they probe stay out of the user's terminal unless
// NUVEX_SOUND_LOG asks for them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/win/WaveIn.h"
#include "tests/support/TestSupport.h"

namespace {

// What a fresh process writes to stderr while it counts the system's capture devices.
std::string StderrOfDeviceCount(const char* soundLog)
{
    char path[] = "/tmp/nv-quiet-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return "cannot make a file";
    const pid_t child = fork();
    if (child == 0) {
        if (soundLog)
            setenv("NUVEX_SOUND_LOG", soundLog, 1);
        else
            unsetenv("NUVEX_SOUND_LOG");
        dup2(fd, 2);
        win::waveInGetNumDevs();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(fd);
    const std::string text = nvtest::ReadFile(path);
    unlink(path);
    return text;
}

TEST(WaveQuiet, ProbingMessagesReachStderrOnlyWhenAsked)
{
    for (const char* quiet : {static_cast<const char*>(nullptr), "0"}) {
        const std::string text = StderrOfDeviceCount(quiet);
        EXPECT_TRUE(text.empty()) << "NUVEX_SOUND_LOG=" << (quiet ? quiet : "(unset)") << ": " << text.substr(0, 300);
    }
    const std::string logged = StderrOfDeviceCount("1");
    std::printf("with NUVEX_SOUND_LOG=1: %zu bytes of the sound libraries' messages\n", logged.size());
}

} // namespace
