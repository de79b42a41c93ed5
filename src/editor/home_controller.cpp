#include "editor/home_controller.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>

#include "base/logger.h"
#include "base/toast.h"
#include "card/card_error.h"
#include "card/json_text.h"
#include "editor/document/card_file.h"
#include "editor/document/resources.h"
#include "editor/document/session_file.h"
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

// The identifiers of an operation, with the data's when it changed the data: a card without
// data redraws exactly what it always did.
QStringList withData(QStringList identifiers, bool dataChanged) {
    if (dataChanged)
        identifiers << HomeController::updateData;
    return identifiers;
}

// The card of a file that holds none.
constexpr const char* kEmptyColumn = R"({"type":"column","children":[]})";

// The data sets a session kept beside data text that does not read; null when there are
// none (sessions of earlier versions) or they do not read either.
std::shared_ptr<const std::vector<DataSet>> keptDataSets(const Json& extra) {
    const auto found = extra.find("dataSets");
    if (found == extra.end() || !found->is_object())
        return nullptr;
    try {
        return std::make_shared<const std::vector<DataSet>>(readDataSets(*found));
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Deterministic text of a card for the change test; absent renders as "null".
std::string changeKey(const Json* map) {
    return map ? dumpCompact(*map) : std::string("null");
}

} // namespace

HomeController::HomeController(QObject* parent) : QObject(parent) {
    m_history.reset(takeState(nullptr));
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
        const std::string data = session->extra.value("data", std::string());
        setHome(QString::fromStdString(session->extra.value("homeFile", std::string())));
        m_filled.choose(session->extra.value("dataSet", std::string()));
        restoreCard(map.is_null() ? nullptr : std::make_shared<const Json>(std::move(map)),
                    session->saveIndex, QString::fromStdString(saveId), clean, session->paneText,
                    data, session->extra.value("cleanData", data), keptDataSets(session->extra));
    } catch (const std::exception& e) {
        // A map the editor cannot hold (written by hand?): start as if there were none.
        logSevere(logger(), QStringLiteral("session card: %1").arg(e.what()));
        Toast::instance().plain(QStringLiteral("上次的编辑状态无法读取，已载入初始卡片"));
        return false;
    }
    m_tabController->index = std::clamp(session->tab, 0, int(m_tabTitles.size()) - 1);
    knowHomeBytes();
    return true;
}

void HomeController::knowHomeBytes() {
    if (m_home.path().isEmpty())
        return;
    try {
        const QByteArray bytes = HomeFile::read(m_home.path());
        const std::optional<std::string> data = CardData::readBeside(m_home.path());
        // A file that holds no card was loaded as an empty column (loadFileBytes).
        std::string card = kEmptyColumn;
        try {
            const Json read =
                parseCardText(std::string_view(bytes.constData(), std::size_t(bytes.size())));
            if (read.is_object())
                card = dumpCompact(read);
        } catch (const JsonSyntaxError&) {
        }
        if (!m_savedState->differs(card, data.value_or(std::string()))) {
            // The files hold what the session says was saved: only a later change is news.
            m_home.loaded(bytes, data);
            return;
        }
    } catch (const std::exception&) {
        // Gone, unreadable or no card: told as a change below.
    }
    // Changed while the editor was not running: told as any change on disk is, once the
    // screen is there to ask.
    QTimer::singleShot(0, this, &HomeController::homeFileTouched);
}

SessionState HomeController::sessionState(const QString& paneText, int tab) const {
    SessionState state;
    state.paneText = paneText;
    state.mapText = showKey();
    state.saveIndex = m_saveIndex;
    state.tab = tab;
    state.extra["saveId"] = m_saveId.toStdString();
    // A home that holds nothing any more is kept as a card no text equals.
    state.extra["clean"] = m_savedState->gone ? std::string() : m_savedState->card;
    state.extra["homeFile"] = m_home.path().toStdString();
    if (m_data.text()) {
        state.extra["data"] = *m_data.text();
        state.extra["dataSet"] = m_filled.chosen();
        // Text that does not read is kept with the sets it last read as, so the preview,
        // the picker and the chosen set come back as they were.
        if (!m_data.error().empty()) {
            Json sets = Json::object();
            for (const DataSet& set : *m_data.sets())
                sets[set.name] = set.data;
            state.extra["dataSets"] = std::move(sets);
        }
    }
    state.extra["cleanData"] = m_savedState->data;
    return state;
}

