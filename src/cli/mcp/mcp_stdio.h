#pragma once
// hv-card mcp over standard input and output: one JSON-RPC message per line each way, as
// assistants start local servers. Diagnostics go to standard error only.

namespace mcp {

class Server;

// Serves one session until standard input ends, then finishes the work in hand and
// returns the exit code (0). Runs the Qt event loop.
int serveStdio(Server& server);

} // namespace mcp
