// The JSON pane's right-click menu: QScintilla's own, with "撤销" and "重做" working on the
// card's history. QScintilla's undo buffer is emptied whenever the text reaches the card,
// so its own entries were greyed while the card had steps to undo.

#include "editor/json_pane/json_editor.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>

#include <Qsci/qsciscintilla.h>

QMenu* JsonEditor::createContextMenu() {
    QMenu* menu = m_editor->createStandardContextMenu();
    if (!menu || !m_history.undo || !m_history.redo || !m_history.available ||
        m_editor->isReadOnly())
        return menu;
    const auto [canUndo, canRedo] = m_history.available();
    struct Entry {
        const char* source;
        bool enabled;
        QKeySequence keys;
        std::function<void()> run;
    };
    const Entry entries[] = {
        {"&Undo", canUndo, QKeySequence(Qt::CTRL | Qt::Key_Z), m_history.undo},
        {"&Redo", canRedo, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), m_history.redo},
    };
    for (const Entry& entry : entries) {
        const QString text = QCoreApplication::translate("QsciScintilla", entry.source);
        for (QAction* action : menu->actions()) {
            if (action->text() != text)
                continue;
            // Off QScintilla's own buffer, onto the keys' action.
            QObject::disconnect(action, nullptr, m_editor, nullptr);
            action->setEnabled(entry.enabled);
            action->setShortcut(entry.keys);
            // The keys stay the screen's; the entry only shows them.
            action->setShortcutContext(Qt::WidgetShortcut);
            connect(action, &QAction::triggered, this, [run = entry.run] { run(); });
            break;
        }
    }
    return menu;
}

bool JsonEditor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ContextMenu && m_history.undo &&
        (watched == m_editor || watched == m_editor->viewport()) &&
        !m_editor->isCallTipActive()) {
        auto* e = static_cast<QContextMenuEvent*>(event);
        QMenu* menu = createContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(e->globalPos());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
