#pragma once
// The editor screen, assembled from its parts and drawn from its controller: the left pane
// (screen/left_pane.h) with templates, components and saved cards, the centre pane with its
// header (screen/centre_header.h), the interactive preview, its width control and events
// panel with the data set picker (src/editor/data), and the right pane with the card's JSON
// text and its data sets. It dispatches the controller's update identifiers to the parts,
// settles the JSON panes before each operation, and opens the send and picture dialogs
// (screen/send_dialog.h, screen/picture_dialog.h).

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

#include "card/json.h"
#include "editor/preview/card_preview_widget.h"
#include "editor/document/input_bean.h"
#include "editor/screen/picture_dialog.h"
#include "editor/screen/x_picker.h"

class BotPressSender;
class CentreHeader;
class CompareMode;
class LocalChannelView;
class QCheckBox;
class DataPane;
class DataSetPicker;
class PlaceholderAssist;
class FileMenu;
class HomeController;
class ImageDropTarget;
class JsonEditor;
class LeftPane;
class EventsSplitter;
class PreviewEventsPanel;
class PreviewWidthControl;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class ScreenKeys;
class ScreenTabBar;
class SessionKeeper;
class TapArea;

class HomeView final : public QWidget {
    Q_OBJECT
public:
    explicit HomeView(HomeController& controller, QWidget* parent = nullptr);
    ~HomeView() override;
    HomeController& controller() const { return *m_controller; }

    // The file extensions the picture dialog accepts.
    static const QStringList& imageType;

    // The preview's row operations.
    void _dealClick(OptType operation, int index, int newIndex);

    DynamicWidget* preview() const { return m_preview; }
    JsonEditor* jsonEditor() const { return m_json; }
    FileMenu* fileMenu() const { return m_files; }
    // "文件" → "比较…" and the compare view (src/editor/compare).
    CompareMode* compareMode() const { return m_compare; }
    LeftPane* leftPane() const { return m_left; }
    // Tab order, the screen's shortcuts and the JSON pane's way out.
    ScreenKeys* keys() const { return m_keys; }
    PreviewWidthControl* widthControl() const { return m_widthControl; }
    PreviewEventsPanel* eventsPanel() const { return m_events; }
    EventsSplitter* eventsSplitter() const { return m_eventsSplitter; }
    // The centre pane's tabs: the preview and "本地频道".
    ScreenTabBar* centreTabs() const { return m_centreTabs; }
    LocalChannelView* channelView() const { return m_channel; }
    QCheckBox* pressesToBotBox() const { return m_pressesToBot; }
    ScreenTabBar* tabBar() const;
    QStackedWidget* tabPages() const;
    QPushButton* clearButton() const;
    QPushButton* sendButton() const;
    QPushButton* saveButton() const;
    QToolButton* copyButton() const { return m_copy; }
    // "复制填入数据的Json": the card filled with the current data set (shown for a card
    // with something to fill).
    QToolButton* copyFilledButton() const { return m_copyFilled; }
    // The right pane's tabs "卡片" and "数据", the data tab, the data set picker above the
    // preview, and the card pane's placeholder help.
    ScreenTabBar* paneTabs() const { return m_paneTabs; }
    DataPane* dataPane() const { return m_dataPane; }
    DataSetPicker* dataSetPicker() const { return m_picker; }
    PlaceholderAssist* placeholders() const { return m_placeholders; }
    QToolButton* undoButton() const;
    QToolButton* redoButton() const;
    // Ctrl+Z and Ctrl+Shift+Z / Ctrl+Y, from anywhere in the window: typing in the JSON
    // pane that has not reached the card first, then the card's history.
    void undo();
    void redo();
    // The context menu of a saved entry: "重命名", "复制一份", "删除".
    QMenu* savedEntryMenu(int index);
    // Entries of the lists, in order (empty until loaded).
    QList<TapArea*> templateEntries() const;
    QList<TapArea*> savedEntries() const;
    QList<QPushButton*> paletteButtons() const;
    // The dialog opened last (send or picture), while it is open.
    QDialog* openDialog() const { return m_dialog; }
    // The send dialog: the channel's description and picture, "取消" and "立即发送".
    void _sendToGuildDialog();
    // Index of the row whose picture the open picture dialog replaces, or -1.
    int imageDialogIndex() const;
    // The picture dialog for the row at index: a drop target, the file chooser, "取消"
    // and "确定", which starts the upload and closes at once.
    void _showImagePikerDialog(int index);
    // Lets the user choose a picture file for the open picture dialog; a cancelled choice
    // changes nothing.
    void _choiceFilepick();
    // The last of the dropped files becomes the open picture dialog's picked file.
    void _dragDone(const QStringList& paths);
    const std::optional<PickedFile>& picked() const;
    // The open picture dialog's parts (null while it is closed).
    ImageDropTarget* imageDropTarget() const;
    QPushButton* uploadAgainButton() const;
    // Template and saved-card lists finished loading (for tests and start-up timing).
    bool templatesLoaded() const;
    bool savedLoaded() const;

signals:
    // The preview painted its first frame.
    void firstFramePainted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QWidget* buildCentrePane();
    QWidget* buildRightPane();
    void onUpdate(const QStringList& identifiers);
    // The JSON pane shows the current state's text: the card formatted, or its own text.
    void showCardText();
    // Reports typing pending in either pane (before an operation replaces their text).
    void flushPanes();
    void loadTemplate(const Json& map, const QString& data = {});
    // A channel message's card as a new card, one step of the history.
    void openChannelCard(const Json& card, qint64 messageId);
    void loadSaved(int index, const QString& id, const QString& title, const QString& text,
                   const QString& data = {});
    void addComponent(const InputChild& child);
    void refreshHistoryButtons();
    // Whether undo and redo (the keys, the header's buttons, the panes' menus) can act now.
    std::pair<bool, bool> historyAvailable() const;
    void applyWindowTitle();
    // A modal dialog with its title on top, replacing one still open.
    QDialog* newDialog(const QString& title);

    HomeController* m_controller;
    LeftPane* m_left = nullptr;
    CentreHeader* m_header = nullptr;
    DynamicWidget* m_preview = nullptr;
    JsonEditor* m_json = nullptr;
    QToolButton* m_copy = nullptr;
    QToolButton* m_copyFilled = nullptr;
    ScreenTabBar* m_paneTabs = nullptr;
    DataPane* m_dataPane = nullptr;
    DataSetPicker* m_picker = nullptr;
    PlaceholderAssist* m_placeholders = nullptr;
    SessionKeeper* m_session = nullptr;
    FileMenu* m_files = nullptr;
    CompareMode* m_compare = nullptr;
    ScreenKeys* m_keys = nullptr;
    PreviewWidthControl* m_widthControl = nullptr;
    PreviewEventsPanel* m_events = nullptr;
    EventsSplitter* m_eventsSplitter = nullptr;
    ScreenTabBar* m_centreTabs = nullptr;
    QStackedWidget* m_centreStack = nullptr;
    LocalChannelView* m_channel = nullptr;
    QCheckBox* m_pressesToBot = nullptr;
    BotPressSender* m_presses = nullptr;
    QVBoxLayout* m_rightColumn = nullptr;
    QPointer<QDialog> m_dialog;
    QPointer<PictureDialog> m_picture;
    bool m_firstFrame = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