QCoro::Task<void> HomeController::_getShowJson() {
    const Json card = decodeResource(QStringLiteral("json/vote_start.json"));
    auto content = DynamicWidgetContent::fromJson(card.is_null() ? Json::object() : card);
    setCard(card.is_null() ? nullptr : std::make_shared<const Json>(card), std::move(content));
    // The initial card is where the history starts, and what "unchanged" means for it.
    m_data = CardData();
    useSavedState(savedStateOf(m_home.path(), m_saveId), showKey(), std::string());
    m_history.reset(takeState(nullptr));
    noteModified();
    emit historyChanged();
    emit update({updateDynamicWidget});
    co_return;
}

void HomeController::restoreCard(std::shared_ptr<const Json> map, int saveIndex,
                                 const QString& saveId, std::string cleanText,
                                 const std::optional<QString>& paneText,
                                 const std::string& dataText, std::string cleanData,
                                 std::shared_ptr<const std::vector<DataSet>> dataSets) {
    auto content = map ? DynamicWidgetContent::fromJson(*map, map)
                       : DynamicWidgetContent::fromJson(Json::object());
    setCard(std::move(map), std::move(content));
    m_data = CardData(dataText);
    if (dataSets && !m_data.error().empty())
        m_data.restore(m_data.text(), std::move(dataSets));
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
    useSavedState(savedStateOf(m_home.path(), m_saveId), std::move(cleanText),
                  std::move(cleanData));
    m_history.reset(takeState(nullptr, std::move(text), isCard));
    noteModified();
    emit historyChanged();
    emit update(withData({updateDynamicWidget, updateShowJsonMap}, m_data.text() != nullptr));
}

void HomeController::setSaveIndex(int index) {
    m_saveIndex = index;
    if (index < 0)
        m_saveId.clear();
}

std::shared_ptr<CardSnapshot> HomeController::takeState(const CardSnapshot* previous,
                                                        std::shared_ptr<const std::string> paneText,
                                                        bool paneTextIsCard) const {
    auto state = CardSnapshot::take(
        m_showMap.get(), m_dynamicWidgetContent ? &*m_dynamicWidgetContent : nullptr, m_saveIndex,
        m_saveId, previous, m_home.path(), std::move(paneText), paneTextIsCard, m_data.text(),
        m_data.sets());
    state->saved = m_savedState;
    return state;
}

void HomeController::recordStep(std::shared_ptr<const std::string> paneText, bool paneTextIsCard) {
    auto state = takeState(m_history.current().get(), std::move(paneText), paneTextIsCard);
    if (!state->sameAs(*m_history.current())) {
        state->keepMap(m_showMap);
        m_history.push(std::move(state));
        emit historyChanged();
    } else if (m_history.current()->saved != m_savedState) {
        // The same card loaded again from elsewhere: undo and redo come back to it with
        // what it is now compared with.
        m_history.amendCurrentHome(m_saveIndex, m_saveId, m_home.path(), m_savedState);
    }
    noteModified();
}

std::shared_ptr<SavedState> HomeController::savedStateOf(const QString& file,
                                                         const QString& saveId) {
    const QString home = !file.isEmpty()     ? QStringLiteral("file:") + file
                         : !saveId.isEmpty() ? QStringLiteral("entry:") + saveId
                                             : QString();
    if (home.isEmpty())
        return std::make_shared<SavedState>();
    std::shared_ptr<SavedState>& state = m_homeStates[home];
    if (!state)
        state = std::make_shared<SavedState>();
    return state;
}

