/*
 * Builds the tool list and the fixed catalogue once, then runs the work that transports hand in,
 * one item at a time on the Qt main thread. submit and whenIdle add to shared queues under m_mutex
 * and post pump to the event loop. pump takes the first item whose session is not waiting for
 * roots, or has waited kRootsWait, and runs it through runItem, which turns a result, a
 * ToolFailure or a cancellation into the session's answer for the item's Channel. callTool gives
 * each tool a path policy over the session's roots and a progress callback that reports only
 * rising values.
 */
#include "cli/mcp/mcp_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>

#include "base/package_info.h"
#include "card/diagnostics.h"
#include "cli/mcp/mcp_resources.h"

namespace mcp {

namespace {

// How long work waits for a client that has roots to list them; then its paths are refused.
constexpr auto kRootsWait = std::chrono::seconds(5);

constexpr const char* kInstructions =
    "hv-card designs, checks, draws and sends Hivora message cards with the card editor's own "
    "engine. To make a card: start from list_templates/get_template or card_schema, write the "
    "card JSON, then call validate_card and mend every error at its path until it is valid, "
    "and render_card to see the picture the chat client shows. Cards with placeholders are "
    "checked and drawn filled with their data (fill_card shows the filled card). diff_cards "
    "tells what an edit changed; generate_bot_code writes the program that sends the card. "
    "Cards may be given inline (\"card\") or as paths below the client's roots.";

// Keeps the parser's console lines (unknown kinds and the like) out of the server's
// output: the tools report them as warnings.
const ScopedDiagnosticSink& silenceDiagnostics() {
    // A function-local static is built on the first call and kept until the program exits; the
    // constructor calls this before adding any tool, so the silent sink exists before any card is
    // parsed.
    static const ScopedDiagnosticSink silence([](const std::string&) {});
    return silence;
}

} // namespace

Json Tool::listing() const {
    Json out{{"name", name},
             {"title", title},
             {"description", description},
             {"inputSchema", inputSchema},
             {"outputSchema", outputSchema}};
    // Annotations appear only when a tool set them, and then carry the tool's title as well.
    if (!annotations.is_null()) {
        out["annotations"] = annotations;
        out["annotations"]["title"] = title;
    }
    return out;
}

Json serverInfo() {
    // Package info is loaded on first use if nothing loaded it yet.
    if (!PackageInfo::current())
        PackageInfo::load();
    return {{"name", "hv-card"},
            {"title", "Hivora message cards (hv-card)"},
            {"version", PackageInfo::current()->version.toStdString()}};
}

// Families are added in the order tools/list shows them; the catalogue is built once from them and
// shared read-only with every Session.
Server::Server(ServerOptions options) : m_options(std::move(options)) {
    silenceDiagnostics();
    addCardTools(m_tools);
    addPictureTools(m_tools);
    addTemplateTools(m_tools);
    addCodeTools(m_tools, m_options);
    auto catalogue = std::make_shared<Catalogue>();
    catalogue->serverInfo = serverInfo();
    catalogue->instructions = kInstructions;
    catalogue->tools = Json::array();
    for (const auto& tool : m_tools)
        catalogue->tools.push_back(tool.listing());
    catalogue->resources = resourceList();
    catalogue->resourceTemplates = resourceTemplateList();
    m_catalogue = std::move(catalogue);
}

// The lock covers only the push; wake posts to the event loop outside it.
void Server::submit(std::shared_ptr<Session> session, Work work, std::shared_ptr<Channel> channel) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(Item{std::move(session), std::move(work), std::move(channel),
                               std::chrono::steady_clock::now()});
    }
    wake();
}

void Server::wake() {
    // A queued call runs pump later in the main thread's event loop, never inside the caller, so
    // any thread may call this. Extra wakes only cost a pump that finds nothing ready.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [this] { pump(); }, Qt::QueuedConnection);
}

void Server::whenIdle(std::function<void()> done) {
    {
        std::lock_guard lock(m_mutex);
        m_idle.push_back(std::move(done));
    }
    wake();
}

