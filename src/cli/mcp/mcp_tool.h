#pragma once
// A tool of hv-card mcp: what tools/list shows of it (name, description written for a
// model, input and output schema, annotations) and the function that runs it on the
// program's main thread. Each family of tools lives in a tools_*.cpp and adds itself to the
// list through one function declared here.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "card/json.h"
#include "cli/mcp/mcp_paths.h"

namespace mcp {

// The input cannot be used (a missing or bad argument, a file that may not be read): the
// call ends as a tool error whose text tells the model what to change.
class ToolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The client cancelled the call; nothing is answered.
struct Cancelled {};

// What hv-card mcp was started with that tools need.
struct ServerOptions {
    std::optional<std::string> config; // --config: send_card is offered only with it
};

// What a running tool may ask of the server.
struct ToolContext {
    PathPolicy paths;
    const ServerOptions* options = nullptr;
    std::function<bool()> cancelled;
    // Reports progress when the client asked for it (done of total steps, a short note).
    std::function<void(double done, double total, const std::string& message)> progress;

    // Throws Cancelled once the client has cancelled the call.
    void checkCancelled() const {
        if (cancelled && cancelled())
            throw Cancelled{};
    }
};

struct ToolOutput {
    Json structured = Json::object(); // matches the tool's outputSchema
    std::vector<Json> content;        // more content blocks after the text (pictures)
    bool isError = false;             // the card could not be used for what was asked
};

struct Tool {
    std::string name;
    std::string title;
    std::string description;
    Json inputSchema;
    Json outputSchema;
    Json annotations;
    std::function<ToolOutput(const Json& arguments, ToolContext& context)> run;

    // The tools/list entry.
    Json listing() const;
};

// The tool families, in the order tools/list shows them.
void addCardTools(std::vector<Tool>& tools);     // validate_card, fill_card, card_schema
void addPictureTools(std::vector<Tool>& tools);  // render_card, diff_cards
void addTemplateTools(std::vector<Tool>& tools); // list_templates, get_template
void addCodeTools(std::vector<Tool>& tools,
                  const ServerOptions& options); // generate_bot_code, send_card

} // namespace mcp
