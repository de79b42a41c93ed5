#pragma once
// hv-card mcp over the protocol's Streamable HTTP transport: one endpoint, /mcp, on
// 127.0.0.1. POST carries one message; a request is answered as JSON, a tool call or
// resource read as an event stream that carries its progress (and the server's own
// requests, such as roots/list) before the answer. Sessions are named by Mcp-Session-Id
// and ended by DELETE. A request whose Origin or Host is not this machine is refused
// (403), so a web page cannot reach the server through DNS rebinding.

namespace mcp {

class Server;

// Serves until the process is asked to stop (SIGINT, SIGTERM). Returns the exit code: 0,
// or 2 when the port cannot be bound.
int serveHttp(Server& server, int port);

} // namespace mcp
