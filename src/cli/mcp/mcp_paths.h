#pragma once
// Which files a tool of hv-card mcp may read: those below the folders the client named as
// its roots, or below the working folder when it named none. Links are followed before
// the check, so a link inside a root cannot lead out of it. No Qt.

#include <stdexcept>
#include <string>
#include <vector>

namespace mcp {

// A path outside the allowed folders, or one that names no file; what() says which.
class PathRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PathPolicy {
public:
    // roots empty: the working folder is the one allowed folder.
    PathPolicy(std::vector<std::string> roots, std::string workingFolder);

    // The absolute, resolved path of a file to read: relative paths are taken from the
    // first allowed folder. Throws PathRefused.
    std::string readable(const std::string& given) const;
    // The same test without reading: true when the path lies below an allowed folder.
    bool allows(const std::string& given) const;
    const std::vector<std::string>& folders() const { return m_folders; }

private:
    std::string resolved(const std::string& given) const;
    std::vector<std::string> m_folders; // resolved, absolute
};

} // namespace mcp
