/*
 * Builds small HTML pages in memory: the listing of a folder, and the page that names a status. A
 * listing takes two steps: the folder is read into a sorted vector, then one table row is appended
 * per entry, so a folder that cannot be opened is known before html is touched. In a listing, the
 * shown names and the request path go through AppendHtmlEncoded, and entry names in links through
 * AppendUrlEncoded.
 */
#include "platform/ics/DirectoryListing.h"

#include <algorithm>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

#include "platform/ics/HtmlText.h"
#include "platform/win/Paths.h"
#include "platform/win/Strings.h"

namespace ics {

namespace {

struct TEntry {
    std::string Name;
    bool Folder = false;
    long long Size = 0;
    std::time_t Modified = 0;
};

// Writes UTC, as "2024-01-01 13:05".
void AppendTime(std::string& out, std::time_t t)
{
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
    out.append(buf, n);
}

// Appends to entries and sorts them; false only when the folder cannot be opened. root serves the
// link check alone.
bool ReadEntries(const std::string& folder, std::string_view root, std::vector<TEntry>& entries)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    std::string full;
    while (dirent* d = readdir(dir)) {
        std::string_view name = d->d_name;
        if (name == "." || name == "..")
            continue;
        full.assign(folder);
        if (full.empty() || full.back() != '/')
            full.push_back('/');
        full.append(name);
        struct stat st {};
        if (stat(full.c_str(), &st) != 0)
            continue; // a dangling link or an entry that vanished
        // d_type describes the entry itself while stat followed the link, so a link to a folder is
        // DT_LNK here with S_ISDIR true. DT_UNKNOWN, which some file systems report, takes the
        // link check too.
        if (d->d_type != DT_REG && d->d_type != DT_DIR && !win::LinksStayInside(root, full))
            continue; // a link out of the root: not served, so not shown
        entries.push_back({std::string(name), S_ISDIR(st.st_mode), static_cast<long long>(st.st_size), st.st_mtime});
    }
    closedir(dir);
    // Folders come first, then names in byte order, so "Z" sorts before "a".
    std::sort(entries.begin(), entries.end(),
              [](const TEntry& a, const TEntry& b) { return a.Folder != b.Folder ? a.Folder : a.Name < b.Name; });
    return true;
}

} // namespace

void AppendUrlEncoded(std::string& out, std::string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    // The unsigned type keeps the table index in range: byte 0xC3 gives hex[12] and hex[3], so
    // "%C3", where a negative char would index before the table.
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
}

bool BuildDirectoryListing(const std::string& folder, std::string_view urlPath, std::string_view root,
                           std::string& html)
{
    std::vector<TEntry> entries;
    if (!ReadEntries(folder, root, entries))
        return false;
    std::string base(urlPath);
    if (base.empty() || base.back() != '/')
        base.push_back('/');
    html.assign("<html><head><title>Index of ");
    AppendHtmlEncoded(html, base);
    html += "</title></head><body><h1>Index of ";
    AppendHtmlEncoded(html, base);
    html += "</h1><table>\n";
    // The top of the site has no parent to link to.
    if (base != "/") {
        html += "<tr><td><a href=\"";
        AppendHtmlEncoded(html, base);
        html += "..\">..</a></td><td></td><td></td></tr>\n";
    }
    for (const TEntry& e : entries) {
        html += "<tr><td><a href=\"";
        // Percent-encoding base again would turn its "%20" into "%2520"; e.Name is raw and needs
        // it once.
        AppendHtmlEncoded(html, base); // the request's own (still encoded) path
        AppendUrlEncoded(html, e.Name);
        if (e.Folder)
            html.push_back('/');
        html += "\">";
        AppendHtmlEncoded(html, e.Name);
        if (e.Folder)
            html.push_back('/');
        html += "</a></td><td>";
        if (e.Folder)
            html += "-";
        else
            win::AppendDecimal(html, e.Size);
        html += "</td><td>";
        AppendTime(html, e.Modified);
        html += "</td></tr>\n";
    }
    html += "</table></body></html>\n";
    return true;
}

void BuildStatusReply(int status, THttpReply& reply)
{
    reply.Start(status);
    // For "HTTP/1.1 404 Not Found" and its CR LF this cuts out "404 Not Found": 9 skips the
    // version and blank, 11 is those 9 plus the line end. The view points into the reply's head,
    // so it must be used up before Add appends there.
    const std::string_view line = std::string_view(reply.Head()).substr(9, reply.Head().size() - 11);
    std::string& body = reply.Body();
    body.assign("<html><head><title>").append(line).append("</title></head><body><h1>").append(line);
    body += "</h1></body></html>\n";
    reply.Add("Content-Type", "text/html");
    reply.SetLength(static_cast<std::int64_t>(body.size()));
}

} // namespace ics
