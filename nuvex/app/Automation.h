#pragma once
// The automation server's life in the program: the server switches of the command line, the
// registration of the server, its class factory, and what attached clients change in closing.
#include <string>
#include <vector>

namespace nuvex {

enum class TServerStart {
    Plain,       // no server switch: registers, then runs
    Automation,  // started by the bus for a client: ends when its last object goes
    Embedding,   // runs, registers nothing
    RegServer,   // registers and ends
    UnregServer, // removes the registration and ends
};

// The first server switch of argv ("/" or "-", any case); element 0, the program, is skipped.
TServerStart ServerStartOf(const std::vector<std::string>& args);
// For RegServer and UnregServer: does it and returns the program's exit status.
int RunRegistration(TServerStart start);
// After the main window exists: registers for a plain start and serves the class. A second
// instance, which cannot have the name, runs without automation and says so in the status bar.
void StartAutomationServer(TServerStart start);
// The deferred start-up has finished: calls that waited for it go ahead.
void AutomationReady();
// At the program's end, once the message loop has ended.
void StopAutomationServer();
// True when the program may end: no automation objects, the program ends by a signal, or the
// user confirms the warning (No is the default).
bool MayEndWithClients();

} // namespace nuvex
