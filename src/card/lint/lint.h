#pragma once
// Warnings: what the reader accepts but is almost surely a mistake. Each names the JSON
// path of the value it is about, in the form CardError uses ("children[2].param.tittle").

#include <string>
#include <vector>

#include "card/json.h"

namespace cardlint {

struct Warning {
    enum class Kind {
        unknownMember,         // subject: the member name; suggestion: the closest valid name
        unknownKind,           // subject: the kind; suggestion: the closest known kind
        missingMember,         // subject: the required member missing from the object at path
        pictureAddress,        // subject: the address, not http or https
        formWithoutInput,      // subject: the button row's formId, which no radio or input has
        duplicateId,           // subject: the id; suggestion: the path of its first use
        childrenOutsideColumn, // subject: the node's kind
        typeNotText,           // subject: the node's "type" as JSON text
        rootNotColumn,         // subject: the root's "type" as JSON text; suggestion: "column"
        noChildrenList,        // the root column's "children" is null; subject: "children"
        valueIgnored,          // subject: the value as JSON text; suggestion: the way it is
                               // read ("integer (or a text holding one)")
    };
    Kind kind;
    std::string path; // the member concerned; for missingMember, the object lacking it
    std::string subject;
    std::string suggestion;

    // "PATH: MESSAGE" in English, as hv-card prints it.
    std::string message() const;
};

// Every warning of a card (a root node object), in document order (form warnings last).
// Values of the wrong type are the reader's errors and are skipped here, except those the
// reader passes over as if they were missing (a boolean where a number is due).
std::vector<Warning> lintCard(const Json& card);

} // namespace cardlint
