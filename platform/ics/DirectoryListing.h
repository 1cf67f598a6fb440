#pragma once
// The server's own HTML pages: folder listings and error pages. Plain C++.
#include <string>
#include <string_view>

#include "platform/ics/HttpReply.h"

namespace ics {

// Percent-encodes everything but unreserved characters, so a name is safe in a URL and an attribute.
void AppendUrlEncoded(std::string& out, std::string_view text);

// An HTML listing of folder (a local path) for the URL path urlPath. False when the folder cannot
// be read. Names are escaped; links are absolute, so they work with or without a trailing slash.
// An entry that is a symbolic link leading out of root (the document folder) is left out.
bool BuildDirectoryListing(const std::string& folder, std::string_view urlPath, std::string_view root,
                           std::string& html);

// The reply for status: a small HTML page that names it.
void BuildStatusReply(int status, THttpReply& reply);

} // namespace ics
