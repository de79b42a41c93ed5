// The tools that take a card to a bot: generate_bot_code (the program that sends it) and
// send_card (posts it to the configured channel; offered only with --config).

#include <QString>

#include <exception>
#include <filesystem>

#include "base/config_file.h"
#include "base/toast.h"
#include "codegen/bot_code.h"
#include "card/fill/fill.h"
#include "cli/mcp/tool_input.h"
#include "net/error_codes.h"
#include "net/session.h"
#include "net/user_api.h"

// Shared with "hv-card send" and "upload" (cmd_send.cpp): the configuration and quiet logs.
struct NetCommandOptions {
    // Path of the configuration file; when it is absent there is nothing to send with.
    std::optional<QString> config;
    bool verbose = false;
    // Left empty for the server's own call below.
    std::string file;
};
// Returns false when the command cannot be prepared. The server turns that into a ToolError when
// the tools are registered.
bool prepareNetCommand(const NetCommandOptions& options, const char* command);

namespace mcp {

namespace {

// The file name a program in that language is usually saved under; Go gets main.go. A Language
// value the switch does not name falls through to the plain "send_card".
const char* fileNameFor(botcode::Language language) {
    switch (language) {
    case botcode::Language::python:
        return "send_card.py";
    case botcode::Language::node:
        return "send_card.js";
    case botcode::Language::go:
        return "main.go";
    case botcode::Language::shell:
        return "send_card.sh";
    }
    return "send_card";
}

// A missing or unknown "language" is raised as a ToolError before the card is read. A card that is
// not JSON is answered with ok false and isError. The code is generated from the raw card plus the
// first (or chosen) data set as sample data; it is not filled here.
ToolOutput generateBotCode(const Json& arguments, ToolContext& context) {
    onlyArguments(arguments, {"card", "path", "language", "data", "data_path", "set"});
    const auto languageName = stringArgument(arguments, "language");
    const auto language = languageName ? botcode::languageNamed(*languageName) : std::nullopt;
    if (!language)
        throw ToolError("\"language\" must be one of python, node, go, shell");
    Json syntax;
    const auto source = readCardArgument(arguments, context, "card", "path", &syntax);
    ToolOutput out;
    if (!source) {
        out.isError = true;
        out.structured = {{"ok", false}, {"errors", Json::array({syntax})}};
        return out;
    }
    const DataSet set = dataSetsFor(arguments, *source, context, false).front();
    botcode::CodeRequest request;
    request.card = source->card;
    // Only the file name is passed on, for example "/cards/welcome.json" gives "welcome.json". An
    // inline card gets an empty name.
    request.cardName =
        source->file ? std::filesystem::path(*source->file).filename().string() : std::string();
    request.sampleData = set.data;
    request.sampleName = set.name;
    // The configuration is loaded anew on every call, and only when the server was started with
    // one.
    if (context.options && context.options->config) {
        // Only the endpoint and channel: the key and the secret are never written.
        const ConfigFile config =
            ConfigFile::load(QString::fromStdString(*context.options->config));
        request.endpoint = config.botEndpoint.toStdString();
        request.channel = config.channelId.toStdString();
    }
    // When generation fails, CodeError's text is one problem per line, written as "path: message".
    try {
        out.structured = {{"ok", true},
                          {"language", std::string(botcode::languageName(*language))},
                          {"file_name", fileNameFor(*language)},
                          {"code", botcode::generate(*language, request)},
                          {"errors", Json::array()}};
    } catch (const botcode::CodeError& error) {
        Json errors = Json::array();
        const std::string lines = error.what();
        // Each line is split at its first ": ". For example, "$.body[0]: $when is not supported"
        // gives path "$.body[0]" and message "$when is not supported". A line without ": " is
        // reported at "$". find returns npos on the last line, so min() clamps end to the length,
        // and start = end + 1 then ends the loop. A single trailing newline therefore adds no
        // empty problem.
        for (std::size_t start = 0; start < lines.size();) {
            const std::size_t end = std::min(lines.find('\n', start), lines.size());
            const std::string line = lines.substr(start, end - start);
            const std::size_t colon = line.find(": ");
            errors.push_back(colon == std::string::npos
                                 ? problem("$", line)
                                 : problem(line.substr(0, colon), line.substr(colon + 2)));
            start = end + 1;
        }
        out.isError = true;
        out.structured = {{"ok", false}, {"errors", std::move(errors)}};
    }
    return out;
}

// Toasts of the request pipeline, kept for the answer: the last is the user's message.
class KeptToast final : public Toast {
public:
    // success, information and plain each overwrite last, so after a request only the most recent
    // of these messages is kept. Loading notices are dropped.
    void success(const QString& text) override { last = text; }
    void information(const QString& text) override { last = text; }
    void plain(const QString& text) override { last = text; }
    void showLoading(const QString&) override {}
    void dismissLoading() override {}
    std::optional<QString> last;
};

// Refuses before any network step when the card is not JSON, has fill errors, or fails the
// editor's reading. Diagnostics that are not errors do not stop a send unless "strict" turns them
// into errors. Cancellation is looked at once, just before the network is touched.
ToolOutput sendCard(const Json& arguments, ToolContext& context) {
    onlyArguments(arguments, {"card", "path", "data", "data_path", "set", "strict"});
    Json syntax;
    const auto source = readCardArgument(arguments, context, "card", "path", &syntax);
    ToolOutput out;
    auto refused = [&out](Json errors) {
        out.isError = true;
        out.structured = {{"sent", false}, {"errors", std::move(errors)}};
        return out;
    };
    if (!source)
        return refused(Json::array({syntax}));
    const DataSet set = dataSetsFor(arguments, *source, context, false).front();
    cardfill::Options options;
    options.strict = boolArgument(arguments, "strict", false);
    cardfill::Filled filled = cardfill::fill(source->card, set.data, options);
    Json errors = Json::array();
    for (const auto& diagnostic : filled.diagnostics) {
        if (diagnostic.severity == cardfill::Diagnostic::Severity::error)
            errors.push_back(problem(diagnostic.path, diagnostic.message, set.name));
    }
    if (errors.empty()) {
        if (auto error = readingProblem(filled.card, set.name))
            errors.push_back(std::move(*error));
    }
    // A card the chat client cannot show is never sent.
    if (!errors.empty())
        return refused(std::move(errors));
    context.checkCancelled();

    // The network session is opened on the first send and reused for every later send in the same
    // server process. If opening throws, the flag stays false and the next call tries again.
    static bool sessionOpen = false;
    KeptToast toast;
    // The toast is installed only for this call and removed on both the success and the exception
    // path. This keeps the pipeline from calling into this stack object once the function has
    // returned.
    Toast::install(&toast);
    try {
        if (!sessionOpen) {
            runToCompletion(openNetworkSession());
            sessionOpen = true;
        }
        const Json result = runToCompletion(UserApi::sendPreView(filled.card));
        Toast::install(nullptr);
        out.structured = {{"sent", true}, {"result", result}, {"errors", Json::array()}};
        return out;
    } catch (const std::exception& error) {
        Toast::install(nullptr);
        // The user-facing message prefers the last toast and falls back to the exception text. A
        // request refusal's description is added in brackets when it says something the toast did
        // not. Otherwise the exception text is added when it differs, for example "channel not
        // found (request failed)".
        std::string message = toast.last ? toast.last->toStdString() : std::string(error.what());
        if (const auto* refusal = dynamic_cast<const RequestArgumentError*>(&error);
            refusal && !refusal->desc().isEmpty() && refusal->desc() != toast.last)
            message += " (" + refusal->desc().toStdString() + ")";
        else if (toast.last && toast.last->toStdString() != error.what())
            message += " (" + std::string(error.what()) + ")";
        return refused(
            Json::array({problem("$", "the channel did not take the card: " + message)}));
    }
}

// card/path plus "data", "data_path", "set" and "strict", as the card-taking tools here use them.
void addCardInput(Json& properties) {
    schema::addCardProperties(properties);
    schema::addDataProperties(properties);
}

} // namespace

// generate_bot_code is always registered. send_card is added only when the server has a
// configuration and prepareNetCommand accepts it. An unusable configuration raises a ToolError
// here, at registration, not when a tool is called.
void addCodeTools(std::vector<Tool>& tools, const ServerOptions& options) {
    {
        Json properties = Json::object();
        addCardInput(properties);
        // generateBotCode does not accept "strict" and onlyArguments would reject it, so it is
        // removed from the advertised schema too.
        properties.erase("strict");
        // The enum lists the same four names the ToolError in generateBotCode gives.
        properties["language"] = {{"type", "string"},
                                  {"enum", {"python", "node", "go", "shell"}},
                                  {"description", "python (3.9+), node (18+), go (1.19+) or shell "
                                                  "(POSIX sh with curl and openssl; cards "
                                                  "without $data and $when)"}};
        tools.push_back(Tool{
            "generate_bot_code",
            "Write the bot code that sends a card",
            std::string("Write a complete program, standard library only, that sends the card "
                        "from a bot to a channel through the bot send-message endpoint, signed "
                        "as the editor signs (the same code as \"hv-card code\"). A card with "
                        "placeholders becomes a function that builds it from a data set, "
                        "filling exactly as the editor does; the program sends the chosen "
                        "sample set unless it is given a data file. ") +
                kCardArguments +
                " Save the code under file_name and tell the user to set HV_BOT_ENDPOINT, "
                "HV_CHANNEL_ID, HV_APP_KEY and HV_SIGNING_SECRET (or give the program the "
                "editor's configuration file with --config): the key and the secret are never "
                "written into the program.",
            schema::object(properties, {"language"}),
            schema::object({{"ok", {{"type", "boolean"}}},
                            {"language", {{"type", "string"}}},
                            {"file_name", {{"type", "string"}}},
                            {"code", {{"type", "string"}}},
                            {"errors", schema::problems()}},
                           {"ok", "errors"}),
            {{"readOnlyHint", true}, {"openWorldHint", false}},
            generateBotCode});
    }
    // Without --config there is no send_card tool at all.
    if (!options.config)
        return;
    NetCommandOptions net;
    net.config = QString::fromStdString(*options.config);
    if (!prepareNetCommand(net, "mcp"))
        throw ToolError("the configuration " + *options.config + " cannot be used");
    Json properties = Json::object();
    addCardInput(properties);
    // Not read-only and not idempotent, because each call posts a new message. openWorldHint is
    // true because it reaches the bot service.
    tools.push_back(
        Tool{"send_card",
             "Send a card to the channel",
             std::string("Post the card to the channel this server is configured for, exactly as "
                         "the editor's \"发送到服务器\" does: filled with its data set, checked as "
                         "the chat client reads it (a card with errors is not sent) and signed. "
                         "This posts a real message that the channel's members see, and it cannot "
                         "be taken back: check the card with validate_card and look at it with "
                         "render_card first, and send only when the user asked for it. ") +
                 kCardArguments + " Returns the bot service's answer.",
             schema::object(properties),
             schema::object({{"sent", {{"type", "boolean"}}},
                             {"result", {{"description", "the bot service's answer"}}},
                             {"errors", schema::problems()}},
                            {"sent", "errors"}),
             {{"readOnlyHint", false},
              {"destructiveHint", false},
              {"idempotentHint", false},
              {"openWorldHint", true}},
             sendCard});
}

} // namespace mcp
