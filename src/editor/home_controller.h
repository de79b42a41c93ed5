#pragma once
// The editor's state and operations: the façade the screen calls. Every operation changes
// the state first and then fires update identifiers; each pane redraws only on its own
// identifier. The card, its history and its home are kept here; what the operations
// compute is done by the document classes it owns: the history (CardHistory), the saved
// states (SavedStates), the change key (CardKey), the saved cards (SavedCards), the home
// file (HomeFile), the session (SessionCard), the shipped cards (ShippedCards), the data
// sets (CardData, FilledCard), the picture's target (ImageTarget) and sending (CardSender).

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "card/json.h"
#include "editor/data/filled_card.h"
#include "editor/document/card_data.h"
#include "editor/document/card_history.h"
#include "editor/document/card_key.h"
#include "editor/document/card_sender.h"
#include "editor/document/dynamic_widget_content.h"
#include "editor/document/home_file.h"
#include "editor/document/image_target.h"
#include "editor/document/input_bean.h"
#include "editor/document/saved_cards.h"
#include "editor/document/saved_state.h"
#include "editor/document/session_file.h"
#include "editor/document/shipped_cards.h"
#include "editor/screen/x_picker.h"

// Selection of the left pane's tabs.
struct TabController {
    int length = 0;
    int index = 0;
};

class HomeController : public QObject {
    Q_OBJECT
public:
    // The redraw channels.
    static inline const QString updateDynamicWidget = QStringLiteral("updateDynamicWidget");
    static inline const QString updateShowJsonMap = QStringLiteral("updateShowJsonMap");
    static inline const QString updateItemList = QStringLiteral("updateItemList");
    static inline const QString updateImage = QStringLiteral("updateImage");
    static inline const QString updateSaveWidget = QStringLiteral("updateSaveWidget");
    // The card's data sets: the "数据" tab's text and the data set picker.
    static inline const QString updateData = QStringLiteral("updateData");

    explicit HomeController(QObject* parent = nullptr);

    // Creates the tab selection and loads the initial card, then the palette, without
    // waiting. The initial card is always in place before the palette load completes.
    // With a session file, the session it holds takes the initial card's place.
    void onInit();

    // Keeps the session (pane text, card, saved entry, tab) in this file; before onInit.
    void useSession(QString path) { m_sessionPath = std::move(path); }
    const std::optional<QString>& sessionPath() const { return m_sessionPath; }
    // What the session file keeps, with the pane's text and the selected tab from the screen.
    SessionState sessionState(const QString& paneText, int tab) const;

    QCoro::Task<void> _getShowJson();
    QCoro::Task<void> _getdata();

    // An edited document from the JSON pane, with the card already read from it when the
    // caller has it. Returns the reason when the document is refused (then nothing
    // changed); an unchanged document is a silent no-op.
    std::optional<QString> updateShowMap(const QString& document,
                                         std::shared_ptr<const Json> read = nullptr);

    // Appends the palette component's file as the last child. Fails before changing
    // anything when the file is missing or holds no JSON object.
    QCoro::Task<void> addChildItem(InputChild child);
    void removeIndex(int index);
    // Moves the child at oldIndex to newIndex (taken in the list after the removal).
    void replease(int oldIndex, int newIndex);
    // Replaces the whole card; throws DocumentRefused before changing anything for a
    // document the editor cannot hold.
    void changgeRoot(const Json& map);
    // Replaces the whole card with a template (saveIndex -1, no entry) or a saved card (its
    // position and stable identity), with its data sets' text (empty: none), as one step of
    // the history.
    void changgeRoot(const Json& map, int saveIndex, const QString& saveId,
                     const std::string& dataText = {});
    void removeAll();
    // Puts the card's compact JSON text ("null" without a card) on the clipboard: the card
    // as written, placeholders and all.
    void copyValue();
    // The same for the card filled with the current data set.
    void copyFilled();

    // The card's data sets, kept with it (history, session, saved entry, file beside it).
    const CardData& data() const { return m_data; }
    // The "数据" tab's text, as one step of the history (also text that does not read as
    // data sets yet: nothing the author writes is lost). Fires "updateDynamicWidget" and
    // "updateData"; an unchanged text is a silent no-op.
    void setDataText(const QString& text);
    // The data set the preview fills in (the picker's choice); the first when the name is
    // not among the sets.
    void chooseDataSet(const QString& name);
    QStringList dataSetNames() const { return m_data.names(); }
    QString dataSetName() const { return m_filled.currentName(m_data); }
    // The data set filled in; null without data sets.
    const DataSet* dataSet() const { return m_filled.current(m_data); }
    // The card as the preview, the events, sending and the picture export use it: filled
    // with the current data set; the card itself (the same object) when it has nothing to
    // fill.
    std::shared_ptr<const Json> filledMap() const { return filled().map; }
    // That fill, with its diagnostics (missing values, errors) and the template block of
    // each filled block.
    const FilledCard::Result& filled() const;
    // The template block a block of the preview was made from (the same index for a card
    // without repetitions); -1 for none. And back: the first preview block made from one.
    int templateRow(int previewRow) const { return FilledCard::templateRow(filled(), previewRow); }
    int previewRow(int templateIndex) const {
        return FilledCard::firstRow(filled(), templateIndex);
    }

