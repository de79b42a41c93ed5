#include "editor/home_controller.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>

#include <algorithm>

#include "base/logger.h"
#include "base/toast.h"
#include "card/card_error.h"
#include "card/json_text.h"
#include "editor/document/card_file.h"
#include "editor/document/session_file.h"
#include "editor/resources.h"
#include "net/upload.h"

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

HomeController::HomeController(QObject* parent) : QObject(parent) {
    m_history.reset(CardSnapshot::take(nullptr, nullptr, m_saveIndex, m_saveId, nullptr));
    connect(&m_home, &HomeFile::touched, this, &HomeController::homeFileTouched);
}

void HomeController::onInit() {
    m_tabController = TabController{int(m_tabTitles.size()), 0};
    const bool restored = restoreSession();
    // One sequence, so the initial card is in place before the palette load completes;
    // the JSON pane first shows the card when the palette fires "updateShowJsonMap".
    [](HomeController* self, bool restored) -> QCoro::Task<void> {
        try {
            if (!restored)
                co_await self->_getShowJson();
        } catch (const std::exception& e) {
            logSevere(logger(), QStringLiteral("initial card: %1").arg(e.what()));
        }
        try {
            co_await self->_getdata();
        } catch (const std::exception& e) {
            logSevere(logger(), QStringLiteral("component palette: %1").arg(e.what()));
        }
    }(this, restored);
}

bool HomeController::restoreSession() {
    if (!m_sessionPath)
        return false;
    std::optional<SessionState> session;
    try {
        session = SessionFile(*m_sessionPath).load();
    } catch (const SessionError& e) {
        logSevere(logger(), QStringLiteral("session: %1").arg(e.what()));
        Toast::instance().plain(
            e.movedTo().isEmpty()
                ? QStringLiteral("上次的编辑状态无法读取，已载入初始卡片")
                : QStringLiteral("上次的编辑状态无法读取，已载入初始卡片（原文件已保存为 %1）")
                      .arg(QFileInfo(e.movedTo()).fileName()));
        return false;
    }
    if (!session)
        return false;
    try {
        Json map = parseCardText(session->mapText);
        const std::string saveId = session->extra.value("saveId", std::string());
        const std::string clean = session->extra.value("clean", session->mapText);
        setHome(QString::fromStdString(session->extra.value("homeFile", std::string())));
        restoreCard(map.is_null() ? nullptr : std::make_shared<const Json>(std::move(map)),
                    session->saveIndex, QString::fromStdString(saveId), clean, session->paneText);
    } catch (const std::exception& e) {
        // A map the editor cannot hold (written by hand?): start as if there were none.
        logSevere(logger(), QStringLiteral("session card: %1").arg(e.what()));
        Toast::instance().plain(QStringLiteral("上次的编辑状态无法读取，已载入初始卡片"));
        return false;
    }
    m_tabController->index = std::clamp(session->tab, 0, int(m_tabTitles.size()) - 1);
    return true;
}

SessionState HomeController::sessionState(const QString& paneText, int tab) const {
    SessionState state;
    state.paneText = paneText;
    state.mapText = changeKey(m_showMap.get());
    state.saveIndex = m_saveIndex;
    state.tab = tab;
    state.extra["saveId"] = m_saveId.toStdString();
    state.extra["clean"] = m_cleanText;
    state.extra["homeFile"] = m_home.path().toStdString();
    return state;
}

QCoro::Task<void> HomeController::_getShowJson() {
    const Json card = decodeResource(QStringLiteral("json/vote_start.json"));
    auto content = DynamicWidgetContent::fromJson(card.is_null() ? Json::object() : card);
    setCard(card.is_null() ? nullptr : std::make_shared<const Json>(card), std::move(content));
    // The initial card is where the history starts, and what "unchanged" means for it.
    m_history.reset(CardSnapshot::take(m_showMap.get(), &*m_dynamicWidgetContent, m_saveIndex,
                                       m_saveId, nullptr, m_home.path()));
    m_cleanText = changeKey(m_showMap.get());
    noteModified();
    emit historyChanged();
    emit update({updateDynamicWidget});
    co_return;
}

void HomeController::restoreCard(std::shared_ptr<const Json> map, int saveIndex,
                                 const QString& saveId, std::string cleanText,
                                 const std::optional<QString>& paneText) {
    auto content = DynamicWidgetContent::fromJson(map ? *map : Json::object());
    setCard(std::move(map), std::move(content));
    m_saveIndex = saveIndex;
    m_saveId = saveId;
    // The pane's text belongs to the state, also text that never reached the card.
    std::shared_ptr<const std::string> text;
    bool isCard = true;
    if (paneText) {
        std::string typed = paneText->toStdString();
        if (typed != formatCardText(m_showMap ? *m_showMap : Json())) {
            isCard = textIsCard(typed);
            text = std::make_shared<const std::string>(std::move(typed));
        }
    }
    m_history.reset(CardSnapshot::take(m_showMap.get(), &*m_dynamicWidgetContent, m_saveIndex,
                                       m_saveId, nullptr, m_home.path(), std::move(text), isCard));
    m_cleanText = std::move(cleanText);
    noteModified();
    emit historyChanged();
    emit update({updateDynamicWidget, updateShowJsonMap});
}