void HomeController::useSavedState(std::shared_ptr<SavedState> state, std::string card,
                                   std::string data) {
    state->set(std::move(card), std::move(data));
    m_savedState = std::move(state);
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
        return isShown(decoded);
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
    if (state.saved)
        m_savedState = state.saved;
    const bool dataChanged = m_data.text() != state.dataText;
    m_data.restore(state.dataText, state.dataSets);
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
    emit update(withData({updateDynamicWidget, updateShowJsonMap}, dataChanged));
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

const std::string& HomeController::showKey() const {
    // The map never changes in place, so its key holds as long as the map is the shown one.
    if (!m_showKeyValid || m_showKeyOf != m_showMap) {
        m_showKey = changeKey(m_showMap.get());
        m_showKeyOf = m_showMap;
        m_showKeyValid = true;
    }
    return m_showKey;
}

bool HomeController::isShown(const Json& decoded) const {
    if (decoded.is_null() || !m_showMap)
        return changeKey(decoded.is_null() ? nullptr : &decoded) == showKey();
    // Unequal values are different cards, told without writing out a whole card; equal
    // ones may still differ where JSON equality looks past the text (1 against 1.0).
    return decoded == *m_showMap && dumpCompact(decoded) == showKey();
}

bool HomeController::isModified() const {
    return m_savedState->differs(showKey(), m_data.textOrEmpty());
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

std::optional<QString> HomeController::updateShowMap(const QString& document,
                                                     std::shared_ptr<const Json> read) {
    std::string typed = document.toStdString();
    if (!read) {
        try {
            read = std::make_shared<const Json>(parseCardText(typed));
        } catch (const JsonSyntaxError& e) {
            return QStringLiteral("%1:%2: %3")
                .arg(e.line())
                .arg(e.column())
                .arg(QString::fromStdString(e.message()));
        }
    }
    const Json& decoded = *read;
    if (!decoded.is_object() && !decoded.is_null()) {
        return QStringLiteral("the card must be a JSON object");
    }
    if (isShown(decoded)) {
        // Only white space or layout changed: still the author's edit, and Ctrl+Z undoes it.
        if (typed != shownText())
            recordStep(std::make_shared<const std::string>(std::move(typed)));
        return std::nullopt;
    }
    std::optional<DynamicWidgetContent> content;
    try {
        content = decoded.is_null() ? DynamicWidgetContent::fromJson(Json::object())
                                    : DynamicWidgetContent::fromJson(decoded, read);
    } catch (const DocumentRefused& e) {
        return QString::fromStdString(e.what());
    }
    // A hand edit keeps the blocks it did not touch, so a pending upload still finds its own.
    if (m_dynamicWidgetContent) {
        content->adoptKeys(*m_dynamicWidgetContent);
    }
    setCard(decoded.is_null() ? nullptr : std::move(read), std::move(content));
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

void HomeController::changgeRoot(const Json& map, int saveIndex, const QString& saveId,
                                 const std::string& dataText) {
    keepPaneText();
    auto card = map.is_null() ? nullptr : std::make_shared<const Json>(map);
    auto content = card ? DynamicWidgetContent::fromJson(*card, card)
                        : DynamicWidgetContent::fromJson(Json::object());
    setCard(std::move(card), std::move(content));
    const bool dataChanged = m_data.setText(dataText);
    m_saveIndex = saveIndex;
    m_saveId = saveIndex < 0 ? QString() : saveId;
    // A card just loaded is unchanged from what it was loaded from, before anyone hears of
    // its new home and asks.
    useSavedState(savedStateOf(QString(), m_saveId), showKey(), m_data.textOrEmpty());
    setHome(QString());
    recordStep();
    emit update(withData({updateDynamicWidget, updateShowJsonMap}, dataChanged));
}

void HomeController::removeAll() {
    keepPaneText();
    if (m_dynamicWidgetContent) {
        m_dynamicWidgetContent->clear();
    }
    rebuildFromContent();
}

void HomeController::copyValue() {
    const std::string text = showKey();
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    Toast::instance().success(QStringLiteral("已复制！"));
}

void HomeController::copyFilled() {
    const std::string text = changeKey(filledMap().get());
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    Toast::instance().success(QStringLiteral("已复制！"));
}

const FilledCard::Result& HomeController::filled() const {
    return m_filled.of(m_showMap, m_data);
}

void HomeController::setDataText(const QString& text) {
    if (!m_data.setText(text.toStdString()))
        return;
    recordStep();
    emit update({updateDynamicWidget, updateData});
}

void HomeController::chooseDataSet(const QString& name) {
    if (name == dataSetName())
        return;
    m_filled.choose(name.toStdString());
    emit update({updateDynamicWidget, updateData});
}

QStringList HomeController::dataSetNames() const {
    QStringList names;
    for (const DataSet& set : *m_data.sets())
        names << QString::fromStdString(set.name);
    return names;
}

QString HomeController::dataSetName() const {
    const DataSet* set = m_filled.current(m_data);
    return set ? QString::fromStdString(set->name) : QString();
}

QCoro::Task<std::vector<InputChild>> HomeController::getSave() {
    return SavedCards::load();
}

QCoro::Task<void> HomeController::save() {
    // Typing that has not reached the card or its data yet goes with it.
    if (m_paneProbe)
        m_paneProbe();
    // A stored value that cannot be read is never overwritten: getSave throws first.
    std::vector<InputChild> list = co_await getSave();
    const std::string text = showKey();
    std::optional<std::string> data;
    if (m_data.text())
        data = *m_data.text();
    const std::string cleanData = data.value_or(std::string());
    const SavedCards::Place place =
        co_await m_saved.store(std::move(list), text, m_saveIndex, m_saveId, std::move(data));
    // The entry is the card's home from now on: the next save updates it in place.
    m_saveIndex = place.index;
    m_saveId = place.id;
    useSavedState(savedStateOf(m_home.path(), m_saveId), text, cleanData);
    m_history.amendCurrentHome(m_saveIndex, m_saveId, m_home.path(), m_savedState);
    noteModified();
    if (place.added)
        emit homeChanged();
    emit update({updateSaveWidget});
    emit saved();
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

std::optional<std::string> HomeController::getMasterPlateData(const QString& file) {
    const QString relative = QStringLiteral("json/") + CardData::pathBeside(file);
    if (!QFileInfo::exists(assetPath(relative)))
        return std::nullopt;
    const QByteArray bytes = readAsset(relative);
    return std::string(bytes.constData(), std::size_t(bytes.size()));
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
    // The card as it is now, filled as the preview shows it: edits made meanwhile replace
    // the card, not this one.
    return CardSender::send(filledMap());
}

QCoro::Task<void> HomeController::uploadImage(PickedFile file, int index) {
    Toast::instance().showLoading(QStringLiteral("上传中"));
    // The block is remembered, not its row: rows moved meanwhile do not redirect the picture.
    std::optional<DynamicWidgetContent::Key> key;
    const auto dataBefore = m_data.text();
    const int block = templateRow(index);
    const int copy = FilledCard::copyOf(filled(), index);
    if (m_dynamicWidgetContent && block >= 0 &&
        std::size_t(block) < m_dynamicWidgetContent->children.size()) {
        key = m_dynamicWidgetContent->keyAt(std::size_t(block));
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
            writeImage(*key, copy, url->toStdString());
            recordStep();
        }
    } catch (const BlockGoneError& e) {
        printConsole(QStringLiteral(" error: ") + QString::fromUtf8(e.what()));
        Toast::instance().plain(QStringLiteral("要更换图片的组件已不在卡片中，卡片未改动"));
    } catch (const DataTargetError& e) {
        printConsole(QStringLiteral(" error: ") + QString::fromUtf8(e.what()));
        Toast::instance().plain(QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        printConsole(QStringLiteral(" error: ") + QString::fromUtf8(e.what()));
    }
    Toast::instance().dismissLoading();
    // Typing done while the picture went up is kept, not replaced by the redraw.
    keepPaneText();
    emit update(withData({updateDynamicWidget, updateShowJsonMap, updateImage},
                         m_data.text() != dataBefore));
}

void HomeController::writeImage(DynamicWidgetContent::Key key, int copy, const std::string& url) {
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
    // A picture whose address comes from the data: the new address goes into the data.
    const auto image = param->find("image");
    if (image != param->end() && image->is_string()) {
        const std::string& text = image->get_ref<const std::string&>();
        const auto spans = cardfill::placeholdersIn(text);
        if (spans.size() == 1 && spans[0].closed && spans[0].begin == 0 &&
            spans[0].end == text.size()) {
            writeImageData(*index, copy, text.substr(2, text.size() - 3), url);
            return;
        }
    }
    // Assigning keeps the key's place when it exists and appends it otherwise.
    (*param)["image"] = url;
    m_dynamicWidgetContent->replaceAt(*index, dumpCompact(node));
    rebuildShowMap();
}

void HomeController::writeImageData(std::size_t index, int copy, const std::string& expression,
                                    const std::string& url) {
    const DataSet* set = m_filled.current(m_data);
    const std::string written = "${" + expression + "}";
    if (!set)
        throw DataTargetError(
            QStringLiteral("图片地址来自数据 %1，但卡片还没有数据集：请先在“数据”中添加")
                .arg(QString::fromStdString(written))
                .toStdString());
    const std::string path = "children[" + std::to_string(index) + "].param.image";
    const auto places = cardfill::placesAt(*m_showMap, set->data, path, std::size_t(copy) + 1);
    if (places.size() <= std::size_t(copy))
        throw DataTargetError("the block the picture was chosen for is not in the filled card");
    const cardfill::Evaluation at = cardfill::evaluate(expression, places[std::size_t(copy)]);
    if (!at.pointer)
        throw DataTargetError(QStringLiteral("图片地址 %1 不是数据中的一个位置，无法写入新地址")
                                  .arg(QString::fromStdString(written))
                                  .toStdString());
    try {
        m_data.write(set->name, *at.pointer, Json(url));
    } catch (const std::runtime_error& e) {
        throw DataTargetError(e.what());
    }
}

void HomeController::loadFileBytes(const QString& path, const QByteArray& bytes,
                                   const std::optional<std::string>& dataText) {
    keepPaneText();
    m_home.loaded(bytes, dataText);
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
        map = Json::parse(kEmptyColumn);
        content = DynamicWidgetContent::fromJson(map);
        paneText =
            std::make_shared<const std::string>(bytes.constData(), std::size_t(bytes.size()));
    }
    setCard(std::make_shared<const Json>(std::move(map)), std::move(content));
    const bool dataChanged = m_data.setText(dataText.value_or(std::string()));
    m_saveIndex = -1;
    m_saveId.clear();
    // Unchanged from its file before anyone hears of the new home.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    useSavedState(savedStateOf(absolute, QString()), showKey(), m_data.textOrEmpty());
    setHome(absolute);
    recordStep(paneText, false);
    emit update(withData({updateDynamicWidget, updateShowJsonMap}, dataChanged));
}

void HomeController::setHome(const QString& file) {
    if (m_home.setPath(file))
        emit homeChanged();
}

void HomeController::openFile(const QString& path) {
    const QByteArray bytes = HomeFile::read(path);
    loadFileBytes(path, bytes, CardData::readBeside(path));
    m_home.addToRecent();
}

void HomeController::saveToFile(const QString& path) {
    if (m_paneProbe)
        m_paneProbe();
    const QString target = QFileInfo(path).absoluteFilePath();
    // The data first: when it cannot be written, the card file is not touched either.
    m_data.writeBeside(target);
    m_home.write(target, m_showMap ? *m_showMap : Json::object());
    m_saveIndex = -1;
    m_saveId.clear();
    useSavedState(savedStateOf(target, QString()), showKey(), m_data.textOrEmpty());
    setHome(target);
    m_history.amendCurrentHome(m_saveIndex, m_saveId, m_home.path(), m_savedState);
    noteModified();
    m_home.addToRecent();
    emit saved();
}

void HomeController::reloadHome() {
    if (m_home.path().isEmpty())
        return;
    QByteArray bytes;
    std::optional<std::string> data;
    try {
        bytes = HomeFile::read(m_home.path());
        data = CardData::readBeside(m_home.path());
    } catch (const CardFileError& e) {
        Toast::instance().plain(QString::fromUtf8(e.what()));
        return;
    }
    loadFileBytes(m_home.path(), bytes, data);
}

void HomeController::homeFileTouched() {
    const HomeFile::Change change = m_home.examine();
    if (change.kind == HomeFile::Change::Gone) {
        // Deleted (or moved away): the card is simply not saved any more.
        m_savedState->gone = true;
        noteModified();
    } else if (change.kind == HomeFile::Change::Changed) {
        if (isModified())
            emit homeChangedOnDisk();
        else
            loadFileBytes(m_home.path(), change.bytes, change.data);
    }
}
