/*
 * Keeps a card's data-set text together with the sets it last read as, plus an error string when
 * the current text does not read. setText parses the text through parseCardText and readDataSets
 * and replaces the sets only on success, so the last good sets survive a bad edit. restore puts
 * back a kept text and set list, and only re-reads the text to recompute the error. write changes
 * one value inside a set, rebuilds the whole text in the canonical layout and passes it back
 * through setText. readBeside and writeBeside move the text to and from the file beside a card
 * through readCardFile and writeCardFile.
 */
#include "editor/document/card_data.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

#include "card/card_error.h"
#include "card/json_text.h"
#include "editor/document/card_file.h"

namespace {

// Text made only of spaces, tabs and line breaks counts as no data.
bool blank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

} // namespace

CardData::CardData(const std::string& text, std::shared_ptr<const std::vector<DataSet>> kept) {
    setText(text);
    // Only a text that fails to read takes the kept sets; restore then re-reads it, so the object
    // ends with the kept sets and the text's error.
    if (kept && !m_error.empty())
        restore(m_text, std::move(kept));
}

QStringList CardData::names() const {
    QStringList names;
    for (const DataSet& set : *m_sets)
        names << QString::fromStdString(set.name);
    return names;
}

bool CardData::setText(const std::string& text) {
    if (blank(text)) {
        // Blank text when there was already no text reports no change.
        if (!m_text)
            return false;
        m_text.reset();
        m_sets = std::make_shared<const std::vector<DataSet>>();
        m_error.clear();
        return true;
    }
    if (m_text && *m_text == text)
        return false;
    // The text is stored before parsing, so a failing text is still kept; on failure m_sets stays
    // the last sets that read.
    m_text = std::make_shared<const std::string>(text);
    try {
        m_sets = std::make_shared<const std::vector<DataSet>>(readDataSets(parseCardText(text)));
        m_error.clear();
    } catch (const JsonSyntaxError& e) {
        m_error = std::to_string(e.line()) + ":" + std::to_string(e.column()) + ": " + e.message();
    } catch (const CardError& e) {
        m_error = e.what();
    }
    return true;
}

void CardData::restore(std::shared_ptr<const std::string> text,
                       std::shared_ptr<const std::vector<DataSet>> sets) {
    m_text = std::move(text);
    m_sets = sets ? std::move(sets) : std::make_shared<const std::vector<DataSet>>();
    m_error.clear();
    if (m_text) {
        // Only whether it reads is asked again; the sets are the ones the state kept.
        try {
            readDataSets(parseCardText(*m_text));
        } catch (const JsonSyntaxError& e) {
            m_error =
                std::to_string(e.line()) + ":" + std::to_string(e.column()) + ": " + e.message();
        } catch (const CardError& e) {
            m_error = e.what();
        }
    }
}

void CardData::write(const std::string& set, const std::string& pointer, const Json& value) {
    if (!m_error.empty())
        throw std::runtime_error("数据有错误，请先在“数据”中改正");
    // All sets are gathered into one object by name, so the edited set is written back among the
    // others in the new text.
    Json document = Json::object();
    bool found = false;
    for (const DataSet& each : *m_sets) {
        document[each.name] = each.data;
        found = found || each.name == set;
    }
    if (!found)
        throw std::runtime_error("没有名为“" + set + "”的数据集");
    Json& target = document[set];
    const std::string where = "数据集“" + set + "”中 " + (pointer.empty() ? "/" : pointer);
    try {
        // A value that holds others is part of the data's shape, not a place for one value.
        if (pointer.empty() || (target.contains(Json::json_pointer(pointer)) &&
                                target[Json::json_pointer(pointer)].is_structured()))
            throw std::runtime_error("");
    } catch (const std::exception&) {
        throw std::runtime_error(where + " 是一组数据，不能换成一个值");
    }
    try {
        Json::json_pointer at(pointer);
        // Every step on the way must be an object or an array that can hold the next one;
        // nlohmann would otherwise turn a text into an object, or fail halfway.
        Json::json_pointer parent = at.parent_pointer();
        if (!pointer.empty() && target.contains(parent) && !target[parent].is_object() &&
            !target[parent].is_array())
            throw std::runtime_error("");
        target[at] = value;
    } catch (const std::exception&) {
        throw std::runtime_error(where + " 处放不下这个值");
    }
    // The new text goes through the normal read, so the sets and the error follow from it.
    setText(formatCardText(document) + "\n");
}

QString CardData::pathBeside(const QString& cardPath) {
    return QString::fromStdString(sampleDataPath(cardPath.toStdString()));
}

std::optional<std::string> CardData::readBeside(const QString& cardPath) {
    const QString path = pathBeside(cardPath);
    if (!QFileInfo::exists(path))
        return std::nullopt;
    const QByteArray bytes = readCardFile(path);
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

void CardData::writeBeside(const QString& cardPath) const {
    if (!m_text)
        return;
    writeCardFile(pathBeside(cardPath), QByteArray::fromStdString(*m_text));
}
