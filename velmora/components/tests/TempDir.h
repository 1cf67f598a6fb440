/*
 * Gives a test a uniquely named folder that lives as long as its TempDir object, and reads and
 * writes whole files in binary, so line ends compare exactly.
 */
#pragma once
// A private folder per test, so tests run in parallel without sharing files.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace velmora::testing {

class TempDir {
public:
    TempDir()
    {
        // mkdtemp replaces the X's in place, so this must be a writable array.
        char tmpl[] = "/tmp/velmora-components-XXXXXX";
        if (!::mkdtemp(tmpl))
            std::abort();
        FPath = tmpl;
    }
    ~TempDir() { std::filesystem::remove_all(FPath); }
    // A copy's destructor would remove the folder while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string File(const std::string& name) const { return FPath + "/" + name; }
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

// A missing file reads as an empty string.
inline std::string ReadAll(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteAll(const std::string& name, const std::string& text)
{
    std::ofstream(name, std::ios::binary) << text;
}

} // namespace velmora::testing
