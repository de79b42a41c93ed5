#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace hv::devserver {

// The object storage: one file per object under DATA/objects, named by its key. Keys come
// from the network, so every key is checked before it becomes a path; a key can never
// name anything outside the objects folder.
class ObjectStore {
public:
    static constexpr std::size_t kMaxObjectBytes = 10u * 1024u * 1024u;
    static constexpr std::size_t kMaxKeyLength = 1024;

    explicit ObjectStore(std::filesystem::path dataDir);

    // A key is one or more "/"-separated segments, each non-empty and none "." or "..";
    // no leading "/", no backslash, no NUL or other control character.
    static bool isValidKey(std::string_view key);

    // The content type served for a key, from its extension.
    static std::string contentTypeFor(std::string_view key);

    bool exists(std::string_view key) const;

    enum class WriteResult { Stored, Conflict };
    // Replaces the object atomically: readers see the old bytes or the new ones, never a
    // part. Conflict: the key's path is taken by a folder or passes through a file.
    WriteResult write(std::string_view key, std::string_view bytes);

    struct Opened {
        std::shared_ptr<std::ifstream> stream;
        std::uint64_t size;
    };
    std::optional<Opened> open(std::string_view key) const;

private:
    // The file for a valid key, or nothing when it would not stay inside the folder.
    std::optional<std::filesystem::path> pathFor(std::string_view key) const;

    std::filesystem::path m_root;
    std::filesystem::path m_tmp;
};

} // namespace hv::devserver
