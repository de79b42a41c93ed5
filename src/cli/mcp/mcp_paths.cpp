/*
 * Decides which files a tool may read. Each given path is resolved to an absolute form with links
 * followed, then compared component by component with the allowed folders built once in the
 * constructor. resolved() normalises, allows() tests, and readable() adds the refusal text and a
 * regular-file check.
 */
#include "cli/mcp/mcp_paths.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace mcp {

namespace {

// weakly_canonical follows links in the part of the path that exists; if it fails, a purely
// lexical normal form is used instead.
fs::path normal(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path, error);
    if (error)
        resolved = path.lexically_normal();
    return resolved;
}

// Whether inside lies in folder (or is it), compared component by component.
bool within(const fs::path& inside, const fs::path& folder) {
    // Whole components are compared, so /home/ab does not count as inside /home/a.
    auto a = inside.begin();
    for (auto b = folder.begin(); b != folder.end(); ++b, ++a) {
        if (b->empty() && std::next(b) == folder.end())
            break; // a trailing separator
        if (a == inside.end() || *a != *b)
            return false;
    }
    return true;
}

} // namespace

PathPolicy::PathPolicy(std::vector<std::string> roots, std::string workingFolder) {
    // An empty working folder is skipped below like any empty root, which can leave no folders at
    // all; resolved() then refuses every path.
    if (roots.empty())
        roots.push_back(std::move(workingFolder));
    for (const auto& root : roots) {
        if (root.empty())
            continue;
        m_folders.push_back(normal(fs::absolute(fs::path(root))).string());
    }
}

std::string PathPolicy::resolved(const std::string& given) const {
    if (given.empty())
        throw PathRefused("the path is empty");
    if (given.find('\0') != std::string::npos)
        throw PathRefused("the path holds a NUL character");
    if (m_folders.empty())
        throw PathRefused("no folder may be read: the client named no usable root");
    fs::path path(given);
    // A relative path is joined to the first folder before normalising, so its .. steps are
    // resolved first and only then judged by within().
    if (path.is_relative())
        path = fs::path(m_folders.front()) / path;
    return normal(path).string();
}

bool PathPolicy::allows(const std::string& given) const {
    try {
        const fs::path path(resolved(given));
        // A refused path counts as not allowed instead of throwing.
        for (const auto& folder : m_folders) {
            if (within(path, fs::path(folder)))
                return true;
        }
    } catch (const PathRefused&) {
    }
    return false;
}

std::string PathPolicy::readable(const std::string& given) const {
    // resolved() runs first, so refusals for an empty path, a NUL or no folders keep their own
    // message.
    const std::string path = resolved(given);
    if (!allows(given)) {
        std::string folders;
        for (const auto& folder : m_folders)
            folders += (folders.empty() ? "" : ", ") + folder;
        throw PathRefused(given + ": outside the folders this server may read (" + folders +
                          "); pass the card inline as \"card\" instead");
    }
    std::error_code error;
    // The error_code overload follows links and gives false on error, so a missing file, a folder
    // or a failed lookup all read as no such file.
    if (!fs::is_regular_file(path, error))
        throw PathRefused(given + ": no such file");
    return path;
}

} // namespace mcp