    // Stores the current card among the saved cards. When the stored value cannot be
    // read, fails and leaves it exactly as it was.
    QCoro::Task<void> save();
    // The saved cards; entries written by earlier versions are given their identity here
    // (and the list is written back once).
    QCoro::Task<std::vector<InputChild>> getSave();
    QCoro::Task<std::vector<InputChild>> getMasterPlate();
    // The card of a template file, or null when the file holds null.
    QCoro::Task<std::shared_ptr<const Json>> getMasterPlateFile(QString file);
    // The text of a template's data sets (the file beside it, NAME.data.json), if it has them.
    static std::optional<std::string> getMasterPlateData(const QString& file) {
        return ShippedCards::templateData(file);
    }

    // Posts the current card to the configured channel, prints "result:" with the
    // service's answer and shows "发送成功". Without a card nothing is sent: a toast says
    // so and NoCardError is thrown. Request failures propagate after the request pipeline
    // has shown its own toast, so the caller only decides whether to stay open.
    QCoro::Task<void> sendToGuild();

    // Uploads the file to the object storage and writes its address into the "image" of
    // the "param" object of the block at preview row index (its template block), wherever
    // that block stands by the time the upload ends. When that "image" is one placeholder,
    // the address goes into the current data set where the placeholder points for that
    // copy of the block (a toast tells when the data cannot take it there). Shows the loading
    // overlay meanwhile; failures are written to the console and leave the card as it was (a
    // removed block is also told in a toast). Always ends by firing the preview, JSON pane and
    // picture dialog identifiers.
    QCoro::Task<void> uploadImage(PickedFile file, int index);

    // The current card; a new object after every change, null when there is no card.
    std::shared_ptr<const Json> showMap() const { return m_showMap; }
    const std::optional<std::vector<InputItem>>& itemList() const { return m_itemList; }
    const std::optional<QString>& imageUrl() const { return m_imageUrl; }
    void clearImageUrl() { m_imageUrl.reset(); }
    const std::optional<DynamicWidgetContent>& dynamicWidgetContent() const {
        return m_dynamicWidgetContent;
    }
    const QStringList& tabTitles() const { return m_tabTitles; }
    std::optional<TabController>& tabController() { return m_tabController; }
    int saveIndex() const { return m_saveIndex; }
    void setSaveIndex(int index);
    // The stable identity of the saved entry being edited; empty for a new card.
    const QString& saveId() const { return m_saveId; }

    // The history of the card. Undo and redo put back the card map, the child texts, the
    // row keys and saveIndex exactly as they were, and redraw both panes.
    bool canUndo() const { return m_history.canUndo(); }
    // What the JSON pane shows in the current state when that is not the card's formatted
    // text: text typed by hand, or text that never reached the card (isCard false), which
    // the pane checks again to show its error.
    struct PaneText {
        QString text;
        bool isCard = true;
    };
    std::optional<PaneText> paneText() const;
    // Asks the screen for pane text that has not reached the card (after reporting what is
    // pending); an operation that replaces the pane's text first keeps such text as a step
    // of its own, so Ctrl+Z brings it back exactly.
    void setPaneProbe(std::function<std::optional<QString>()> probe) {
        m_paneProbe = std::move(probe);
    }
    bool canRedo() const { return m_history.canRedo(); }
    void undo();
    void redo();
    const CardHistory& history() const { return m_history; }

    // The card file the card belongs to (absolute path); empty when it is a new card or
    // a saved entry of "我的卡片".
    const QString& homeFile() const { return m_home.path(); }
    // Opens a card file as one step of the history (Ctrl+Z brings back the card that was
    // there, and the pane's text with it); the file becomes the card's home. A file that
    // holds no card the editor can show still opens: the card is an empty column and the
    // step's pane text is the file's text, shown with its error. Throws CardFileError when
    // the file cannot be read.
    void openFile(const QString& path);
    // Writes the card to path in the canonical layout, atomically, and makes the file its
    // home. Throws CardFileError (the old file stays as it was).
    void saveToFile(const QString& path);
    // The home file changed on disk and the author chose to load it (one step).
    void reloadHome();
    // Another program's change of the home file, or nothing: the card's own writes are told
    // apart by their bytes.
    void homeFileTouched();

