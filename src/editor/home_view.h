#pragma once

#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "card/json.h"
#include "editor/card_preview_widget.h"
#include "editor/input_bean.h"

#include <QDialog>

#include "editor/image_pick_area.h"
#include "editor/x_picker.h"

class HomeController;
class JsonEditor;
class FileMenu;
class ScreenKeys;
class PreviewEventsPanel;
class PreviewWidthControl;
class QHBoxLayout;
class QMenu;
class SessionKeeper;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
struct TempWidgetConfig;

// The left pane's tab bar: equal tabs, the selected label in blue accent with a short
// underline as wide as the label.
class ScreenTabBar final : public QWidget {
    Q_OBJECT
public:
    explicit ScreenTabBar(QStringList titles, QWidget* parent = nullptr);
    int currentIndex() const { return m_index; }
    void setCurrentIndex(int index);
    QRect tabRect(int index) const;
    int count() const { return int(m_titles.size()); }
    QString tabText(int index) const { return m_titles.value(index); }

signals:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Left/Right (Home/End) pick the tab while the bar has the focus.
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QStringList m_titles;
    int m_index = 0;
    int m_hovered = -1;
};

// A whole entry of the template and saved-card lists: one tap target. Presses that a
// control inside the thumbnail takes (a card button) do not reach it.
class TapArea final : public QWidget {
    Q_OBJECT
public:
    explicit TapArea(QWidget* parent = nullptr);
    DynamicWidget* thumbnail() const { return m_thumbnail; }
    void setThumbnail(DynamicWidget* thumbnail) { m_thumbnail = thumbnail; }

signals:
    void tapped();

protected:
    // Enter and Space tap it, as a click does.
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    DynamicWidget* m_thumbnail = nullptr;
    bool m_pressed = false;
    bool m_hovered = false;
};

// The editor screen, drawn from its controller: the left pane with templates, components
// and saved cards, the centre pane with the interactive preview, the right pane with the
// card's JSON text.
class HomeView final : public QWidget {
    Q_OBJECT
public:
    explicit HomeView(HomeController& controller, QWidget* parent = nullptr);
    ~HomeView() override;
    HomeController& controller() const { return *m_controller; }

    // The file extensions the picture dialog accepts.
    static const QStringList imageType;

    // The preview's row operations.
    void _dealClick(OptType operation, int index, int newIndex);

    DynamicWidget* preview() const { return m_preview; }
    JsonEditor* jsonEditor() const { return m_json; }
    FileMenu* fileMenu() const { return m_files; }
    // Tab order, the screen's shortcuts and the JSON pane's way out.
    ScreenKeys* keys() const { return m_keys; }
    PreviewWidthControl* widthControl() const { return m_widthControl; }
    PreviewEventsPanel* eventsPanel() const { return m_events; }
    ScreenTabBar* tabBar() const { return m_tabBar; }
    QStackedWidget* tabPages() const { return m_pages; }
    QPushButton* clearButton() const { return m_clear; }
    QPushButton* sendButton() const { return m_send; }
    QPushButton* saveButton() const { return m_save; }
    QToolButton* copyButton() const { return m_copy; }
    QToolButton* undoButton() const { return m_undo; }
    QToolButton* redoButton() const { return m_redo; }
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
    int imageDialogIndex() const { return m_imageIndex; }
    // The picture dialog for the row at index: a drop target, the file chooser, "取消"
    // and "确定", which starts the upload and closes at once.
    void _showImagePikerDialog(int index);
    // Lets the user choose a picture file; a cancelled choice changes nothing.
    void _choiceFilepick();
    // The last of the dropped files becomes the picked file.
    void _dragDone(const QStringList& paths);
    const std::optional<PickedFile>& picked() const { return pickedFile; }
    // The open picture dialog's parts (null while it is closed).
    ImageDropTarget* imageDropTarget() const { return m_dropTarget; }
    QPushButton* uploadAgainButton() const { return m_uploadAgain; }
    // Template and saved-card lists finished loading (for tests and start-up timing).
    bool templatesLoaded() const { return m_templatesLoaded; }
    bool savedLoaded() const { return m_savedLoaded; }

signals:
    // The preview painted its first frame.
    void firstFramePainted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QWidget* buildLeftPane();
    QWidget* buildCentrePane();
    QWidget* buildRightPane();
    void onUpdate(const QStringList& identifiers);
    // The JSON pane shows the current state's text: the card formatted, or its own text.
    void showCardText();
    void rebuildPalette();
    void reloadTemplates();
    void reloadSaved();
    void loadTemplate(const Json& map);
    void loadSaved(int index, const QString& id, const QString& title, const std::string& text);
    void refreshHistoryButtons();
    void applyWindowTitle();
    void renameSavedEntry(const QString& id, const QString& title);
    void deleteSavedEntry(const QString& id, const QString& title);
    void addComponent(const InputChild& child);
    void openSendDialog();
    // A modal dialog with its title on top, replacing one still open.
    QDialog* newDialog(const QString& title);
    void refreshImageDialog();
    TapArea* buildEntry(const QString& title, bool savedStyle, std::shared_ptr<const Json> card);
    std::shared_ptr<TempWidgetConfig> previewConfig(double cardWidth) const;

    HomeController* m_controller;
    ScreenTabBar* m_tabBar = nullptr;
    QStackedWidget* m_pages = nullptr;
    QVBoxLayout* m_templateList = nullptr;
    QVBoxLayout* m_paletteList = nullptr;
    QVBoxLayout* m_savedList = nullptr;
    DynamicWidget* m_preview = nullptr;
    JsonEditor* m_json = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_save = nullptr;
    QToolButton* m_copy = nullptr;
    SessionKeeper* m_session = nullptr;
    FileMenu* m_files = nullptr;
    ScreenKeys* m_keys = nullptr;
    PreviewWidthControl* m_widthControl = nullptr;
    PreviewEventsPanel* m_events = nullptr;
    QHBoxLayout* m_centreHeader = nullptr;
    QVBoxLayout* m_rightColumn = nullptr;
    QToolButton* m_undo = nullptr;
    QToolButton* m_redo = nullptr;
    // The saved entries as listed: identity and title, by position.
    std::vector<std::pair<QString, QString>> m_savedEntries;
    QPointer<QDialog> m_dialog;
    int m_imageIndex = -1;
    // Later loads supersede earlier ones still waiting.
    int m_templateGeneration = 0;
    int m_savedGeneration = 0;
    bool m_templatesLoaded = false;
    bool m_savedLoaded = false;
    bool m_firstFrame = false;
    // The picture chosen in the picture dialog.
    std::optional<PickedFile> pickedFile;
    QPointer<ImageDropTarget> m_dropTarget;
    QPointer<QPushButton> m_uploadAgain;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
