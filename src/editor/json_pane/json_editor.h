#pragma once
// The JSON pane: the card's text with highlighting, line numbers, brace matching,
// folding, undo/redo and find. Edits are reported after a short pause, and only when
// the text parses; problems are marked at their token and described under the text.

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "card/fill/fill.h"
#include "card/json.h"

class AstNode;
class PaneAssist;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QToolButton;
class QsciScintilla;

// Line numbers of a text view in the screen's monospace font and colours, the margin wide
// enough for widest ("00000"). A lexer brings its own fonts, the margin's too: set them
// again after every setLexer.
void styleLineNumbers(QsciScintilla& view, const QString& widest);

class JsonEditor final : public QWidget {
    Q_OBJECT
public:
    // Receives an edited document, with the card the pane read from it (none in the data
    // sets pane); answers the reason it was refused, if it was.
    using ChangeHandler = std::function<std::optional<QString>(
        const QString& text, const std::shared_ptr<const Json>& card)>;
    // A card with data is read and checked filled, as the preview draws it: the filled card
    // with the template block of each of its blocks, or nothing for a card with nothing to
    // fill.
    using Filler = std::function<std::optional<cardfill::Filled>(const Json& card)>;

    // What the pane holds: a card, or the data sets of one (the "数据" tab: no card
    // knowledge; every edit is reported, also text that does not read yet, and is marked
    // at its token when it does not).
    enum class Content { card, dataSets };

    // Long enough to let a burst of keystrokes pass, short enough to feel live.
    static constexpr int kPauseMs = 300;

    explicit JsonEditor(QWidget* parent = nullptr, Content content = Content::card);
    Content content() const { return m_content; }
    void setFiller(Filler filler) { m_filler = std::move(filler); }
    // Data sets: shows their text (not reported as an edit); nothing is reloaded when the
    // pane shows it already.
    void setPlainText(const QString& text);

    // Shows a card map, formatted, or the text given for it (the author's own text of that
    // state); not reported as an edit. Nothing is reloaded when the pane already shows that
    // text for that map. A text that is not the card (isCard false: it does not parse, or
    // was refused) is checked after the pause, so its error shows.
    void setDocument(std::shared_ptr<const Json> map, const std::optional<QString>& text = {},
                     bool isCard = true);
    void setChangeHandler(ChangeHandler handler) { m_handler = std::move(handler); }

    // Reports a pending edit now (before another operation replaces the text).
    void flush();

    // The pane's own undo covers only typing that has not reached the card yet (inside
    // the pause, or refused): the card's history takes over from there. Each returns
    // whether it did something, so one key press never undoes two things.
    bool undoTyping();
    bool redoTyping();
    bool hasOwnEdits() const;
    // The card's history as the screen's keys work it (Ctrl+Z, Ctrl+Shift+Z: the pane's
    // own typing first, then the card's steps, one history for the card and its data):
    // the right-click menu's "撤销" and "重做" do the same, enabled when they can.
    struct History {
        std::function<void()> undo;
        std::function<void()> redo;
        // Whether undo and redo can do something now.
        std::function<std::pair<bool, bool>()> available;
    };
    void setHistory(History history) { m_history = std::move(history); }
    // The menu a right click (or the menu key) opens; the caller owns it.
    QMenu* createContextMenu();
    // Puts text into the pane as if typed (it is checked and reported after the pause).
    void setTextAsTyped(const QString& text);

    QString text() const;
    // The one-line message under the text; empty when all is well.
    QString errorText() const;
    // The position marked by the last error (1-based line and column), or 0, 0.
    std::pair<int, int> errorPosition() const { return m_errorPos; }
    QsciScintilla* editor() const { return m_editor; }
    // Completion, hover, the marked problems and their fixes.
    PaneAssist* assist() const { return m_assist; }
    // Selects root child index's text, scrolling only when it is not in view.
    bool selectBlock(int index);
    bool findBarVisible() const;
    // Opens the find bar with the selected text, or moves to the next match.
    void openFind();
    bool findNext(bool forward = true);

    // Formats a card map as the pane shows it: two-space indentation.
    static QString format(const Json* map);

    // The smallest replacement that turns one text into another: bytes [from, to) of the
    // first become bytes [from, toAfter) of the second; the common start and end stay. Its
    // ends never fall inside a UTF-8 character.
    struct Replacement {
        std::size_t from = 0;
        std::size_t to = 0;
        std::size_t toAfter = 0;
    };
    static Replacement smallestReplacement(std::string_view before, std::string_view after);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // An edit went to the handler (whether or not it was accepted).
    void reported(const QString& text);
    // What undoTyping / redoTyping could do may have changed (a report, a reload).
    void editStateChanged();
    // The caret moved into another root child's text (-1: none).
    void caretBlockChanged(int index);

private:
    void report();
    void reportDataSets();
    std::string_view documentBytes() const;
    // The card of bytes read from the last text read (or loaded) when the two differ inside
    // one root block only: that block is read alone. Null: read the whole text.
    // block: the index of the block read alone.
    std::shared_ptr<const Json> readChanged(const std::string& bytes,
                                            std::optional<std::size_t>& block) const;
    // Puts text in the pane as the smallest replacement of what it holds, in one step of the
    // control's undo: the unchanged start and end keep their styles, marks, folds and the
    // caret and selection on them. keepPlace: the view stays on the lines it showed and its
    // lines show from their start; a caret inside the replaced part stays on its line.
    void replaceText(const QByteArray& text, bool keepPlace);
    // After the text was replaced: lines show from their start, unless the caret is on a
    // line in view further right than the view reaches.
    void showLineStarts(bool findScrollWidth);
    // The longest line (in bytes) among those that hold bytes [from, to) of text.
    static std::size_t longestLine(std::string_view text, std::size_t from, std::size_t to);
    // The card the reader and the warnings see, and how to lead their paths back to the
    // text's blocks.
    std::optional<cardfill::Filled> filledForChecks(const Json& card) const;
    void markLint(const Json& card);
    // The same with the card already filled for the checks (none: nothing to fill).
    void markLint(const Json& card, const std::optional<cardfill::Filled>& filled);
    QByteArray formatted(const std::shared_ptr<const Json>& map);
    void showError(const QString& message, int line = 0, int column = 0);
    void clearError();
    void showMarks();

    QsciScintilla* m_editor;
    QLabel* m_error;
    QToolButton* m_fixButton;
    PaneAssist* m_assist;
    QWidget* m_findBar;
    QLineEdit* m_findText;
    QTimer* m_pause;
    // Warnings of a loaded card are marked after a pause too, so stepping through the
    // history quickly does not pay for them at every step.
    QTimer* m_lintLoaded;
    ChangeHandler m_handler;
    Filler m_filler;
    History m_history;
    Content m_content = Content::card;
    std::shared_ptr<const Json> m_shown;
    // The texts of the last cards shown: stepping back and forth through the history
    // hands the same map objects in again.
    std::vector<std::pair<std::weak_ptr<const Json>, QByteArray>> m_formatted;
    bool m_braceMatchPaused = false;
    // Where a reload left the caret while brace matching waits.
    long m_pausedAt = -1;
    bool m_shownOnce = false;
    bool m_loading = false;
    std::pair<int, int> m_errorPos{0, 0};
    // The last text read as a card (or loaded as one) and that card.
    std::string m_readText;
    std::shared_ptr<const Json> m_readCard;
    // The card the reader last took (a card with nothing to fill) and what it read.
    std::shared_ptr<const Json> m_checkedCard;
    std::shared_ptr<AstNode> m_checkedRoot;
    QString m_errorMessage;
};
