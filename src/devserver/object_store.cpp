/*
 * Maps keys that arrive over the network to files under DATA/objects, and stores, checks and opens
 * them. Every operation goes through pathFor(), which first applies isValidKey() to each segment.
 * It then normalises the joined path and requires it to lie strictly inside the canonical root,
 * checking once lexically and once after resolving links. write() stages the bytes in DATA/tmp
 * under a random name and renames the file into place. open() returns a shared stream together
 * with its size for serving.
 */
#include "object_store.h"

#include "platform.h"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace hv::devserver {

namespace fs = std::filesystem;

namespace {

// Twelve random bytes become 24 lowercase hex digits after "upload-"; a byte 0xA3, for instance,
// adds "a3". A failure of RAND_bytes throws, and write() passes the exception on.
std::string randomName() {
    std::array<unsigned char, 12> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw std::runtime_error("no random bytes");
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string name = "upload-";
    for (const unsigned char b : bytes) {
        name.push_back(hex[b >> 4]);
        name.push_back(hex[b & 0x0F]);
    }
    return name;
}

// Compares whole path components, not characters: with root /d/objects, the path /d/objects2/x
// differs at "objects2" and is outside. This holds only when both paths are in normalised or
// canonical form.
bool isInside(const fs::path& path, const fs::path& root) {
    const auto [rootEnd, pathIt] =
        std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    (void)pathIt;
    return rootEnd == root.end();
}

} // namespace

ObjectStore::ObjectStore(fs::path dataDir) : m_root(dataDir / "objects"), m_tmp(dataDir / "tmp") {
    fs::create_directories(m_root);
    fs::create_directories(m_tmp);
    // canonical() needs an existing folder, hence the creation above; the resolved root, free of
    // links and relative parts, is what pathFor() compares the resolved results against.
    m_root = fs::canonical(m_root);
    m_tmp = fs::canonical(m_tmp);
}

bool ObjectStore::isValidKey(std::string_view key) {
    if (key.empty() || key.size() > kMaxKeyLength) {
        return false;
    }
    // Walks the key one "/"-separated segment at a time: "a//b", "/a" and "a/" each produce an
    // empty segment and are refused.
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = key.find('/', start);
        const std::string_view segment = key.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (segment.empty() || segment == "." || segment == ".." ||
            !platform::isStorableName(segment)) {
            return false;
        }
        for (const char c : segment) {
            const auto byte = static_cast<unsigned char>(c);
            // Bytes 0x80 and above pass this loop and are left to the platform's name check.
            if (byte < 0x20 || byte == 0x7F || c == '\\') {
                return false;
            }
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        start = slash + 1;
    }
}

// Uses the extension after the last dot of the last segment, lowercased: "img/Photo.PNG" gives
// "png" and image/png, while ".png", whose dot is at position 0, counts as having no extension.
std::string ObjectStore::contentTypeFor(std::string_view key) {
    const std::size_t slash = key.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return "application/octet-stream";
    }
    std::string ext(name.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const std::pair<const char*, const char*> types[] = {
        {"png", "image/png"},    {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},    {"webp", "image/webp"},       {"bmp", "image/bmp"},
        {"ico", "image/x-icon"}, {"json", "application/json"}, {"txt", "text/plain; charset=utf-8"},
    };
    for (const auto& [e, type] : types) {
        if (ext == e) {
            return type;
        }
    }
    // Anything else (including SVG and HTML, which a browser would run) is served as
    // plain bytes.
    return "application/octet-stream";
}

std::optional<fs::path> ObjectStore::pathFor(std::string_view key) const {
    if (!isValidKey(key)) {
        return std::nullopt;
    }
    const fs::path path = (m_root / fs::path(std::string(key))).lexically_normal();
    // The key must name something below the folder, never the folder itself.
    if (!isInside(path, m_root) || path == m_root) {
        return std::nullopt;
    }
    // Belt and braces: nothing inside the folder may lead out of it through a link.
    std::error_code ec;
    // Resolves links in the part of the path that already exists, so a link inside the folder
    // pointing outward is refused; a resolution error also refuses the key.
    const fs::path resolved = fs::weakly_canonical(path, ec);
    if (ec || !isInside(resolved, m_root)) {
        return std::nullopt;
    }
    // Returns the normalised path, not the resolved one.
    return path;
}

bool ObjectStore::exists(std::string_view key) const {
    const auto path = pathFor(key);
    std::error_code ec;
    return path && fs::is_regular_file(*path, ec);
}

ObjectStore::WriteResult ObjectStore::write(std::string_view key, std::string_view bytes) {
    const auto path = pathFor(key);
    if (!path) {
        throw std::invalid_argument("invalid object key");
    }
    std::error_code ec;
    // Creates the intermediate folders; when an existing file sits where a folder is needed, this
    // fails and the result is Conflict.
    fs::create_directories(path->parent_path(), ec);
    if (ec || fs::is_directory(*path, ec)) {
        return WriteResult::Conflict;
    }
    // Staged outside the objects folder, so a half-written file never appears under any key.
    const fs::path tmp = m_tmp / randomName();
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        // Checked after close() so that a failure while flushing is also caught.
        if (!out) {
            fs::remove(tmp, ec);
            throw std::runtime_error("cannot write an uploaded object");
        }
    }
    // Replaces an existing object file; on failure the staged file is removed and the result is
    // Conflict.
    fs::rename(tmp, *path, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return WriteResult::Conflict;
    }
    return WriteResult::Stored;
}

std::optional<ObjectStore::Opened> ObjectStore::open(std::string_view key) const {
    const auto path = pathFor(key);
    std::error_code ec;
    if (!path || !fs::is_regular_file(*path, ec)) {
        return std::nullopt;
    }
    auto stream = std::make_shared<std::ifstream>(*path, std::ios::binary);
    if (!*stream) {
        return std::nullopt;
    }
    // Measures the size by seeking to the end, then rewinds so the caller reads from the first
    // byte.
    stream->seekg(0, std::ios::end);
    const auto size = static_cast<std::uint64_t>(stream->tellg());
    stream->seekg(0, std::ios::beg);
    return Opened{std::move(stream), size};
}

} // namespace hv::devserver
