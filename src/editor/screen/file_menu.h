#pragma once
// The "文件" menu of the editor screen: cards as files beside the bot's code (open, the
// files opened last, save, save as, a file dropped on the screen), the bar that offers to
// reload a file changed on disk, the way into the compare view ("比较…", src/editor/compare),
// the card as a picture (export, copy) and as the program that sends it from a bot, and
// how an AI assistant reaches the card engine ("接入 AI 助手…").

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class HomeController;
class JsonEditor;
class QImage;
class QLabel;
class QMenu;
class QMimeData;
class QToolButton;
class QWidget;

class FileMenu final : public QObject {
    Q_OBJECT
public:
    // The chat client's card width: the default width of an exported picture.
    static constexpr double kExportWidth = 304;

    // screen: the editor screen; the shortcuts work anywhere in it.
    FileMenu(HomeController& controller, JsonEditor& pane, QWidget* screen);

    QToolButton* button() const { return m_button; }
    QWidget* reloadBar() const { return m_reloadBar; }
    QMenu* menu() const { return m_menu; }
    QMenu* recentMenu() const { return m_recent; }

    // "消息卡片编辑器", with the card's file or saved card in front when it has one, and the
    // modified marker.
    QString windowTitle() const;

    // Opens a card file (one step of the history); false after telling why it could not.
    bool openPath(const QString& path);
    // "保存": the file, the saved entry or a new saved entry, as the card's home says.
    void save();
    // Writes the card to a file that becomes its home; false after telling why.
    bool saveAs(const QString& path);
    // The card as the chat client draws it, at a width and scale, once its pictures have
    // loaded or failed; nothing when the author cancelled the wait or the card cannot be
    // drawn (a toast says why).
    QCoro::Task<std::optional<QImage>> cardImage(double scale, double width = kExportWidth);
    QCoro::Task<bool> exportTo(QString path, double scale, double width = kExportWidth);
    QCoro::Task<void> copyImage();

    // A card file dragged over the screen (the preview or the JSON pane).
    static bool holdsCardFile(const QMimeData* mime);
    bool dropCardFile(const QMimeData* mime);
    // "导出图片…": scale and card width, then where to write the PNG.
    void exportDialog();
    // "复制为代码": the card as a program that sends it from a bot.
    void codeDialog();

signals:
    void windowTitleChanged(const QString& title);
    // "比较…": the screen's compare view asks what to compare with.
    void compareRequested();

private:
    void openDialog();
    void saveAsDialog();
    void rebuildRecent();
    void showReloadBar(bool on);
    void refreshTitle();
    // The pane's text is what would be written: text with an error is not.
    bool paneIsClean();

    HomeController* m_controller;
    JsonEditor* m_pane;
    QWidget* m_screen;
    QToolButton* m_button = nullptr;
    QMenu* m_menu = nullptr;
    QMenu* m_recent = nullptr;
    QWidget* m_reloadBar = nullptr;
    QLabel* m_reloadText = nullptr;
    QString m_title;
};