    // The card or its data sets differ from the saved state of the current state's home:
    // its file or saved entry as last read or written, or for a new card, the card as it
    // was loaded. Compared anew after every operation, undo and redo, never tracked.
    bool isModified() const;
    // What the card is compared with for isModified.
    const SavedState& savedState() const { return *m_savedStates.current(); }
    // Starts from a card kept by an earlier run (the session), with a fresh history; the
    // pane's text as it was left, also text that did not parse yet, and the data sets it
    // last read as when the data text does not read.
    void restoreCard(std::shared_ptr<const Json> map, int saveIndex, const QString& saveId,
                     std::string cleanText, const std::optional<QString>& paneText = std::nullopt,
                     const std::string& dataText = {}, std::string cleanData = {},
                     std::shared_ptr<const std::vector<DataSet>> dataSets = nullptr);

    // The stored list as it stands (entries may lack an identity). Throws InputReadError.
    static std::vector<InputChild> readSaved() { return SavedCards::read(); }
    // Position of the entry with this identity, or -1.
    static int indexOfSaved(const std::vector<InputChild>& list, const QString& id) {
        return SavedCards::indexOf(list, id);
    }

    // Saved-card management. Each rewrites the stored list and fires "updateSaveWidget";
    // the card being edited keeps pointing at its own entry whatever happens to others.
    QCoro::Task<void> renameSaved(QString id, QString title);
    QCoro::Task<void> duplicateSaved(QString id);
    QCoro::Task<void> deleteSaved(QString id);

    // "创建于 " and the date and time, with the looked-up words of the current locale.
    static QString savedCardTitle(const QDateTime& when) { return SavedCards::title(when); }
    // The clock that dates saved cards; tests fix it.
    void setClock(std::function<QDateTime()> clock) { m_saved.setClock(std::move(clock)); }

signals:
    // One notification per operation, naming every identifier it fires.
    void update(const QStringList& identifiers);
    // Undo or redo became possible or impossible, or the card's modified state changed.
    void historyChanged();
    void modifiedChanged(bool modified);
    // The card's home (file or saved entry) changed.
    void homeChanged();
    // The card was stored (a saved entry or a file): its saved state changed, and the
    // session must hold it before anything else can happen.
    void saved();
    // The home file changed on disk while the card has unsaved changes: the screen asks
    // whether to reload it or keep the author's version.
    void homeChangedOnDisk();

private:
    void setCard(std::shared_ptr<const Json> map, std::optional<DynamicWidgetContent> content);
    // Rebuilds showMap from the child texts after a structural edit and fires both.
    void rebuildFromContent();
    void rebuildShowMap();
    void writeImage(DynamicWidgetContent::Key key, int copy, const std::string& url);
    // The shown card's change key: its compact text, "null" for none.
    const std::string& showKey() const { return m_showKey.of(m_showMap); }
    // The decoded text is the shown card (member order and integer against decimal count).
    bool isShown(const Json& decoded) const { return m_showKey.shows(decoded, m_showMap); }
    // The current state, compared with the current saved state.
    std::shared_ptr<CardSnapshot> takeState(const CardSnapshot* previous,
                                            std::shared_ptr<const std::string> paneText = nullptr,
                                            bool paneTextIsCard = true) const;
    // Records the state after an operation as one step (nothing when it did not change).
    void recordStep(std::shared_ptr<const std::string> paneText = nullptr,
                    bool paneTextIsCard = true);
    // Keeps the pane's text that has not reached the card as a step, before it is replaced.
    void keepPaneText();
    // The pane's text in the current state.
    std::string shownText() const;
    // The text parses to the current card.
    bool textIsCard(const std::string& text) const { return m_showKey.textShows(text, m_showMap); }
    void restore(const CardSnapshot& state);
    void noteModified();
    void setHome(const QString& file);
    void loadFileBytes(const QString& path, const QByteArray& bytes,
                       const std::optional<std::string>& dataText);
    // Puts back the session kept in the session file; false when there is none or it
    // could not be used (the toast then says so).
    bool restoreSession();
    // The home file's bytes as the restored session's saved state has them, or a change on
    // disk when the file no longer holds them.
    void knowHomeBytes();
    // saveIndex follows saveId after the stored list changed.
    void relocateSaveIndex(const std::vector<InputChild>& list) {
        SavedCards::follow(list, m_saveIndex, m_saveId);
    }

    const QStringList m_tabTitles{QStringLiteral("参考模版"), QStringLiteral("模版组件"),
                                  QStringLiteral("我的卡片")};
    std::shared_ptr<const Json> m_showMap;
    // The change key of m_showMap, kept while it is the map shown.
    CardKey m_showKey;
    std::optional<std::vector<InputItem>> m_itemList;
    std::optional<QString> m_imageUrl;
    std::optional<DynamicWidgetContent> m_dynamicWidgetContent;
    std::optional<TabController> m_tabController;
    int m_saveIndex = -1;
    QString m_saveId;
    HomeFile m_home;
    SavedCards m_saved;
    std::optional<QString> m_sessionPath;
    std::function<std::optional<QString>()> m_paneProbe;
    CardHistory m_history;
    CardData m_data;
    mutable FilledCard m_filled;
    // What the card is compared with, the saved state of each home seen.
    SavedStates m_savedStates;
};
