/*
 * Reads the editor's bundled JSON assets by their path relative to the asset folder. Each reader
 * fetches the bytes with readAsset and parses them with parseCardText. A parse failure or a wrong
 * shape is rethrown as ResourceError, with a message that starts with the relative path.
 */
#include "editor/document/shipped_cards.h"

#include <QFileInfo>

#include "card/json_text.h"
#include "editor/document/card_data.h"

namespace {

Json decodeResource(const QString& relative) {
    const QByteArray bytes = readAsset(relative);
    try {
        return parseCardText(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    } catch (const JsonSyntaxError& e) {
        // The message reads path:line:column: message, for example "json/data.json:3:7: " followed
        // by the parser's text.
        throw ResourceError(relative.toStdString() + ":" + std::to_string(e.line()) + ":" +
                            std::to_string(e.column()) + ": " + e.message());
    }
}

} // namespace

Json ShippedCards::initialCard() {
    return decodeResource(QStringLiteral("json/vote_start.json"));
}

std::vector<InputItem> ShippedCards::palette() {
    const Json doc = decodeResource(QStringLiteral("json/data.json"));
    try {
        return InputType::fromJson(doc).children;
    } catch (const InputReadError& e) {
        // The input reader's error gets the file name in front, so the ResourceError names the
        // asset that was wrong.
        throw ResourceError(std::string("json/data.json: ") + e.what());
    }
}

std::string ShippedCards::component(const InputChild& child) {
    const QString relative =
        QStringLiteral("json/child/") + QString::fromStdString(child.file.value_or(""));
    const QByteArray bytes = readAsset(relative);
    // The text is kept exactly as read and returned; the parse only serves to check that it is an
    // object.
    std::string text(bytes.constData(), std::size_t(bytes.size()));
    Json node;
    try {
        node = parseCardText(text);
    } catch (const JsonSyntaxError& e) {
        throw ResourceError(relative.toStdString() + ": " + e.what());
    }
    if (!node.is_object()) {
        throw ResourceError(relative.toStdString() + ": expected a node object");
    }
    return text;
}

std::vector<InputChild> ShippedCards::templates() {
    const Json doc = decodeResource(QStringLiteral("json/masterplate.json"));
    try {
        return inputChildrenOf(doc);
    } catch (const InputReadError& e) {
        throw ResourceError(std::string("json/masterplate.json: ") + e.what());
    }
}

std::shared_ptr<const Json> ShippedCards::templateCard(const QString& file) {
    Json card = decodeResource(QStringLiteral("json/") + file);
    if (card.is_null())
        return nullptr;
    return std::make_shared<const Json>(std::move(card));
}

std::optional<std::string> ShippedCards::templateData(const QString& file) {
    const QString relative = QStringLiteral("json/") + CardData::pathBeside(file);
    // Existence is checked first, so a template without a data file gives nullopt and readAsset is
    // never called for it.
    if (!QFileInfo::exists(assetPath(relative)))
        return std::nullopt;
    const QByteArray bytes = readAsset(relative);
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}
