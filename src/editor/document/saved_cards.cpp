/*
 * Keeps the saved-cards list as one compact JSON document under a settings key; it is read
 * synchronously and written through an awaited setString. Each edit reads the list, changes a copy
 * and writes the whole list back. Entries are matched by id rather than by position, so load first
 * gives an id to every entry that lacks one. follow and followStored move an editor's saved index
 * and id onto a changed list. store writes the edited card into its entry or appends a new, titled
 * one.
 */
#include "editor/document/saved_cards.h"

#include <QUuid>

#include "base/message_keys.h"
#include "base/sp_service.h"
#include "card/card_error.h"
#include "card/json_text.h"
#include "editor/document/resources.h"

std::vector<InputChild> SavedCards::read() {
    const std::optional<QString> stored = SpService::instance().getString(SP::userSaveMasterPlate);
    // A missing or empty setting is an empty list, not an error.
    if (!stored || stored->isEmpty()) {
        return {};
    }
    Json doc;
    try {
        doc = parseCardText(stored->toStdString());
    } catch (const JsonSyntaxError& e) {
        throw InputReadError(std::string("saved cards: ") + e.what());
    }
    if (!doc.is_object()) {
        throw InputReadError("saved cards: expected an object, got " + describeJson(doc));
    }
    // Inner errors get the "saved cards: " prefix so the message names the store.
    try {
        return inputChildrenOf(doc);
    } catch (const InputReadError& e) {
        throw InputReadError(std::string("saved cards: ") + e.what());
    }
}

QCoro::Task<std::vector<InputChild>> SavedCards::load() {
    std::vector<InputChild> list = read();
    // Entries written by earlier versions get their identity once, and keep it.
    bool added = false;
    for (InputChild& entry : list) {
        if (!entry.id) {
            entry.id = newId();
            added = true;
        }
    }
    // Writes back only when an id was added, so loading a list whose entries all have ids writes
    // nothing.
    if (added) {
        co_await write(list);
    }
    co_return list;
}

std::string SavedCards::newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

QCoro::Task<void> SavedCards::write(const std::vector<InputChild>& list) {
    Json children = Json::array();
    for (const InputChild& entry : list) {
        children.push_back(entry.toJson());
    }
    Json doc = Json::object();
    doc["children"] = std::move(children);
    const bool written = co_await SpService::instance().setString(
        SP::userSaveMasterPlate, QString::fromStdString(dumpCompact(doc)));
    // A failed settings write surfaces as ResourceError.
    if (!written) {
        throw ResourceError("the saved cards could not be written");
    }
}

int SavedCards::indexOf(const std::vector<InputChild>& list, const QString& id) {
    const std::string wanted = id.toStdString();
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Compares an optional with a string: an entry without an id never matches.
        if (list[i].id == wanted) {
            return int(i);
        }
    }
    return -1;
}

void SavedCards::follow(const std::vector<InputChild>& list, int& saveIndex, QString& saveId) {
    if (saveId.isEmpty()) {
        return;
    }
    // For example, when one entry before the edited one was removed, its id is now found at 3, so
    // saveIndex goes from 4 to 3. When the id is not found, saveIndex becomes -1 and the id is
    // cleared.
    saveIndex = indexOf(list, saveId);
    if (saveIndex < 0) {
        saveId.clear();
    }
}

void SavedCards::followStored(int& saveIndex, QString& saveId) {
    if (saveId.isEmpty())
        return;
    try {
        follow(read(), saveIndex, saveId);
    } catch (const std::exception&) {
    }
}

QCoro::Task<SavedCards::Place> SavedCards::store(std::vector<InputChild> list, std::string text,
                                                 int saveIndex, QString saveId,
                                                 std::optional<std::string> data) {
    int at = -1;
    // An id takes precedence over the index; the index is used only for a card that has no id.
    if (!saveId.isEmpty()) {
        // Deleted meanwhile (by another editor on this profile): kept as a new entry.
        at = indexOf(list, saveId);
    } else if (saveIndex >= 0) {
        // An index past the end means the list shrank meanwhile; throwing here writes nothing.
        if (std::size_t(saveIndex) >= list.size()) {
            throw InputReadError("saved cards: the card being edited is no longer stored");
        }
        at = saveIndex;
    }
    // at stays -1 when neither an id nor an index names an entry, or when the id is no longer
    // found; both cases add a new entry.
    const bool added = at < 0;
    if (added) {
        InputChild entry;
        // The title comes from the injected clock, so tests can fix it.
        entry.text = title(m_clock()).toStdString();
        entry.file = std::move(text);
        entry.id = newId();
        entry.data = std::move(data);
        list.push_back(std::move(entry));
        at = int(list.size()) - 1;
    } else {
        // Only the text and data of an existing entry are replaced; its title and id stay.
        list[std::size_t(at)].file = std::move(text);
        list[std::size_t(at)].data = std::move(data);
    }
    co_await write(list);
    // The id is returned so the editor can keep it; value_or covers an entry passed in without an
    // id.
    co_return Place{at, QString::fromStdString(list[std::size_t(at)].id.value_or("")), added};
}

QCoro::Task<std::pair<std::vector<InputChild>, std::size_t>> SavedCards::find(QString id) {
    // Goes through load, so entries without an id get one before the search.
    std::vector<InputChild> list = co_await load();
    const int at = indexOf(list, id);
    if (at < 0) {
        throw InputReadError("saved cards: no such entry");
    }
    co_return std::pair{std::move(list), std::size_t(at)};
}

QCoro::Task<void> SavedCards::rename(QString id, QString title) {
    auto [list, at] = co_await find(id);
    list[at].text = title.toStdString();
    co_await write(list);
}

QCoro::Task<std::vector<InputChild>> SavedCards::duplicate(QString id) {
    auto [list, at] = co_await find(id);
    // The copy keeps the title, text and data; only its id is new.
    InputChild copy = list[at];
    copy.id = newId();
    list.insert(list.begin() + std::ptrdiff_t(at) + 1, std::move(copy));
    co_await write(list);
    co_return list;
}

QCoro::Task<std::vector<InputChild>> SavedCards::remove(QString id) {
    auto [list, at] = co_await find(id);
    list.erase(list.begin() + std::ptrdiff_t(at));
    co_await write(list);
    co_return list;
}

QString SavedCards::title(const QDateTime& when) {
    const QDate date = when.date();
    // The words between the numbers pass through translate; the prefix does not. The time is HH:mm
    // on a 24-hour clock, so 9:05 pm gives 21:05.
    return QStringLiteral("创建于 ") + QString::number(date.year()) +
           translate(QStringLiteral("年")) + QString::number(date.month()) +
           translate(QStringLiteral("月")) + QString::number(date.day()) +
           translate(QStringLiteral("日 ")) + when.time().toString(QStringLiteral("HH:mm"));
}
