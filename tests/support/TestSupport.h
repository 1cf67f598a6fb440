#pragma once
// What every test folder needs: a private temporary folder, whole files read and written as
// bytes, and a free TCP port of 127.0.0.1.
#include <string>

namespace nvtest {

// A fresh folder under $TMPDIR (else /tmp), named after `prefix`, removed with everything in it
// when the object goes. Throws when no folder can be made.
class TTempDir {
public:
    explicit TTempDir(const std::string& prefix = "nv-test");
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::string& Path() const { return FPath; }
    // The path of `relative` inside the folder.
    std::string File(const std::string& relative) const { return FPath + "/" + relative; }
    // Writes `bytes` to `relative`, making the folders on its way.
    void Write(const std::string& relative, const std::string& bytes) const;
    void MakeDir(const std::string& relative) const;

private:
    std::string FPath;
};

// The whole file as bytes; "" when it cannot be read.
std::string ReadFile(const std::string& path);
// Replaces the file with `bytes`.
void WriteFile(const std::string& path, const std::string& bytes);

// A socket bound to a port of 127.0.0.1 that the system picked; listening when asked, so that the
// port stays taken for as long as the object lives.
class TPortHolder {
public:
    explicit TPortHolder(bool listen);
    ~TPortHolder();
    TPortHolder(const TPortHolder&) = delete;
    TPortHolder& operator=(const TPortHolder&) = delete;
    int Port() const { return FPort; }

private:
    int FFd = -1;
    int FPort = 0;
};

// A port of 127.0.0.1 that was free a moment ago.
int FreePort();

} // namespace nvtest
