/*
 * Finds, reads and replaces entries in INI text held in memory, and does the file reading and
 * writing around that. A lookup or an update cuts the text into lines, finds the section and key
 * by line index, and an update then splices the new entry in by byte offset, so the other bytes
 * stay as they were. A read runs ReadWholeFile and then ProfileLookup; a write runs
 * ReadFileForUpdate, ProfileUpdate and WriteWholeFileAtomic. The name checks for a write sit in
 * WritePrivateProfileString, so callers of ProfileUpdate must make their own.
 */
#include "platform/win/Profile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/win/Paths.h"
#include "platform/win/Strings.h"

namespace win {
namespace {

// One line of the text: its bytes without the line end, and where the next line starts.
struct Line {
    // A view into the text given to SplitLines, so that text must outlive the lines.
    std::string_view body;
    std::size_t begin = 0;
    std::size_t end = 0; // one past the line end
};

constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";

// Lines end with CR LF, LF or CR alone; a UTF-8 mark in front belongs to no line.
std::vector<Line> SplitLines(std::string_view text)
{
    std::vector<Line> lines;
    // Offsets count from the start of the text, mark included, so an update that copies the bytes
    // before a line keeps the mark.
    std::size_t pos = text.substr(0, Utf8Mark.size()) == Utf8Mark ? Utf8Mark.size() : 0;
    while (pos < text.size()) {
        // The last line may have no line end; min turns npos into the end of the text.
        const std::size_t bodyEnd = std::min(text.find_first_of("\r\n", pos), text.size());
        std::size_t next = bodyEnd == text.size() ? bodyEnd : bodyEnd + 1;
        if (bodyEnd < text.size() && text[bodyEnd] == '\r' && next < text.size() && text[next] == '\n')
            ++next;
        // "a=1\r\nb" gives {"a=1", 0, 5} and {"b", 5, 6}.
        lines.push_back({text.substr(pos, bodyEnd - pos), pos, next});
        pos = next;
    }
    return lines;
}

// The file's own line end (its first one), for the lines an update adds.
std::string_view LineEndOf(std::string_view text)
{
    const std::size_t at = text.find_first_of("\r\n");
    if (at == std::string_view::npos)
        return "\r\n";
    if (text[at] == '\n')
        return "\n";
    return at + 1 < text.size() && text[at + 1] == '\n' ? "\r\n" : "\r";
}

bool EndsWithLineEnd(std::string_view text)
{
    return !text.empty() && (text.back() == '\n' || text.back() == '\r');
}

// A regular file as a stream; nullptr for anything else, which is never waited on.
std::FILE* OpenRegularStream(const std::string& fileName)
{
    const int fd = OpenRegularFile(fileName);
    // Once fdopen succeeds the stream owns the descriptor and fclose closes it; when it fails the
    // descriptor is still ours to close.
    std::FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "rb");
    if (!f && fd >= 0)
        ::close(fd);
    return f;
}

bool SectionName(std::string_view body, std::string& name)
{
    const std::string t = Trim(body);
    if (t.size() < 2 || t.front() != '[')
        return false;
    // What follows the first ']' is ignored: "[ Main ] x" names the section "Main".
    const std::size_t close = t.find(']');
    if (close == std::string::npos)
        return false;
    name = Trim(std::string_view(t).substr(1, close - 1));
    return true;
}

bool KeyValue(std::string_view body, std::string& key, std::string_view& value)
{
    // The first '=' splits, so a value may hold more of them. Comment lines get no special
    // treatment: ";a=1" has the key ";a".
    const std::size_t eq = body.find('=');
    if (eq == std::string_view::npos)
        return false;
    key = Trim(body.substr(0, eq));
    value = body.substr(eq + 1);
    return true;
}

std::string Unquote(std::string v)
{
    // The size test keeps a lone quote character from counting as both ends of a pair.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// Where a key stands: the index of its line, or of the last line of its section (-1 when the
// section is missing).
struct Place {
    long sectionHeader = -1;
    long keyLine = -1;
    // The section's last line that is not blank, or its header; a new key goes right after it.
    long lastContent = -1;
};

Place Locate(const std::vector<Line>& lines, std::string_view section, std::string_view key)
{
    Place p;
    bool inSection = false;
    bool sectionSeen = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string name;
        if (SectionName(lines[i].body, name)) {
            // A second section of the same name is passed over, and any other header ends the
            // current section.
            inSection = !sectionSeen && SameText(name, section);
            if (inSection) {
                sectionSeen = true;
                p.sectionHeader = p.lastContent = static_cast<long>(i);
            }
            continue;
        }
        if (!inSection)
            continue;
        // Blank lines don't count, so an added key lands before the gap that separates two
        // sections.
        if (!Trim(lines[i].body).empty())
            p.lastContent = static_cast<long>(i);
        std::string k;
        std::string_view v;
        // Once keyLine is set, later lines with the same key are no longer compared.
        if (p.keyLine < 0 && KeyValue(lines[i].body, k, v) && SameText(k, key))
            p.keyLine = static_cast<long>(i);
    }
    return p;
}

bool HasLineBreakOrNul(std::string_view s)
{
    // The explicit length 3 keeps the zero byte in the set; without it the literal would end
    // there.
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

} // namespace

std::string ProfileLookup(std::string_view text, std::string_view section, std::string_view key, bool* found)
{
    const auto lines = SplitLines(text);
    const Place p = Locate(lines, section, key);
    if (found)
        *found = p.keyLine >= 0;
    if (p.keyLine < 0)
        return {};
    std::string k;
    std::string_view v;
    KeyValue(lines[static_cast<std::size_t>(p.keyLine)].body, k, v);
    // Trimming comes before unquoting, so blanks inside the quotes survive.
    return Unquote(Trim(v));
}

std::string ProfileUpdate(std::string_view text, std::string_view section, std::string_view key, std::string_view value)
{
    const auto lines = SplitLines(text);
    const Place p = Locate(lines, section, key);
    const std::string_view eol = LineEndOf(text);
    const std::string entry = std::string(key) + "=" + std::string(value);
    std::string out;
    // The 8 spare bytes cover a new section at its longest: two brackets and three line ends of
    // two bytes.
    out.reserve(text.size() + entry.size() + section.size() + 8);
    if (p.sectionHeader < 0) {
        out.append(text);
        // Text that is empty or just a mark has no lines, and then no line end is put before the
        // header.
        if (!lines.empty() && !EndsWithLineEnd(out))
            out += eol;
        out.append("[").append(section).append("]").append(eol).append(entry).append(eol);
        return out;
    }
    if (p.keyLine >= 0) {
        const Line& l = lines[static_cast<std::size_t>(p.keyLine)];
        out.append(text.substr(0, l.begin));
        out += entry;
        // The copy resumes after the old body, so the line keeps its own line end. In
        // "[a]\r\nk=1\r\n" the line begins at 5 and the rest is taken from 8.
        out.append(text.substr(l.begin + l.body.size()));
        return out;
    }
    const Line& last = lines[static_cast<std::size_t>(p.lastContent)];
    // Adding y=2 to section a of "[a]\nx=1\n\n[b]\n" gives "[a]\nx=1\ny=2\n\n[b]\n".
    out.append(text.substr(0, last.end));
    if (last.end == text.size() && !EndsWithLineEnd(text))
        out += eol;
    out.append(entry).append(eol);
    out.append(text.substr(last.end));
    return out;
}

bool IsUtf16Text(std::string_view text)
{
    if (text.size() < 2)
        return false;
    const std::string_view start = text.substr(0, 2);
    // Its mark, or (without one) the zero byte that every ASCII character has in UTF-16.
    return start == "\xFF\xFE" || start == "\xFE\xFF" || start[0] == '\0' || start[1] == '\0';
}

bool IsUtf16File(const std::string& fileName)
{
    std::FILE* f = OpenRegularStream(fileName);
    if (!f)
        return false;
    char start[2];
    const std::size_t n = std::fread(start, 1, sizeof start, f);
    std::fclose(f);
    // Passing n bytes, not two, keeps a shorter file from being judged by bytes that were not
    // read.
    return IsUtf16Text(std::string_view(start, n));
}

std::string_view WithoutUtf8Mark(std::string_view text)
{
    return text.substr(0, Utf8Mark.size()) == Utf8Mark ? text.substr(Utf8Mark.size()) : text;
}

bool ReadWholeFile(const std::string& fileName, std::string& out)
{
    std::FILE* f = OpenRegularStream(fileName);
    if (!f)
        return false;
    // Cleared after the open succeeds: when the file can't be opened, out keeps what it held.
    out.clear();
    char buf[16384];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    // fread returns 0 at the end and on an error alike; ferror tells them apart and must be asked
    // before fclose.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

std::string ReadFileForUpdate(const std::string& fileName)
{
    std::string text;
    struct stat st {};
    // lstat looks at the name itself, so a link whose target is missing raises an error and is not
    // taken for an absent file.
    if (!ReadWholeFile(fileName, text) && ::lstat(fileName.c_str(), &st) == 0)
        throw EProfileError("cannot read " + fileName + ": " + std::strerror(errno ? errno : EIO));
    if (IsUtf16Text(text))
        throw EProfileError("cannot write " + fileName + ": it is UTF-16 text, which is read as no settings");
    return text;
}

namespace {

// The file a name leads to through any symbolic links (a bounded number, as the system allows).
std::string LinkTarget(const std::string& fileName)
{
    std::filesystem::path p = fileName;
    std::error_code ec;
    // The bound ends the loop for links that lead round in a circle.
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(p, ec); ++hops) {
        const std::filesystem::path next = std::filesystem::read_symlink(p, ec);
        if (ec)
            break;
        // A relative target counts from the link's own folder: "/etc/a.ini" leading to "b.ini"
        // gives "/etc/b.ini".
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    return p.string();
}

} // namespace

void WriteWholeFileAtomic(const std::string& name, std::string_view data)
{
    const std::string fileName = LinkTarget(name);
    // The temporary file sits beside the target because rename can't cross file systems.
    std::string tmp = fileName + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        throw EProfileError("cannot write " + fileName + ": " + std::strerror(errno));
    // mkstemp creates the file for its owner alone, so the old file's mode is copied, or 0644 set
    // for a new one.
    struct stat st {};
    ::fchmod(fd, ::stat(fileName.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
    std::size_t done = 0;
    while (done < data.size()) {
        // write may take fewer bytes than offered; done marks where the next call goes on.
        const ssize_t w = ::write(fd, data.data() + done, data.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            // Saved first, since close and unlink may change errno.
            const int e = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            throw EProfileError("cannot write " + fileName + ": " + std::strerror(e));
        }
        done += static_cast<std::size_t>(w);
    }
    // The data are flushed before the rename, so the name does not come to stand for a file whose
    // bytes are still unwritten.
    if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(tmp.c_str(), fileName.c_str()) != 0) {
        const int e = errno;
        ::unlink(tmp.c_str());
        throw EProfileError("cannot write " + fileName + ": " + std::strerror(e));
    }
}

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    const std::string& fileName)
{
    std::string text;
    bool found = false;
    std::string v;
    if (ReadWholeFile(fileName, text))
        v = ProfileLookup(text, section, key, &found);
    // A key with an empty value counts as found and gives "", not the default.
    return found ? v : std::string(defaultValue);
}

void WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const std::string& fileName)
{
    // These characters would change how the line is read back: key "a=b" with value "1" would
    // return as key "a" with value "b=1".
    if (HasLineBreakOrNul(section) || HasLineBreakOrNul(key) || HasLineBreakOrNul(value) || key.empty() ||
        section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos)
        throw EProfileError("cannot write " + fileName + ": invalid entry");
    WriteWholeFileAtomic(fileName, ProfileUpdate(ReadFileForUpdate(fileName), section, key, value));
}

} // namespace win
