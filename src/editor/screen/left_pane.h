#pragma once
// The editor screen's left pane: the tab bar over "参考模版" (templates that replace the
// card), "模版组件" (components appended to it) and "我的卡片" (saved cards, with their menu:
// rename, duplicate, delete). The template and component lists have a filter box on top;
// the component groups fold. What the author chooses goes out as a signal: the screen
// settles the JSON pane and tells the controller.

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

#include "card/json.h"
#include "editor/document/input_bean.h"

class EntryButton;
class HomeController;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class ScreenTabBar;
class TapArea;

class LeftPane final : public QWidget {
    Q_OBJECT
public:
    explicit LeftPane(HomeController& controller, QWidget* parent = nullptr);
    ~LeftPane() override;

    ScreenTabBar* tabBar() const { return m_tabBar; }
    QStackedWidget* pages() const { return m_pages; }
    // The filter boxes of "参考模版" and "模版组件".
    QLineEdit* templateFilter() const { return m_templateFilter; }
    QLineEdit* paletteFilter() const { return m_paletteFilter; }

    // The palette from the controller's groups; the template and saved lists read anew
    // (later loads supersede earlier ones still waiting).
    void rebuildPalette();
    void reloadTemplates();
    void reloadSaved();
    bool templatesLoaded() const { return m_templatesLoaded; }
    bool savedLoaded() const { return m_savedLoaded; }
    bool savedLoadStarted() const { return m_savedGeneration > 0; }

    // Entries of the lists, in order (empty until loaded), hidden ones included.
    QList<TapArea*> templateEntries() const;
    QList<TapArea*> savedEntries() const;
    QList<QPushButton*> paletteButtons() const;
    // The palette's group headings, which fold their groups.
    QList<QPushButton*> paletteGroups() const;
    // The context menu of a saved entry: "重命名", "复制一份", "删除".
    QMenu* savedEntryMenu(int index);

signals:
    // A template or saved card, with its data sets' text (empty: none).
    void templateChosen(std::shared_ptr<const Json> card, const QString& data);
    void savedChosen(int index, const QString& id, const QString& title, const QString& text,
                     const QString& data);
    void componentChosen(const InputChild& component);

private:
    struct Group {
        EntryButton* heading = nullptr;
        std::vector<std::pair<QWidget*, QString>> entries; // holder and title
        bool folded = false;
    };

    QWidget* buildPage(QVBoxLayout*& list, QLineEdit** filter, const QString& filterName,
                       int width = -1);
    // A card with data sets shows in its thumbnail filled with the first.
    TapArea* buildEntry(const QString& title, bool savedStyle, std::shared_ptr<const Json> card,
                        const std::string& data = {});
    void applyTemplateFilter();
    void applyPaletteFilter();
    void renameSavedEntry(const QString& id, const QString& title);
    void deleteSavedEntry(const QString& id, const QString& title);

    HomeController* m_controller;
    ScreenTabBar* m_tabBar = nullptr;
    QStackedWidget* m_pages = nullptr;
    QVBoxLayout* m_templateList = nullptr;
    QVBoxLayout* m_paletteList = nullptr;
    QVBoxLayout* m_savedList = nullptr;
    QLineEdit* m_templateFilter = nullptr;
    QLineEdit* m_paletteFilter = nullptr;
    std::vector<Group> m_groups;
    // The saved entries as listed: identity and title, by position.
    std::vector<std::pair<QString, QString>> m_savedEntries;
    int m_templateGeneration = 0;
    int m_savedGeneration = 0;
    bool m_templatesLoaded = false;
    bool m_savedLoaded = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
