/*
 * Converts session file bytes into a SessionState and back again. decodeSession parses with a
 * depth one level above the card limit and checks the version. It then pulls each member by name
 * through member and intMember, which throw SessionError with an empty movedTo for the caller to
 * fill in. encodeSession builds the object as text in a fixed member order and splices mapText in
 * unparsed; reading does not depend on that order.
 */
#include "editor/document/session_codec.h"

#include <cstdint>
#include <limits>

#include "card/json_text.h"

namespace {

constexpr int kVersion = 1;

// The map and extra sit one level below the session object.
constexpr std::size_t kFileDepth = kMaxNestingDepth + 1;

// Used in error messages: for example, version becomes "version" with its quotes.
std::string quoted(const char* name) {
    return std::string("\"") + name + "\"";
}

const Json& member(const Json& document, const char* name) {
    const auto found = document.find(name);
    if (found == document.end()) {
        throw SessionError("the session file has no " + quoted(name) + " member", {});
    }
    return *found;
}

// Accepts only integer JSON values that fit in an int. An unsigned 3000000000 exceeds the int
// maximum and throws, and so do 2.5 and 1.0, which are not integers. Unsigned values are compared
// as std::uint64_t so that large ones are never read through a signed type.
int intMember(const Json& document, const char* name) {
    const Json& value = member(document, name);
    constexpr auto lowest = std::numeric_limits<int>::min();
    constexpr auto highest = std::numeric_limits<int>::max();
    if (value.is_number_unsigned()
            ? value.get<std::uint64_t>() <= std::uint64_t(highest)
            : value.is_number_integer() && value.get<std::int64_t>() >= lowest &&
                  value.get<std::int64_t>() <= highest) {
        return value.get<int>();
    }
    throw SessionError("the session file's " + quoted(name) + " is not a whole number", {});
}

} // namespace

SessionState decodeSession(std::string_view bytes) {
    Json document;
    try {
        document = parseCardText(bytes, kFileDepth);
    } catch (const JsonSyntaxError& error) {
        throw SessionError("the session file is not JSON (line " + std::to_string(error.line()) +
                               ", column " + std::to_string(error.column()) +
                               "): " + error.message(),
                           {});
    }
    if (!document.is_object()) {
        throw SessionError("the session file does not hold a JSON object", {});
    }
    const Json& version = member(document, "version");
    // A version written as 1.0 is a float and fails the integer test, so it counts as another
    // format.
    if (!version.is_number_integer() || version.get<Json::number_integer_t>() != kVersion) {
        throw SessionError("the session file was written in another format (version " +
                               dumpCompact(version) + ")",
                           {});
    }

    SessionState state;
    const Json& pane = member(document, "paneText");
    if (!pane.is_string()) {
        throw SessionError("the session file's \"paneText\" is not text", {});
    }
    state.paneText = QString::fromStdString(pane.get_ref<const std::string&>());
    const Json& map = member(document, "map");
    if (!map.is_object() && !map.is_null()) {
        throw SessionError("the session file's \"map\" is neither an object nor null", {});
    }
    // Storing the re-dumped text makes mapText compact however the file spelled it, and makes it
    // "null" when the map is null.
    state.mapText = dumpCompact(map);
    state.saveIndex = intMember(document, "saveIndex");
    state.tab = intMember(document, "tab");
    const Json& extra = member(document, "extra");
    if (!extra.is_object()) {
        throw SessionError("the session file's \"extra\" is not an object", {});
    }
    // Copied whole, so members this code does not look at survive a read and a rewrite.
    state.extra = extra;
    return state;
}

// The map goes in as the text it came as, so its member order and its 1.0-versus-1
// survive without a second trip through a Json value.
QByteArray encodeSession(const SessionState& state) {
    std::string out = "{\"version\":" + std::to_string(kVersion);
    out += ",\"paneText\":" + dumpCompact(Json(state.paneText.toStdString()));
    // Inserted raw, so the written file parses back only if the caller has already checked that
    // this is JSON.
    out += ",\"map\":" + state.mapText;
    out += ",\"saveIndex\":" + std::to_string(state.saveIndex);
    out += ",\"tab\":" + std::to_string(state.tab);
    out += ",\"extra\":" + dumpCompact(state.extra);
    out += "}\n";
    return QByteArray::fromStdString(out);
}