void HomeController::setSaveIndex(int index) {
    m_saveIndex = index;
    if (index < 0)
        m_saveId.clear();
}

void HomeController::recordStep(std::shared_ptr<const std::string> paneText, bool paneTextIsCard) {
    auto state = CardSnapshot::take(
        m_showMap.get(), m_dynamicWidgetContent ? &*m_dynamicWidgetContent : nullptr, m_saveIndex,
        m_saveId, m_history.current().get(), m_home.path(), std::move(paneText), paneTextIsCard);
    if (!state->sameAs(*m_history.current())) {
        state->keepMap(m_showMap);
        m_history.push(std::move(state));
        emit historyChanged();
    }
    noteModified();
}

std::optional<HomeController::PaneText> HomeController::paneText() const {
    const auto& state = m_history.current();
    if (!state->paneText)
        return std::nullopt;
    return PaneText{QString::fromStdString(*state->paneText), state->paneTextIsCard};
}

std::string HomeController::shownText() const {
    const auto& state = m_history.current();
    return state->paneText ? *state->paneText : formatCardText(m_showMap ? *m_showMap : Json());
}

bool HomeController::textIsCard(const std::string& text) const {
    try {
        const Json decoded = parseCardText(text);
        return changeKey(decoded.is_null() ? nullptr : &decoded) == changeKey(m_showMap.get());
    } catch (const JsonSyntaxError&) {
        return false;
    }
}

void HomeController::keepPaneText() {
    const std::optional<QString> text = m_paneProbe ? m_paneProbe() : std::nullopt;
    if (!text)
        return;
    std::string typed = text->toStdString();
    if (typed == shownText())
        return;
    const bool isCard = textIsCard(typed);
    recordStep(std::make_shared<const std::string>(std::move(typed)), isCard);
}

void HomeController::restore(const CardSnapshot& state) {
    m_showMap = state.map();
    m_dynamicWidgetContent = state.content();
    m_saveIndex = state.saveIndex;
    m_saveId = state.saveId;
    setHome(state.homeFile);
    // The entry may have moved or gone since this state was recorded.
    if (!m_saveId.isEmpty()) {
        try {
            relocateSaveIndex(readSaved());
        } catch (const std::exception&) {
            // An unreadable list: keep the recorded place; "保存" refuses to overwrite it.
        }
    }
    noteModified();
    emit historyChanged();
    emit update({updateDynamicWidget, updateShowJsonMap});
}

void HomeController::undo() {
    keepPaneText();
    if (const auto state = m_history.undo())
        restore(*state);
}

void HomeController::redo() {
    if (const auto state = m_history.redo())
        restore(*state);
}

bool HomeController::isModified() const {
    return changeKey(m_showMap.get()) != m_cleanText;
}

