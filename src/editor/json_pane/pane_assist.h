#pragma once
// The card-format knowledge of the JSON pane, on a QScintilla editor: completion lists
// (after a '"' in a member-name place and on Ctrl+Space), explanations on hover, errors
// and warnings marked at their token with their fixes (Ctrl+. at a marked token), and the
// root child under the caret for the preview.

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "card/lint/lint.h"
#include "editor/json_pane/card_assist.h"

class QsciScintilla;

class PaneAssist final : public QObject {
    Q_OBJECT
public:
    explicit PaneAssist(QsciScintilla* editor, QObject* parent = nullptr);
    // Completion and explanations from the card format (on by default; off for a pane that
    // holds no card).
    void setCardKnowledge(bool on) { m_cardKnowledge = on; }
    // More to say about a position on hover (the value of a placeholder), said first.
    void setExplainer(std::function<QString(int position)> explain) {
        m_explain = std::move(explain);
    }

    // One problem marked in the text.
    struct Mark {
        bool error = false;
        QString message;
        jsonpane::Span span;
        int line = 0; // 0-based
        std::optional<jsonpane::Fix> fix;
    };

    // Marks a card error (its CardError path and message) at its token; false when the
    // path is not in the text.
    bool markError(const std::string& path, const std::string& message);
    // Marks a syntax error's position (1-based line, byte column).
    void markSyntaxError(const QString& message, int line, int column);
    void markWarnings(const std::vector<cardlint::Warning>& warnings);
    void clearMarks();
    const std::vector<Mark>& marks() const { return m_marks; }
    // The problems of filling the card with data, marked apart from the card's own (they
    // change with the data, not with the text); replaces the previous ones.
    void setDataMarks(std::vector<Mark> marks);
    const std::vector<Mark>& dataMarks() const { return m_dataMarks; }
    // The mark the line under the text describes: the error, else the first warning (of
    // the card's marks, then of the data's).
    const Mark* shownMark() const;

    // Applies the fix of the mark at the caret, else of the shown mark; false when none.
    bool applyFixAtCaret();
    bool applyFix(const Mark& mark);
    // Puts the caret at a mark's token and shows it.
    void goTo(const Mark& mark);

    // Opens the completion list for the caret; false when there is nothing to offer.
    bool showCompletion();
    bool completionVisible() const;
    // The explanation shown when the pointer rests at a byte position ("" for none).
    QString explanationAt(int position) const;

    // Selects the text of root child index and scrolls it into view when it is not.
    bool selectBlock(int index);
    // The root child whose text holds the caret, or -1.
    int caretBlock() const;

signals:
    // A fix changed the text; the owner reports it at once (one step of the history).
    void fixed();
    void marksChanged();
    void caretBlockChanged(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string_view bytes() const;
    void addMark(Mark mark, int indicator, int marker, std::vector<Mark>& into);
    void onListActivated(int id, const QString& chosen);

    QsciScintilla* m_editor;
    std::vector<Mark> m_marks;
    std::vector<Mark> m_dataMarks;
    std::function<QString(int)> m_explain;
    bool m_cardKnowledge = true;
    jsonpane::Completion m_completion;
    QStringList m_completionLabels;
    long m_completionPosition = 0;
    int m_caretBlock = -1;
};
