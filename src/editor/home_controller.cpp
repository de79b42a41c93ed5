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
#include "editor/document/card_key.h"
#include "editor/document/session_card.h"
#include "editor/document/session_file.h"
#include "editor/document/shipped_cards.h"
#include "net/upload.h"

namespace {

// The identifiers of an operation, with the data's when it changed the data: a card without
// data redraws exactly what it always did.
QStringList withData(QStringList identifiers, bool dataChanged) {
    if (dataChanged)
        identifiers << HomeController::updateData;
    return identifiers;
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
        SessionCard card = SessionCard::read(*session);
        setHome(card.homeFile);
        m_filled.choose(std::move(card.dataSet));
        restoreCard(std::move(card.map), card.saveIndex, card.saveId, std::move(card.clean),
                    card.paneText, card.data, std::move(card.cleanData), std::move(card.dataSets));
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
    // The files hold what the session says was saved: only a later change is news.
    if (m_home.path().isEmpty() || m_home.holds(*m_savedStates.current()))
        return;
    // Changed while the editor was not running (or gone, or unreadable): told as any change
    // on disk is, once the screen is there to ask.
    QTimer::singleShot(0, this, &HomeController::homeFileTouched);
}

SessionState HomeController::sessionState(const QString& paneText, int tab) const {
    return SessionCard::write(paneText, tab, showKey(), m_saveIndex, m_saveId, m_home.path(),
                              *m_savedStates.current(), m_data, m_filled.chosen());
}

QCoro::Task<void> HomeController::_getShowJson() {
    const Json card = ShippedCards::initialCard();
    auto content = DynamicWidgetContent::fromJson(card.is_null() ? Json::object() : card);
    setCard(card.is_null() ? nullptr : std::make_shared<const Json>(card), std::move(content));
    // The initial card is where the history starts, and what "unchanged" means for it.
    m_data = CardData();
    m_savedStates.use(m_home.path(), m_saveId, showKey(), std::string());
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
    m_data = CardData(dataText, std::move(dataSets));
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
    m_savedStates.use(m_home.path(), m_saveId, std::move(cleanText), std::move(cleanData));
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
    state->saved = m_savedStates.current();
    return state;
}

void HomeController::recordStep(std::shared_ptr<const std::string> paneText, bool paneTextIsCard) {
    if (m_history.record(takeState(m_history.current().get(), std::move(paneText), paneTextIsCard),
                         m_showMap))
        emit historyChanged();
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
        m_savedStates.put(state.saved);
    const bool dataChanged = m_data.text() != state.dataText;
    m_data.restore(state.dataText, state.dataSets);
    setHome(state.homeFile);
    // The entry may have moved or gone since this state was recorded.
    SavedCards::followStored(m_saveIndex, m_saveId);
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

bool HomeController::isModified() const {
    return m_savedStates.differs(showKey(), m_data.textOrEmpty());
}

void HomeController::noteModified() {
    if (m_savedStates.noteModified(showKey(), m_data.textOrEmpty()))
        emit modifiedChanged(m_savedStates.modified());
}

QCoro::Task<void> HomeController::_getdata() {
    m_itemList = ShippedCards::palette();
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
    std::string text = ShippedCards::component(child);
    if (m_dynamicWidgetContent) {
        m_dynamicWidgetContent->append(std::move(text));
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
    m_savedStates.use(QString(), m_saveId, showKey(), m_data.textOrEmpty());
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
    const std::string text = CardKey::of(filledMap().get());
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
    m_savedStates.use(m_home.path(), m_saveId, text, cleanData);
    m_history.amendCurrentHome(m_saveIndex, m_saveId, m_home.path(), m_savedStates.current());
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
    co_return ShippedCards::templates();
}

QCoro::Task<std::shared_ptr<const Json>> HomeController::getMasterPlateFile(QString file) {
    co_return ShippedCards::templateCard(file);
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
    const auto dataBefore = m_data.text();
    const std::optional<DynamicWidgetContent::Key> key =
        m_dynamicWidgetContent ? m_dynamicWidgetContent->keyOf(templateRow(index)) : std::nullopt;
    const int copy = FilledCard::copyOf(filled(), index);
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
    if (ImageTarget::write(m_dynamicWidgetContent ? &*m_dynamicWidgetContent : nullptr,
                           m_showMap.get(), m_data, m_filled.current(m_data), key, copy, url))
        rebuildShowMap();
}

void HomeController::loadFileBytes(const QString& path, const QByteArray& bytes,
                                   const std::optional<std::string>& dataText) {
    keepPaneText();
    m_home.loaded(bytes, dataText);
    // A file that holds no card: its text goes to the JSON pane as it is, with its error, and
    // the card stays empty until the text is one.
    HomeFile::Card card = HomeFile::cardOf(bytes);
    setCard(std::make_shared<const Json>(std::move(card.map)), std::move(card.content));
    const bool dataChanged = m_data.setText(dataText.value_or(std::string()));
    m_saveIndex = -1;
    m_saveId.clear();
    // Unchanged from its file before anyone hears of the new home.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    m_savedStates.use(absolute, QString(), showKey(), m_data.textOrEmpty());
    setHome(absolute);
    recordStep(std::move(card.text), false);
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
    m_savedStates.use(target, QString(), showKey(), m_data.textOrEmpty());
    setHome(target);
    m_history.amendCurrentHome(m_saveIndex, m_saveId, m_home.path(), m_savedStates.current());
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
        m_savedStates.current()->gone = true;
        noteModified();
    } else if (change.kind == HomeFile::Change::Changed) {
        if (isModified())
            emit homeChangedOnDisk();
        else
            loadFileBytes(m_home.path(), change.bytes, change.data);
    }
}