void HomeController::noteModified() {
    const bool modified = isModified();
    if (modified != m_modified) {
        m_modified = modified;
        emit modifiedChanged(modified);
    }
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
    std::string typed = document.toStdString();
    Json decoded;
    try {
        decoded = parseCardText(typed);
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
        // Only white space or layout changed: still the author's edit, and Ctrl+Z undoes it.
        if (typed != shownText())
            recordStep(std::make_shared<const std::string>(std::move(typed)));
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
    // The step keeps the text as typed, so undo and redo give the author's own text back.
    recordStep(std::make_shared<const std::string>(std::move(typed)));
    // The JSON pane is not redrawn by its own edits: the text under the cursor stays.
    emit update({updateDynamicWidget});
    return std::nullopt;
}

QCoro::Task<void> HomeController::addChildItem(InputChild child) {
    keepPaneText();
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
    keepPaneText();
    if (m_dynamicWidgetContent && index >= 0) {
        m_dynamicWidgetContent->removeAt(std::size_t(index));
    }
    rebuildFromContent();
}

void HomeController::replease(int oldIndex, int newIndex) {
    keepPaneText();
    if (m_dynamicWidgetContent && oldIndex >= 0) {
        m_dynamicWidgetContent->move(std::size_t(oldIndex), std::size_t(std::max(newIndex, 0)));
    }
    rebuildFromContent();
}

void HomeController::changgeRoot(const Json& map) {
    changgeRoot(map, m_saveIndex, m_saveId);
}

void HomeController::changgeRoot(const Json& map, int saveIndex, const QString& saveId) {
    keepPaneText();
    auto content = DynamicWidgetContent::fromJson(map.is_null() ? Json::object() : map);
    setCard(map.is_null() ? nullptr : std::make_shared<const Json>(map), std::move(content));
    m_saveIndex = saveIndex;
    m_saveId = saveIndex < 0 ? QString() : saveId;
    setHome(QString());
    // A card just loaded is unchanged from what it was loaded from.
    m_cleanText = changeKey(m_showMap.get());
    recordStep();
    emit update({updateDynamicWidget, updateShowJsonMap});
}

void HomeController::removeAll() {
    keepPaneText();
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
    return SavedCards::load();
}

QCoro::Task<void> HomeController::save() {
    // A stored value that cannot be read is never overwritten: getSave throws first.
    std::vector<InputChild> list = co_await getSave();
    const std::string text = changeKey(m_showMap.get());
    const SavedCards::Place place =
        co_await m_saved.store(std::move(list), text, m_saveIndex, m_saveId);
    // The entry is the card's home from now on: the next save updates it in place.
    m_saveIndex = place.index;
    m_saveId = place.id;
    m_history.amendCurrentHome(m_saveIndex, m_saveId, m_home.path());
    m_cleanText = text;
    noteModified();
    if (place.added)
        emit homeChanged();
    emit update({updateSaveWidget});
}

QCoro::Task<void> HomeController::renameSaved(QString id, QString title) {
    co_await SavedCards::rename(std::move(id), std::move(title));
    emit update({updateSaveWidget});
}

QCoro::Task<void> HomeController::duplicateSaved(QString id) {
    relocateSaveIndex(co_await SavedCards::duplicate(std::move(id)));
    emit update({updateSaveWidget});
}

QCoro::Task<void> HomeController::deleteSaved(QString id) {
    relocateSaveIndex(co_await SavedCards::remove(std::move(id)));
    noteModified();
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
    recordStep();
    emit update({updateDynamicWidget, updateShowJsonMap});
}

QCoro::Task<void> HomeController::sendToGuild() {
    // The card as it is now: edits made meanwhile replace m_showMap, not this card.
    return CardSender::send(m_showMap);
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
            keepPaneText();
            m_imageUrl = *url;
            printConsole(QStringLiteral("avatar:") + *url);
            writeImage(*key, url->toStdString());
            recordStep();
        }
    } catch (const BlockGoneError& e) {
        printConsole(QStringLiteral(" error: ") + QString::fromUtf8(e.what()));
        Toast::instance().plain(QStringLiteral("要更换图片的组件已不在卡片中，卡片未改动"));
    } catch (const std::exception& e) {
        printConsole(QStringLiteral(" error: ") + QString::fromUtf8(e.what()));
    }
    Toast::instance().dismissLoading();
    // Typing done while the picture went up is kept, not replaced by the redraw.
    keepPaneText();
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

void HomeController::loadFileBytes(const QString& path, const QByteArray& bytes) {
    keepPaneText();
    m_home.loaded(bytes);
    std::shared_ptr<const std::string> paneText;
    Json map;
    std::optional<DynamicWidgetContent> content;
    try {
        map = parseCardText(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        if (!map.is_object())
            throw DocumentRefused("not a card");
        content = DynamicWidgetContent::fromJson(map);
    } catch (const std::exception&) {
        // Nothing is lost: the text goes to the JSON pane as it is, with its error, and the
        // card stays empty until the text is one.
        map = Json::parse(R"({"type":"column","children":[]})");
        content = DynamicWidgetContent::fromJson(map);
        paneText =
            std::make_shared<const std::string>(bytes.constData(), std::size_t(bytes.size()));
    }
    setCard(std::make_shared<const Json>(std::move(map)), std::move(content));
    m_saveIndex = -1;
    m_saveId.clear();
    // Unchanged from its file before anyone hears of the new home.
    m_cleanText = changeKey(m_showMap.get());
    setHome(QFileInfo(path).absoluteFilePath());
    recordStep(paneText, false);
    emit update({updateDynamicWidget, updateShowJsonMap});
}

void HomeController::setHome(const QString& file) {
    if (m_home.setPath(file))
        emit homeChanged();
}

void HomeController::openFile(const QString& path) {
    loadFileBytes(path, HomeFile::read(path));
    m_home.addToRecent();
}

void HomeController::saveToFile(const QString& path) {
    const QString target = QFileInfo(path).absoluteFilePath();
    m_home.write(target, m_showMap ? *m_showMap : Json::object());
    m_saveIndex = -1;
    m_saveId.clear();
    m_cleanText = changeKey(m_showMap.get());
    setHome(target);
    m_history.amendCurrentHome(m_saveIndex, m_saveId, m_home.path());
    noteModified();
    m_home.addToRecent();
}

void HomeController::reloadHome() {
    if (m_home.path().isEmpty())
        return;
    QByteArray bytes;
    try {
        bytes = HomeFile::read(m_home.path());
    } catch (const CardFileError& e) {
        Toast::instance().plain(QString::fromUtf8(e.what()));
        return;
    }
    loadFileBytes(m_home.path(), bytes);
}

void HomeController::homeFileTouched() {
    const HomeFile::Change change = m_home.examine();
    if (change.kind == HomeFile::Change::Gone) {
        // Deleted (or moved away): the card is simply not saved any more.
        m_cleanText.clear();
        noteModified();
    } else if (change.kind == HomeFile::Change::Changed) {
        if (isModified())
            emit homeChangedOnDisk();
        else
            loadFileBytes(m_home.path(), change.bytes);
    }
}
