#pragma once
// The reason phrases of HTTP status codes, one table for the server and the programs on it.
#include <string_view>

namespace ics {

// The registered phrase of code; for an unregistered code from 100 to 599 the name of its class
// ("Informational", "Success", "Redirection", "Client Error", "Server Error"); "" outside that range.
std::string_view ReasonPhrase(int code);

} // namespace ics
