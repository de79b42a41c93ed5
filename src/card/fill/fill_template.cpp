/*
 * Builds the shared diagnostic texts for "$data" and "$when" and turns byte offsets into character
 * columns.
 */
#include "card/fill/fill_template.h"

#include "card/card_error.h"

namespace cardfill {

std::string misplacedControl(std::string_view member) {
    return "\"" + std::string(member) + "\" belongs on an element of an array; it is ignored";
}

std::size_t characterColumn(std::string_view text, std::size_t offset) {
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        // Counts each byte that is not a UTF-8 continuation byte: in "é!", offset 2 gives column 2
        // and offset 3 gives column 3.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++column;
        }
    }
    return column;
}

ControlSource controlSource(const Json& value, std::string_view member) {
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (text.size() >= 3 && text.compare(0, 2, "${") == 0) {
            try {
                // Accepted only when the placeholder closes at the last byte, so "${a}x" and
                // "${a}${b}" get the problem sentence instead.
                if (placeholderEnd(text, 2, 0) == text.size()) {
                    return ControlSource{
                        std::string_view(text).substr(2, text.size() - 3), std::nullopt, {}};
                }
            } catch (const SyntaxError& error) {
                return ControlSource{std::nullopt, error, {}};
            }
        }
    }
    return ControlSource{std::nullopt, std::nullopt,
                         "\"" + std::string(member) + "\" takes one placeholder, such as \"${" +
                             (member == kDataMember ? "items" : "open") + "}\", got " +
                             describeJson(value) + "; it is ignored"};
}

} // namespace cardfill
