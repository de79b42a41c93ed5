/*
 * Walks a card's JSON alongside the card format table and collects warnings for values the reader
 * accepts but that are probably mistakes. lintCard makes one Linter, runs lintRoot on the root
 * object, then lintNode from the root with an empty path. lintNode recurses through the children
 * of columns and hands each kind's "param" to lintRecord, which recurses through nested records
 * and record lists. The Linter gathers warnings in visit order and remembers the ids it has seen
 * and the formIds of radio groups, inputs and buttons. Button formIds are matched only after the
 * whole tree has been walked, so form warnings come last.
 */
#include "card/lint/lint.h"

#include <map>
#include <set>

#include "card/card_format.h"

namespace cardlint {

namespace {

using cardformat::Member;
using cardformat::Record;
using cardformat::Way;

// An empty path is the root, so a key there stands alone: join("", "type") gives "type",
// join("children[0]", "param") gives "children[0].param".
std::string join(const std::string& path, const std::string& key) {
    return path.empty() ? key : path + "." + key;
}

std::string indexed(const std::string& path, std::size_t i) {
    return path + "[" + std::to_string(i) + "]";
}

std::vector<std::string> names(const Record& record) {
    std::vector<std::string> list;
    for (const auto& m : record.members) {
        list.push_back(m.name);
    }
    return list;
}

bool isPictureAddress(const std::string& address) {
    return address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0;
}

// Numbers are read leniently: a boolean, list or object where one is due reads as if the
// member were missing, so the card silently shows the default.
bool isIgnoredNumber(const Member& member, const Json& value) {
    // Only integer and decimal members qualify, and only for booleans, arrays and objects; strings
    // and null are not reported here.
    return (member.way == Way::integer || member.way == Way::decimal) &&
           (value.is_boolean() || value.is_array() || value.is_object());
}

std::vector<std::string> kindNames() {
    std::vector<std::string> kinds;
    for (const auto& k : cardformat::nodeKinds()) {
        kinds.push_back(k.type);
    }
    return kinds;
}

// ids keeps the path of each id's first use, so a later duplicate can point to it. formsWithInputs
// and formButtons are matched in lintCard once the walk is over.
struct Linter {
    std::vector<Warning> warnings;
    std::map<std::string, std::string> ids; // id -> path of its first use
    std::set<std::string> formsWithInputs;
    std::vector<std::pair<std::string, std::string>> formButtons; // formId, path

    void add(Warning::Kind kind, std::string path, std::string subject,
             std::string suggestion = {}) {
        warnings.push_back(
            Warning{kind, std::move(path), std::move(subject), std::move(suggestion)});
    }

    // Each key the record does not know is reported at its own path, with the nearest allowed name
    // as a suggestion.
    void unknownMembers(const Json& object, const Record& record, const std::string& path,
                        const std::vector<std::string>& allowed) {
        for (const auto& [key, value] : object.items()) {
            if (!record.find(key)) {
                add(Warning::Kind::unknownMember, join(path, key), key,
                    cardformat::closestName(key, allowed));
            }
        }
    }

    // A member that is present but null counts as present here. The warning's path is the object
    // that lacks the member, not the member itself.
    void missingMembers(const Json& object, const Record& record, const std::string& path) {
        for (const auto& m : record.members) {
            if (m.required && !object.contains(m.name)) {
                add(Warning::Kind::missingMember, path, m.name);
            }
        }
    }

    // Non-objects are skipped because a value of the wrong type is the reader's error, not a
    // warning. One member can draw several warnings, and record members recurse with longer paths,
    // such as "param.items[1]".
    void lintRecord(const Json& object, const Record& record, const std::string& path) {
        if (!object.is_object()) {
            return;
        }
        unknownMembers(object, record, path, names(record));
        missingMembers(object, record, path);
        for (const auto& m : record.members) {
            const auto it = object.find(m.name);
            if (it == object.end()) {
                continue;
            }
            const std::string memberPath = join(path, m.name);
            if (isIgnoredNumber(m, *it)) {
                add(Warning::Kind::valueIgnored, memberPath, dumpCompact(*it),
                    std::string(cardformat::wayName(m.way)));
            }
            if (m.url && it->is_string()) {
                const auto& address = it->get_ref<const std::string&>();
                if (!address.empty() && !isPictureAddress(address)) {
                    add(Warning::Kind::pictureAddress, memberPath, address);
                }
            }
            if (m.way == Way::record && m.record) {
                lintRecord(*it, *m.record, memberPath);
            } else if (m.way == Way::recordList && m.record && it->is_array()) {
                for (std::size_t i = 0; i < it->size(); ++i) {
                    lintRecord((*it)[i], *m.record, indexed(memberPath, i));
                }
            }
        }
    }

    // The root of a card holds the form state and every block: it must be a column with
    // a list of children, or the card draws nothing.
    void lintRoot(const Json& card) {
        // An empty root object is an empty card and draws no warning.
        if (!card.is_object() || card.empty()) {
            return;
        }
        const auto type = card.find("type");
        if (type == card.end() || type->is_null()) {
            // lintNode reports the missing "type" at the root, so reporting it here as well would
            // duplicate it.
            return; // told as a missing "type"
        }
        // lintNode adds no unknownKind or typeNotText warning for the root, so this is the only
        // warning about a bad root type.
        if (!type->is_string() || !cardformat::findKind(type->get_ref<const std::string&>())) {
            add(Warning::Kind::rootNotColumn, "type", dumpCompact(*type), "column");
            return;
        }
        if (*type != "column") {
            return; // a known kind of another sort is the reader's error
        }
        const auto children = card.find("children");
        // Reported at the empty path, which message prints as "$".
        if (children == card.end()) {
            add(Warning::Kind::missingMember, "", "children");
        } else if (children->is_null()) {
            add(Warning::Kind::noChildrenList, "children", "children");
        }
    }

