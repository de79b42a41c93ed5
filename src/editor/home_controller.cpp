#include "editor/home_controller.h"

#include <QClipboard>
#include <QGuiApplication>

#include "base/logger.h"
#include "base/message_keys.h"
#include "base/sp_service.h"
#include "base/toast.h"
#include "card/card_error.h"
#include "card/json_text.h"
#include "editor/resources.h"
#include "net/upload.h"
#include "net/user_api.h"

namespace {

Json decodeResource(const QString& relative) {
    const QByteArray bytes = readAsset(relative);
    try {
        return parseCardText(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    } catch (const JsonSyntaxError& e) {
        throw ResourceError(relative.toStdString() + ":" + std::to_string(e.line()) + ":" +
                            std::to_string(e.column()) + ": " + e.message());
    }
}

// Deterministic text of a card for the change test; absent renders as "null".
std::string changeKey(const Json* map) {
    return map ? dumpCompact(*map) : std::string("null");
}

} // namespace

HomeController::HomeController(QObject* parent) : QObject(parent) {}

void HomeController::onInit() {
    m_tabController = TabController{int(m_tabTitles.size()), 0};
    // One sequence, so the initial card is in place before the palette load completes;
    // the JSON pane first shows the card when the palette fires "updateShowJsonMap".
    [](HomeController* self) -> QCoro::Task<void> {
        try {
            co_await self->_getShowJson();
        } catch (const std::exception& e) {
            logSevere(logger(), QStringLiteral("initial card: %1").arg(e.what()));
        }
        try {
            co_await self->_getdata();
        } catch (const std::exception& e) {
            logSevere(logger(), QStringLiteral("component palette: %1").arg(e.what()));
        }
    }(this);
}

QCoro::Task<void> HomeController::_getShowJson() {
    const Json card = decodeResource(QStringLiteral("json/vote_start.json"));
    auto content = DynamicWidgetContent::fromJson(card.is_null() ? Json::object() : card);
    setCard(card.is_null() ? nullptr : std::make_shared<const Json>(card), std::move(content));
    emit update({updateDynamicWidget});
    co_return;
}

QCoro::Task<void> HomeController::_getdata() {
    const Json doc = decodeResource(QStringLiteral("json/data.json"));
    try {
        m_itemList = InputType::fromJson(doc).children;
    } catch (const InputReadError& e) {
        throw ResourceError(std::string("json/data.json: ") + e.what());
    }
    emit update({updateItemList, updateShowJsonMap});
    co_return;
}

std::optional<QString> HomeController::updateShowMap(const QString& document) {
    Json decoded;
    try {
        decoded = parseCardText(document.toStdString());
    } catch (const JsonSyntaxError& e) {
        return QStringLiteral("%1:%2: %3")
            .arg(e.line())
            .arg(e.column())
            .arg(QString::fromStdString(e.message()));
    }
    if (!decoded.is_object() && !decoded.is_null()) {
        return QStringLiteral("the card must be a JSON object");
    }
    if (changeKey(decoded.is_null() ? nullptr : &decoded) == changeKey(m_showMap.get())) {
        return std::nullopt;
    }
    std::optional<DynamicWidgetContent> content;
    try {
        content = DynamicWidgetContent::fromJson(decoded.is_null() ? Json::object() : decoded);
    } catch (const DocumentRefused& e) {
        return QString::fromStdString(e.what());
    }
    // A hand edit keeps the blocks it did not touch, so a pending upload still finds its own.
    if (m_dynamicWidgetContent) {
        content->adoptKeys(*m_dynamicWidgetContent);
    }
    setCard(decoded.is_null() ? nullptr : std::make_shared<const Json>(std::move(decoded)),
            std::move(content));
    // The JSON pane is not redrawn by its own edits: the text under the cursor stays.
    emit update({updateDynamicWidget});
    return std::nullopt;
}

QCoro::Task<void> HomeController::addChildItem(InputChild child) {
    const QString relative =
        QStringLiteral("json/child/") + QString::fromStdString(child.file.value_or(""));
    const QByteArray bytes = readAsset(relative);
    const std::string text(bytes.constData(), std::size_t(bytes.size()));
    // The text is kept exactly as read, but it must be a node object, or the card map
    // could no longer be rebuilt from the child texts.
    Json node;
    try {
        node = parseCardText(text);
    } catch (const JsonSyntaxError& e) {
        throw ResourceError(relative.toStdString() + ": " + e.what());
    }
    if (!node.is_object()) {
        throw ResourceError(relative.toStdString() + ": expected a node object");
    }
    if (m_dynamicWidgetContent) {
        m_dynamicWidgetContent->append(text);
    }
    rebuildFromContent();
    co_return;
}

void HomeController::removeIndex(int index) {
    if (m_dynamicWidgetContent && index >= 0) {
        m_dynamicWidgetContent->removeAt(std::size_t(index));
    }
    rebuildFromContent();
}

void HomeController::replease(int oldIndex, int newIndex) {
    if (m_dynamicWidgetContent && oldIndex >= 0) {
        m_dynamicWidgetContent->move(std::size_t(oldIndex), std::size_t(std::max(newIndex, 0)));
    }
    rebuildFromContent();
}

void HomeController::changgeRoot(const Json& map) {
    auto content = DynamicWidgetContent::fromJson(map.is_null() ? Json::object() : map);
    setCard(map.is_null() ? nullptr : std::make_shared<const Json>(map), std::move(content));
    emit update({updateDynamicWidget, updateShowJsonMap});
}

void HomeController::removeAll() {
    if (m_dynamicWidgetContent) {
        m_dynamicWidgetContent->clear();
    }
    rebuildFromContent();
}

void HomeController::copyValue() {
    const std::string text = changeKey(m_showMap.get());
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    Toast::instance().success(QStringLiteral("已复制！"));
}

QCoro::Task<std::vector<InputChild>> HomeController::getSave() {
    const std::optional<QString> stored = SpService::instance().getString(SP::userSaveMasterPlate);
    if (!stored || stored->isEmpty()) {
        co_return std::vector<InputChild>{};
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
    try {
        co_return inputChildrenOf(doc);
    } catch (const InputReadError& e) {
        throw InputReadError(std::string("saved cards: ") + e.what());
    }
}

QCoro::Task<void> HomeController::save() {
    // A stored value that cannot be read is never overwritten: getSave throws first.
    std::vector<InputChild> list = co_await getSave();
    const std::string text = changeKey(m_showMap.get());
    if (m_saveIndex < 0) {
        InputChild entry;
        entry.text = savedCardTitle(m_clock()).toStdString();
        entry.file = text;
        list.push_back(std::move(entry));
    } else if (std::size_t(m_saveIndex) < list.size()) {
        list[std::size_t(m_saveIndex)].file = text;
    } else {
        throw InputReadError("saved cards: the card being edited is no longer stored");
    }
    Json children = Json::array();
    for (const InputChild& entry : list) {
        children.push_back(entry.toJson());
    }
    Json doc = Json::object();
    doc["children"] = std::move(children);
    const bool written = co_await SpService::instance().setString(
        SP::userSaveMasterPlate, QString::fromStdString(dumpCompact(doc)));
    if (!written) {
        throw ResourceError("the saved cards could not be written");
    }
    emit update({updateSaveWidget});
}

QCoro::Task<std::vector<InputChild>> HomeController::getMasterPlate() {
    const Json doc = decodeResource(QStringLiteral("json/masterplate.json"));
    try {
        co_return inputChildrenOf(doc);
    } catch (const InputReadError& e) {
        throw ResourceError(std::string("json/masterplate.json: ") + e.what());
    }
}

QCoro::Task<std::shared_ptr<const Json>> HomeController::getMasterPlateFile(QString file) {
    Json card = decodeResource(QStringLiteral("json/") + file);
    if (card.is_null()) {
        co_return std::shared_ptr<const Json>{};
    }
    co_return std::make_shared<const Json>(std::move(card));
}

QString HomeController::savedCardTitle(const QDateTime& when) {
    const QDate date = when.date();
    return QStringLiteral("创建于 ") + QString::number(date.year()) +
           translate(QStringLiteral("年")) + QString::number(date.month()) +
           translate(QStringLiteral("月")) + QString::number(date.day()) +
           translate(QStringLiteral("日 ")) + when.time().toString(QStringLiteral("HH:mm"));
}

void HomeController::setCard(std::shared_ptr<const Json> map,
                             std::optional<DynamicWidgetContent> content) {
    m_showMap = std::move(map);
    m_dynamicWidgetContent = std::move(content);
}

void HomeController::rebuildShowMap() {
    m_showMap = m_dynamicWidgetContent
                    ? std::make_shared<const Json>(m_dynamicWidgetContent->toJson())
                    : nullptr;
}

void HomeController::rebuildFromContent() {
    rebuildShowMap();
    emit update({updateDynamicWidget, updateShowJsonMap});
}

QCoro::Task<void> HomeController::sendToGuild() {
    // Held for the whole wait: edits made meanwhile replace m_showMap, not this card.
    const std::shared_ptr<const Json> card = m_showMap;
    if (!card) {
        const QString text = QStringLiteral("没有可发送的卡片");
        Toast::instance().plain(text);
        throw NoCardError(text.toStdString());
    }
    const Json result = co_await UserApi::sendPreView(*card);
    printConsole(QStringLiteral("result:") + QString::fromStdString(dumpCompact(result)));
    Toast::instance().success(QStringLiteral("发送成功"));
}

QCoro::Task<void> HomeController::uploadImage(PickedFile file, int index) {
    Toast::instance().showLoading(QStringLiteral("上传中"));
    // The block is remembered, not its row: rows moved meanwhile do not redirect the picture.
    std::optional<DynamicWidgetContent::Key> key;
    if (m_dynamicWidgetContent && index >= 0 &&
        std::size_t(index) < m_dynamicWidgetContent->children.size()) {
        key = m_dynamicWidgetContent->keyAt(std::size_t(index));
    }
    try {
        if (!key) {
            throw ImageTargetError("no card block at row " + std::to_string(index));
        }
        const std::optional<QString> url =
            co_await uploadFileIfNotExist(file.readBytes(), file.name);
        if (url && !url->isEmpty()) {
            m_imageUrl = *url;
            printConsole(QStringLiteral("avatar:") + *url);
            writeImage(*key, url->toStdString());
        }
    } catch (const BlockGoneError& e) {
        printConsole(QStringLiteral(" error: ") + QString::fromUtf8(e.what()));
        Toast::instance().plain(QStringLiteral("要更换图片的组件已不在卡片中，卡片未改动"));
    } catch (const std::exception& e) {
        printConsole(QStringLiteral(" error: ") + QString::fromUtf8(e.what()));
    }
    Toast::instance().dismissLoading();
    emit update({updateDynamicWidget, updateShowJsonMap, updateImage});
}

void HomeController::writeImage(DynamicWidgetContent::Key key, const std::string& url) {
    const std::optional<std::size_t> index =
        m_dynamicWidgetContent ? m_dynamicWidgetContent->indexOf(key) : std::nullopt;
    if (!index) {
        throw BlockGoneError("the block the picture was chosen for has been removed");
    }
    Json node = parseCardText(m_dynamicWidgetContent->children[*index]);
    const auto param = node.find("param");
    if (param == node.end() || !param->is_object()) {
        throw ImageTargetError("children[" + std::to_string(*index) +
                               "]: no \"param\" object to hold the picture");
    }
    // Assigning keeps the key's place when it exists and appends it otherwise.
    (*param)["image"] = url;
    m_dynamicWidgetContent->replaceAt(*index, dumpCompact(node));
    rebuildShowMap();
}