void Server::pump() {
    // Drawing waits for pictures and sending for the network in nested event loops, which
    // deliver the next queued call here: it waits until the running one is done.
    if (m_busy)
        return;
    m_busy = true;
    for (;;) {
        std::optional<Item> next;
        bool waiting = false;
        {
            std::lock_guard lock(m_mutex);
            const auto now = std::chrono::steady_clock::now();
            // The first ready item in arrival order, not always the front: an item whose session
            // awaits roots is passed over while later items run. Example: queued at 0 s with roots
            // pending, it is skipped at 3 s and runs at 5 s with whatever roots the session then
            // has.
            const auto ready = std::find_if(m_queue.begin(), m_queue.end(), [&](const Item& item) {
                return !item.session->rootsPending() || now - item.queued >= kRootsWait;
            });
            if (ready != m_queue.end()) {
                next = std::move(*ready);
                m_queue.erase(ready);
            } else {
                waiting = !m_queue.empty();
            }
        }
        if (!next) {
            // While only waiting items remain, a 100 ms timer polls again; m_pumpTimer keeps a
            // second timer from being started.
            if (waiting && !m_pumpTimer) {
                m_pumpTimer = true;
                QTimer::singleShot(100, QCoreApplication::instance(), [this] {
                    m_pumpTimer = false;
                    pump();
                });
            }
            break;
        }
        runItem(*next);
    }
    m_busy = false;
    std::vector<std::function<void()>> idle;
    {
        std::lock_guard lock(m_mutex);
        // Idle callbacks run only once the queue is empty, outside the lock, so a callback may
        // submit or call whenIdle again.
        if (m_queue.empty())
            idle.swap(m_idle);
    }
    for (auto& done : idle)
        done();
}

void Server::runItem(Item& item) {
    std::optional<Json> answer;
    // Work cancelled before it started is not run; it still goes through finish, which gives
    // nothing for a cancelled request.
    if (item.work.cancelled && item.work.cancelled->load()) {
        answer = item.session->finish(item.work, Json::object());
    } else {
        try {
            // Roots are read when the work runs, not when it was queued.
            answer = item.session->finish(item.work,
                                          run(item.work, item.session->roots(), *item.channel));
        } catch (const ToolFailure& failure) {
            answer = item.session->fail(item.work, failure.code, failure.message);
        } catch (const Cancelled&) {
            answer = item.session->finish(item.work, Json::object());
        }
    }
    // The channel is told on every path, with nothing for a cancelled request.
    item.channel->finish(answer);
}

Json Server::run(const Work& work, const std::vector<std::string>& roots, Channel& channel) {
    // Resource errors become JSON-RPC errors: a missing URI gives kResourceNotFound, a ToolError
    // kInternalError.
    if (work.kind == Work::Kind::resource) {
        try {
            return readResource(work.name);
        } catch (const ResourceMissing& missing) {
            throw ToolFailure{kResourceNotFound, missing.what()};
        } catch (const ToolError& error) {
            throw ToolFailure{kInternalError, error.what()};
        }
    }
    const auto tool = std::find_if(m_tools.begin(), m_tools.end(),
                                   [&](const Tool& t) { return t.name == work.name; });
    // An unknown tool is a protocol error, not a result with isError set.
    if (tool == m_tools.end())
        throw ToolFailure{kInvalidParams, "no such tool: " + work.name};
    return callTool(*tool, work, roots, channel);
}

Json Server::callTool(const Tool& tool, const Work& work, const std::vector<std::string>& roots,
                      Channel& channel) {
    // Each call gets a fresh path policy from the session's roots and the current working folder.
    ToolContext context{PathPolicy(roots, QDir::currentPath().toStdString()), &m_options, {}, {}};
    const auto cancelled = work.cancelled;
    context.cancelled = [cancelled] { return cancelled && cancelled->load(); };
    // Progress only rises; a second pass over the same steps (a drawing redone once its
    // pictures arrived) stays quiet until it passes what was told.
    double told = 0;
    // The callback holds told by reference and is meant only for the duration of tool.run.
    // Example: steps 1, 2, 3, then a redone pass 1, 2, 3, 4 reports 1, 2, 3 and then only 4. The
    // total is raised to at least done, so done 3 of 2 is sent as 3 of 3.
    context.progress = [&, token = work.progressToken](double done, double total,
                                                       const std::string& message) {
        if (!token || done <= told)
            return;
        told = done;
        channel.send(notification("notifications/progress", {{"progressToken", *token},
                                                             {"progress", done},
                                                             {"total", std::max(done, total)},
                                                             {"message", message}}));
    };
    ToolOutput output;
    try {
        output = tool.run(work.arguments, context);
    } catch (const ToolError& error) {
        return {{"content", Json::array({{{"type", "text"}, {"text", error.what()}}})},
                {"isError", true}};
    } catch (const Cancelled&) {
        // Cancellation goes up to runItem, which answers nothing.
        throw;
    } catch (const std::exception& error) {
        // A failure the tool did not foresee still ends the call, not the server.
        return {
            {"content", Json::array({{{"type", "text"},
                                      {"text", std::string("the tool failed: ") + error.what()}}})},
            {"isError", true}};
    }
    // The first content block is the structured output as compact JSON text; the tool's own
    // blocks, such as pictures, follow it.
    Json content = Json::array({{{"type", "text"}, {"text", dumpCompact(output.structured)}}});
    for (auto& block : output.content)
        content.push_back(std::move(block));
    return {{"content", std::move(content)},
            {"structuredContent", std::move(output.structured)},
            {"isError", output.isError}};
}

} // namespace mcp