    void lintNode(const Json& node, const std::string& path) {
        if (!node.is_object() || node.empty()) {
            return;
        }
        const Record& nodeRecord = cardformat::nodeRecord();
        unknownMembers(node, nodeRecord, path, names(nodeRecord));

        const auto type = node.find("type");
        const cardformat::NodeKind* kind = nullptr;
        // Only the top call passes an empty path, because every child gets an indexed path.
        const bool root = path.empty();
        if (type == node.end() || type->is_null()) {
            add(Warning::Kind::missingMember, path, "type");
        } else if (type->is_string()) {
            const auto& text = type->get_ref<const std::string&>();
            kind = cardformat::findKind(text);
            if (!kind && !root) {
                add(Warning::Kind::unknownKind, join(path, "type"), text,
                    cardformat::closestName(text, kindNames()));
            }
        } else if (!root) {
            add(Warning::Kind::typeNotText, join(path, "type"), dumpCompact(*type));
        }

        if (const auto id = node.find("id"); id != node.end() && id->is_string()) {
            const auto& text = id->get_ref<const std::string&>();
            // emplace does not overwrite an existing entry. If "a" is used at "children[0].id" and
            // again at "children[3].id", the second use is warned about with "children[0].id" as
            // its suggestion.
            const auto [first, inserted] = ids.emplace(text, join(path, "id"));
            if (!inserted) {
                add(Warning::Kind::duplicateId, join(path, "id"), text, first->second);
            }
        }
        if (kind) {
            // Only known kinds with a non-empty string formId take part. Radio groups and inputs
            // mark the form as having members; buttons queue their formId and path for the check
            // in lintCard.
            if (const auto formId = node.find("formId"); formId != node.end() &&
                                                         formId->is_string() &&
                                                         !formId->get<std::string>().empty()) {
                if (kind->type == "radio" || kind->type == "input") {
                    formsWithInputs.insert(formId->get<std::string>());
                } else if (kind->type == "button") {
                    formButtons.emplace_back(formId->get<std::string>(), join(path, "formId"));
                }
            }
            if (kind->param) {
                const auto param = node.find("param");
                // A missing or null param is warned about only when its record has a required
                // member, which matches the schema's rule for "param".
                if (param == node.end() || param->is_null()) {
                    bool anyRequired = false;
                    for (const auto& m : kind->param->members) {
                        anyRequired = anyRequired || m.required;
                    }
                    if (anyRequired) {
                        add(Warning::Kind::missingMember, path, "param");
                    }
                } else {
                    lintRecord(*param, *kind->param, join(path, "param"));
                }
            }
            if (kind->type != "column" && node.contains("children")) {
                add(Warning::Kind::childrenOutsideColumn, join(path, "children"), kind->type);
            }
        }
        // Children are also walked under nodes of unknown or missing kind, so mistakes below a
        // misspelled column are still found.
        if ((!kind || kind->type == "column")) {
            if (const auto children = node.find("children");
                children != node.end() && children->is_array()) {
                const std::string childrenPath = join(path, "children");
                for (std::size_t i = 0; i < children->size(); ++i) {
                    lintNode((*children)[i], indexed(childrenPath, i));
                }
            }
        }
    }
};

} // namespace

// For example, missingMember at path "" with subject "children" gives "$: \"children\" is
// missing".
std::string Warning::message() const {
    std::string text;
    switch (kind) {
    case Kind::unknownMember:
        text = "\"" + subject + "\" is no member here; it is ignored";
        if (!suggestion.empty()) {
            text += " (did you mean \"" + suggestion + "\"?)";
        }
        break;
    case Kind::unknownKind:
        text = "unknown node kind \"" + subject + "\"; the node draws nothing";
        if (!suggestion.empty()) {
            text += " (did you mean \"" + suggestion + "\"?)";
        }
        break;
    case Kind::missingMember:
        text = "\"" + subject + "\" is missing";
        break;
    case Kind::pictureAddress:
        text = "picture address \"" + subject + "\" is not http or https";
        break;
    case Kind::formWithoutInput:
        text = "form \"" + subject + "\" has no radio group or input";
        break;
    case Kind::duplicateId:
        text = "id \"" + subject + "\" is already used at " + suggestion;
        break;
    case Kind::childrenOutsideColumn:
        text = "a \"" + subject + "\" node has no children; only columns do";
        break;
    case Kind::typeNotText:
        text = "the node kind " + subject + " is not a text; the node draws nothing";
        break;
    case Kind::rootNotColumn:
        text = "the card's root must be a \"column\", not " + subject + "; the card draws nothing";
        break;
    case Kind::noChildrenList:
        text = "the root column has no \"children\" list; the card draws nothing";
        break;
    case Kind::valueIgnored:
        text = subject + " is no " + suggestion + "; it is ignored";
        break;
    }
    return (path.empty() ? std::string("$") : path) + ": " + text;
}

std::vector<Warning> lintCard(const Json& card) {
    Linter linter;
    linter.lintRoot(card);
    linter.lintNode(card, "");
    // Every button is reported on its own, so two buttons with the same form that has no inputs
    // give two warnings.
    for (const auto& [formId, path] : linter.formButtons) {
        if (!linter.formsWithInputs.count(formId)) {
            linter.add(Warning::Kind::formWithoutInput, path, formId);
        }
    }
    return linter.warnings;
}

} // namespace cardlint
