#pragma once
// The single failure type of card reading.
//
// path() names the offending value inside the object that was being read:
//   - members are joined with '.', array elements are written as "[i]":
//       "children[2].param.line", "param.list[0].event.param";
//   - a member of the card (root) object itself is just its key: "id", "type";
//   - the card object itself (e.g. a card that is not an object at all) is "$".
// message() says what was expected and what was found:
//   expected an integer, got "three"
// what() is "PATH: MESSAGE".

#include <stdexcept>
#include <string>
#include <string_view>

#include "card/json.h"

class CardError : public std::runtime_error {
public:
    CardError(std::string path, std::string message);

    // "$" for the object being read itself.
    std::string path() const;
    const std::string& message() const { return m_message; }

    // The same failure seen from the enclosing object: segment is a member key
    // ("param") or an element index ("[3]").
    CardError prefixed(std::string_view segment) const;
    CardError prefixed(std::size_t index) const;

    // "expected WHAT, got VALUE" with VALUE in compact JSON, shortened when long.
    static CardError expected(std::string path, std::string_view what, const Json& got);

private:
    std::string m_path; // empty for the object being read itself
    std::string m_message;
};

// Compact JSON text of a value for messages; long texts are cut with "...".
std::string describeJson(const Json& value);
