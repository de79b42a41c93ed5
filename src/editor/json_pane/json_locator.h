#pragma once
// Where things are in the pane's text: the token of a JSON path, and what surrounds a caret.
// Works on text that does not parse (the author is typing), without Qt: positions are byte
// offsets, as Scintilla's are.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jsonpane {

struct Segment {
    std::string key; // a member, when index < 0
    long index = -1; // an array element
};
using Path = std::vector<Segment>;

// "children[2].param.line" (CardError's form; "$" or "" is the root).
Path parsePath(std::string_view text);
std::string pathText(const Path& path);

struct Span {
    std::size_t begin = 0;
    std::size_t end = 0; // exclusive
    bool empty() const { return end <= begin; }
};

struct Located {
    std::optional<Span> key; // the member name with its quotes, when the value is a member
    Span value;              // the whole value (a container from bracket to bracket)
};

// The value at path, or nothing when the text has no such value.
std::optional<Located> locate(std::string_view text, const Path& path);

// A container around a position, with what it directly holds.
struct Frame {
    bool object = true;
    std::size_t begin = 0;
    std::size_t end = 0; // after the closing bracket, or the text's end when unclosed
    Path path;
    std::vector<std::string> keys;            // direct member names, in order
    std::map<std::string, std::string> texts; // direct members holding a string
};

struct Context {
    enum class Place { none, key, value };
    std::vector<Frame> frames; // outermost first; the last holds the position
    Place place = Place::none;
    std::string key;           // value place: the member the value belongs to ("" in an array)
    std::string typed;         // key place: the part of the name before the position
    std::optional<Span> token; // the string or word at the position
    bool tokenIsKey = false;
};

// What surrounds position (a caret between characters: inside a token when strictly
// inside it or at the end of an unterminated or bare word).
Context contextAt(std::string_view text, std::size_t position);
// The same for the character at position (hover): inside a token when within it.
Context tokenAt(std::string_view text, std::size_t position);

// The spans of the elements of the root object's "children" array (value to value, white
// space outside), for text that is JSON; nothing when the text has no such array, names it
// twice, or is not JSON as far as the scan can tell.
std::optional<std::vector<Span>> rootChildren(std::string_view text);

} // namespace jsonpane
