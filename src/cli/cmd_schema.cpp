// hv-card schema
//
// Prints the JSON Schema (draft 2020-12) of a card, generated from the card format table,
// indented by two spaces and ending in a newline. The build writes it to
// assets/schema/card.schema.json. Exit 0; 2 on usage errors.

#include <iostream>

#include "card/lint/card_schema.h"
#include "cli_io.h"
#include "commands.h"

namespace {

constexpr const char* kUsage = "usage: hv-card schema\n"
                               "Prints the JSON Schema of a card (draft 2020-12).\n";

} // namespace

int runSchema(const CommandArgs& args) {
    if (args.size() == 1 && isHelpFlag(args[0])) {
        std::cout << kUsage;
        return kExitOk;
    }
    if (!args.empty()) {
        std::cerr << "hv-card schema: takes no arguments\n" << kUsage;
        return kExitUsage;
    }
    std::cout << cardformat::jsonSchema().dump(2, ' ', false, Json::error_handler_t::replace)
              << '\n';
    return kExitOk;
}
