#pragma once
// The server's own 404, 500 and 503 replies, and the start of a script's reply.
#include <string_view>

#include "platform/ics/HttpReply.h"

namespace velmora {

// Each replaces reply with its page. The status line echoes the request's version when it is
// HTTP/1.0 or HTTP/1.1, else HTTP/1.1.
void NotFoundPage(ics::THttpReply& reply, std::string_view version, std::string_view urlPath);
void ServerErrorPage(ics::THttpReply& reply, std::string_view version, std::string_view message);
// For something thrown that is no exception object.
void UnknownErrorPage(ics::THttpReply& reply, std::string_view version);
// A script asked for while the PHP engine shuts down.
void UnavailablePage(ics::THttpReply& reply, std::string_view version);

// Starts a script's reply with the script's own status line when that is well formed ("HTTP/1.0"
// or "HTTP/1.1", a blank, a code from 200 to 599, then nothing or a blank and a reason free of
// control bytes), else with "HTTP/1.1 <code> <reason>"; a code that cannot end a reply (outside 200
// to 599) becomes 500.
void StartScriptReply(ics::THttpReply& reply, std::string_view statusLine, int code);

} // namespace velmora
