#pragma once
// The expressions inside "${...}", read into a tree. The fill engine evaluates the tree
// against a data set; the bot code generator writes it out as code in another language, so
// both read the card data language with this one parser.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "card/json.h"

namespace cardfill {

// A syntax error inside "${...}": offset in bytes from the start of the text given to the
// parser.
struct SyntaxError {
    std::size_t offset;
    std::string message;
};

// One step of a path after its first name: a member (".name", "['name']") or an element
// ("[2]").
struct PathStep {
    bool isIndex = false;
    std::string member;
    std::size_t index = 0;
};

struct Expression {
    enum class Kind {
        literal,    // a number, text, true, false or null
        path,       // a value of the data
        truth,      // "!" once or more: the truth of the one operand, negated or not
        comparison, // "==", "!=", "<", "<=", ">", ">=" between two operands
        all,        // "&&" over two or more operands, every one evaluated
        any,        // "||" over two or more operands, every one evaluated
    };
    // Where a path starts: a name looked up through the scopes, or "$root", "$data",
    // "$index".
    enum class Start { name, root, data, index };

    Kind kind = Kind::literal;
    Json literal;                // literal
    Start start = Start::name;   // path
    std::string name;            // path starting at a name
    std::vector<PathStep> steps; // path
    std::string written;         // path: as written in the card, for messages
    bool negate = false;         // truth
    std::string op;              // comparison
    std::vector<Expression> operands;
};

// The expression source (the text between "${" and "}"). Throws SyntaxError.
Expression parseExpression(std::string_view source);

// The end of the placeholder whose expression starts at from: the offset just after its
// "}". Quoted texts may hold "}". Throws SyntaxError (offset into text; open is where
// "${" starts).
std::size_t placeholderEnd(std::string_view text, std::size_t from, std::size_t open);

// false, null, 0, "", [], {} and a value that is not there (nullptr) are false.
bool truthy(const Json* value);

// A plain name: a letter, "_" or any non-ASCII character, then those and digits.
bool isPlainName(std::string_view name);

} // namespace cardfill
