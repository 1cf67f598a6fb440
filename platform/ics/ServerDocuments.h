#pragma once
// What the server answers from the disk by itself: the mapping of a request target to a local
// document, the containment rules, and its replies with a file or a folder listing.
#include <string>
#include <string_view>

#include "platform/ics/HttpReply.h"

namespace ics {

class THttpServer;

// Path, Params and Document of the target uri, the server's default document applied to a folder.
// False when the target cannot be mapped safely.
bool DeriveTarget(const THttpServer& server, std::string_view uri, std::string& path, std::string& params,
                  std::string& document, std::string& scratch);

// The document lies outside the document folder, or a symbolic link on its way leads out of it.
// Links are tested only where the server itself answers from the disk: a program's handler maps
// the document by its own rules.
bool IsOutside(const THttpServer& server, const std::string& document);
bool LinksLeadOut(const THttpServer& server, const std::string& document);

// The reply with the regular file document, or the status to answer with instead (404, 500).
int BuildFileReply(const std::string& document, THttpReply& reply);
// The reply with the listing of folder for the URL path, or the status to answer with instead.
int BuildListingReply(const THttpServer& server, const std::string& folder, std::string_view urlPath,
                      THttpReply& reply);

} // namespace ics
