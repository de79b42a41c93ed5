#include "editor/json_pane/json_editor.h"

#include "card/card_error.h"
#include "card/diagnostics.h"
#include "card/fill/sample_data.h"
#include "card/json_text.h"
#include "card/json_to_node.h"
#include "card/lint/lint.h"
#include "card/node_controller.h"
#include "card/widget_nodes.h"
#include "editor/json_pane/pane_assist.h"
#include "editor/json_pane/pane_messages.h"
#include "editor/screen/screen_style.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexerjson.h>
#include <Qsci/qsciscintilla.h>

#include <algorithm>

namespace {

constexpr int kErrorIndicator = 8;
constexpr int kErrorMarker = 1;

// The problem under the text: wrapped to at most three lines (the third ends in an ellipsis
// when the text goes on; the whole text is the tooltip), and a click goes to its token.
class MessageLine final : public QLabel {
public:
    static constexpr int kMaxLines = 3;
    using QLabel::QLabel;
    std::function<void()> onClick;

    void setMessage(const QString& message) {
        m_message = message;
        setToolTip(message);
        relayout();
    }
    const QString& message() const { return m_message; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        relayout();
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && onClick)
            onClick();
    }

private:
    void relayout() {
        const int width = std::max(1, contentsRect().width());
        QTextLayout layout(m_message, font());
        layout.beginLayout();
        QString shown;
        int lines = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            ++lines;
            const QString part = m_message.mid(line.textStart(), line.textLength());
            if (lines == kMaxLines) {
                const bool more = line.textStart() + line.textLength() < m_message.size();
                shown += more ? fontMetrics().elidedText(m_message.mid(line.textStart()),
                                                         Qt::ElideRight, width)
                              : part;
                break;
            }
            shown += part;
        }
        layout.endLayout();
        setText(shown);
        setFixedHeight(fontMetrics().lineSpacing() * std::clamp(lines, 1, kMaxLines) + 4);
    }

    QString m_message;
};

} // namespace

namespace {

// A path of the filled card as a path of the text: the root's blocks lead back to their
// template blocks.
std::string templatePath(const std::string& path, const std::vector<std::size_t>& sources) {
    constexpr std::string_view kChildren = "children[";
    if (path.compare(0, kChildren.size(), kChildren) != 0)
        return path;
    const std::size_t close = path.find(']');
    std::size_t row = 0;
    try {
        row = std::stoul(path.substr(kChildren.size(), close - kChildren.size()));
    } catch (const std::exception&) {
        return path;
    }
    if (row >= sources.size())
        return path;
    return std::string(kChildren) + std::to_string(sources[row]) + path.substr(close);
}

} // namespace

void styleLineNumbers(QsciScintilla& view, const QString& widest) {
    view.setMarginsFont(screen::monospace());
    view.setMarginLineNumbers(0, true);
    view.setMarginWidth(0, widest);
    view.setMarginsForegroundColor(QColor::fromRgba(0xFF8F959E));
    view.setMarginsBackgroundColor(QColor::fromRgba(0xFFF7F8FA));
}

JsonEditor::JsonEditor(QWidget* parent, Content content) : QWidget(parent), m_content(content) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    // Find bar, hidden until Ctrl+F.
    m_findBar = new QWidget(this);
    auto* findLayout = new QHBoxLayout(m_findBar);
    findLayout->setContentsMargins(0, 0, 0, 0);
    findLayout->setSpacing(4);
    m_findText = new QLineEdit(m_findBar);
    m_findText->setPlaceholderText(QStringLiteral("查找"));
    m_findText->setClearButtonEnabled(true);
    m_findText->setFixedHeight(28);
    auto* previous = new QToolButton(m_findBar);
    previous->setText(QStringLiteral("↑"));
    previous->setToolTip(QStringLiteral("上一个 (Shift+F3)"));
    auto* next = new QToolButton(m_findBar);
    next->setText(QStringLiteral("↓"));
    next->setToolTip(QStringLiteral("下一个 (F3)"));
    auto* close = new QToolButton(m_findBar);
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("关闭 (Esc)"));
    for (QToolButton* b : {previous, next, close}) {
        b->setAutoRaise(true);
        b->setFixedSize(28, 28);
    }
    findLayout->addWidget(m_findText, 1);
    findLayout->addWidget(previous);
    findLayout->addWidget(next);
    findLayout->addWidget(close);
    m_findBar->hide();
    layout->addWidget(m_findBar);

    m_editor = new QsciScintilla(this);
    auto* lexer = new QsciLexerJSON(m_editor);
    lexer->setDefaultFont(screen::monospace());
    lexer->setFont(screen::monospace());
    lexer->setFoldCompact(false);
    // The lexer's own error style is white on red, and on the caret line, where a stray word
    // has just been typed, the line's pale background replaces the red: the word vanished.
    lexer->setColor(QColor::fromRgba(0xFFB3261E), QsciLexerJSON::Error);
    lexer->setPaper(QColor::fromRgba(0xFFFFEBEE), QsciLexerJSON::Error);
    m_editor->setLexer(lexer);
    m_editor->setUtf8(true);
    m_editor->setFont(screen::monospace());
    styleLineNumbers(*m_editor, QStringLiteral("00000"));
    m_editor->setFolding(QsciScintilla::BoxedTreeFoldStyle, 2);
    m_editor->setFoldMarginColors(QColor::fromRgba(0xFFF7F8FA), QColor::fromRgba(0xFFF7F8FA));
    m_editor->setBraceMatching(QsciScintilla::SloppyBraceMatch);
    m_editor->setMatchedBraceBackgroundColor(QColor::fromRgba(0xFFDCEBFF));
    m_editor->setIndentationsUseTabs(false);
    m_editor->setIndentationWidth(2);
    m_editor->setTabWidth(2);
    m_editor->setAutoIndent(true);
    m_editor->setIndentationGuides(true);
    m_editor->setCaretLineVisible(true);
    m_editor->setCaretLineBackgroundColor(QColor::fromRgba(0xFFF5F8FF));
    m_editor->setWrapMode(QsciScintilla::WrapNone);
    m_editor->setFrameShape(QFrame::NoFrame);
    // Undo and redo are the window's keys: they reach the pane's typing first and then the
    // card's history (see undoTyping).
    for (const auto command : {QsciCommand::Undo, QsciCommand::Redo}) {
        if (QsciCommand* c = m_editor->standardCommands()->find(command)) {
            c->setKey(0);
            c->setAlternateKey(0);
        }
    }
    // The right-click menu's undo and redo are the same keys' (createContextMenu).
    m_editor->installEventFilter(this);
    m_editor->viewport()->installEventFilter(this);
    // Lines that only moved (a change above them added or removed lines) are drawn again
    // without measuring their text again.
    m_editor->SendScintilla(QsciScintilla::SCI_SETLAYOUTCACHE, QsciScintilla::SC_CACHE_PAGE);
    m_editor->SendScintilla(QsciScintilla::SCI_SETSCROLLWIDTHTRACKING, 1);
    m_editor->SendScintilla(QsciScintilla::SCI_SETSCROLLWIDTH, 1);
    // The error position: a red squiggle under the offending character and a mark in the
    // line-number margin.
    m_editor->indicatorDefine(QsciScintilla::SquiggleLowIndicator, kErrorIndicator);
    m_editor->setIndicatorForegroundColor(QColor::fromRgba(screen::errorText), kErrorIndicator);
    m_editor->markerDefine(QsciScintilla::RightArrow, kErrorMarker);
    m_editor->setMarkerBackgroundColor(QColor::fromRgba(screen::errorText), kErrorMarker);
    m_editor->setMarkerForegroundColor(QColor::fromRgba(screen::errorText), kErrorMarker);
    layout->addWidget(m_editor, 1);

    auto* message = new MessageLine(this);
    message->setWordWrap(true);
    message->setCursor(Qt::PointingHandCursor);
    message->onClick = [this] {
        if (const PaneAssist::Mark* mark = m_assist->shownMark())
            m_assist->goTo(*mark);
    };
    m_error = message;
    m_error->setObjectName(QStringLiteral("jsonError"));
    m_error->setFont(screen::font(screen::Role::bodySmall, 13));
    QPalette pal = m_error->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(screen::errorText));
    m_error->setPalette(pal);
    // However long the message, it never widens the pane: it is shortened instead.
    m_error->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_error->setMinimumWidth(1);
    m_error->hide();
    layout->addWidget(m_error);
    // The one-click fix of the problem described above it.
    m_fixButton = new QToolButton(this);
    m_fixButton->setObjectName(QStringLiteral("jsonFix"));
    m_fixButton->setAutoRaise(true);
    m_fixButton->setToolTip(QStringLiteral("Ctrl+."));
    m_fixButton->hide();
    layout->addWidget(m_fixButton, 0, Qt::AlignLeft);

    m_assist = new PaneAssist(m_editor, this);
    m_assist->setCardKnowledge(content == Content::card);
    connect(m_fixButton, &QToolButton::clicked, this, [this] {
        if (const PaneAssist::Mark* mark = m_assist->shownMark())
            m_assist->applyFix(*mark);
    });
    // A fix reaches the card at once, as one step of its history.
    connect(m_assist, &PaneAssist::fixed, this, [this] {
        m_pause->start();
        flush();
    });
    connect(m_assist, &PaneAssist::marksChanged, this, &JsonEditor::showMarks);
    connect(m_assist, &PaneAssist::caretBlockChanged, this, &JsonEditor::caretBlockChanged);

    m_lintLoaded = new QTimer(this);
    m_lintLoaded->setSingleShot(true);
    m_lintLoaded->setInterval(kPauseMs);
    connect(m_lintLoaded, &QTimer::timeout, this, [this] {
        if (m_shown && !m_pause->isActive() && m_errorMessage.isEmpty() &&
            m_assist->marks().empty())
            markLint(*m_shown);
    });
    m_pause = new QTimer(this);
    m_pause->setSingleShot(true);
    m_pause->setInterval(kPauseMs);
    connect(m_pause, &QTimer::timeout, this, &JsonEditor::report);
    connect(m_editor, &QsciScintilla::textChanged, this, [this] {
        if (!m_loading)
            m_pause->start();
    });
    connect(m_editor, &QsciScintilla::cursorPositionChanged, this, [this] {
        // The control tells of the caret it moved itself with the new text only when it
        // next draws: the author has moved it when it is elsewhere.
        if (m_braceMatchPaused && !m_loading &&
            m_editor->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS) != m_pausedAt) {
            m_braceMatchPaused = false;
            m_editor->setBraceMatching(QsciScintilla::SloppyBraceMatch);
        }
    });

    auto* find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, &JsonEditor::openFind);
    auto* findNextKey = new QShortcut(QKeySequence::FindNext, this);
    findNextKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(findNextKey, &QShortcut::activated, this, [this] { findNext(true); });
    auto* findPreviousKey = new QShortcut(QKeySequence::FindPrevious, this);
    findPreviousKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(findPreviousKey, &QShortcut::activated, this, [this] { findNext(false); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), m_findBar);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        m_findBar->hide();
        m_editor->setFocus();
    });
    connect(m_findText, &QLineEdit::returnPressed, this, [this] { findNext(true); });
    connect(m_findText, &QLineEdit::textChanged, this, [this] {
        // Searching as one types starts again from where the match began.
        int line = 0;
        int index = 0;
        int lineTo = 0;
        int indexTo = 0;
        m_editor->getSelection(&line, &index, &lineTo, &indexTo);
        if (line >= 0 && m_editor->hasSelectedText())
            m_editor->setCursorPosition(line, index);
        findNext(true);
    });
    connect(previous, &QToolButton::clicked, this, [this] { findNext(false); });
    connect(next, &QToolButton::clicked, this, [this] { findNext(true); });
    connect(close, &QToolButton::clicked, this, [this] {
        m_findBar->hide();
        m_editor->setFocus();
    });
}

QString JsonEditor::format(const Json* map) {
    return QString::fromStdString(formatCardText(map ? *map : Json()));
}

void JsonEditor::setDocument(std::shared_ptr<const Json> map, const std::optional<QString>& text,
                             bool isCard) {
    const QByteArray shown = text ? text->toUtf8() : formatted(map);
    // The same map again (the palette arriving, a failed upload, or a step back to the card
    // whose text the author then typed over): only a text that differs is loaded.
    if (m_shownOnce && map == m_shown && documentBytes() == std::string_view(shown))
        return;
    m_shown = map;
    m_pause->stop();
    m_loading = true;
    // Matching the root brace the caret lands next to means scanning the whole text; it
    // waits until the author moves the caret.
    m_editor->setBraceMatching(QsciScintilla::NoBraceMatch);
    m_braceMatchPaused = true;
    replaceText(shown, true);
    m_pausedAt = m_editor->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
    if (isCard && map) {
        // The next edit is read against the card this text stands for.
        m_readText.assign(shown.constData(), std::size_t(shown.size()));
        m_readCard = map;
    }
    // The card's history owns every state the card went through.
    m_editor->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    m_shownOnce = true;
    m_loading = false;
    clearError();
    if (isCard)
        m_lintLoaded->start();
    else
        m_pause->start();
    emit editStateChanged();
}

std::string_view JsonEditor::documentBytes() const {
    // Scintilla's own buffer: no copy of a large card to compare or to diff.
    const auto* data = reinterpret_cast<const char*>(
        m_editor->SendScintilla(QsciScintilla::SCI_GETCHARACTERPOINTER));
    const auto length = std::size_t(m_editor->SendScintilla(QsciScintilla::SCI_GETLENGTH));
    return data ? std::string_view(data, length) : std::string_view();
}

JsonEditor::Replacement JsonEditor::smallestReplacement(std::string_view before,
                                                        std::string_view after) {
    const std::size_t shorter = std::min(before.size(), after.size());
    std::size_t head = 0;
    while (head < shorter && before[head] == after[head])
        ++head;
    std::size_t tail = 0;
    while (tail < shorter - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    // Never inside a character: both ends fall between whole UTF-8 sequences.
    const auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    while (head > 0 && head < before.size() && continuation(before[head]))
        --head;
    while (tail > 0 && tail < before.size() && continuation(before[before.size() - tail]))
        --tail;
    return Replacement{head, before.size() - tail, after.size() - tail};
}

void JsonEditor::replaceText(const QByteArray& text, bool keepPlace) {
    const std::string_view after(text.constData(), std::size_t(text.size()));
    const Replacement change = smallestReplacement(documentBytes(), after);
    if (change.from == change.to && change.from == change.toAfter)
        return;
    const int firstLine = m_editor->firstVisibleLine();
    int caretLine = 0;
    int caretIndex = 0;
    m_editor->getCursorPosition(&caretLine, &caretIndex);
    const int onScreen = int(m_editor->SendScintilla(QsciScintilla::SCI_LINESONSCREEN));
    const bool caretInView = caretLine >= firstLine && caretLine < firstLine + onScreen;
    const auto caret = std::size_t(m_editor->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS));
    const auto anchor = std::size_t(m_editor->SendScintilla(QsciScintilla::SCI_GETANCHOR));
    const int linesBefore = m_editor->lines();
    const std::size_t replacedWidth = longestLine(documentBytes(), change.from, change.to);
    // A read-only pane (while comparing) still shows what it is given.
    const bool readOnly = m_editor->isReadOnly();
    m_editor->setReadOnly(false);
    // One step of the control's undo: the text before and after, nothing in between.
    m_editor->SendScintilla(QsciScintilla::SCI_BEGINUNDOACTION);
    m_editor->SendScintilla(QsciScintilla::SCI_SETTARGETRANGE, (unsigned long)change.from,
                            long(change.to));
    m_editor->SendScintilla(QsciScintilla::SCI_REPLACETARGET, long(change.toAfter - change.from),
                            text.constData() + change.from);
    m_editor->SendScintilla(QsciScintilla::SCI_ENDUNDOACTION);
    m_editor->setReadOnly(readOnly);
    if (!keepPlace)
        return;
    // Before the change nothing moved, nor on the lines after it while no lines came or
    // went: a selection there stays. Elsewhere the caret keeps its line and column, as the
    // view keeps its lines.
    const int lastChanged = int(m_editor->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION,
                                                        (unsigned long)change.toAfter));
    const long shift = long(change.toAfter) - long(change.to);
    const bool sameLines = m_editor->lines() == linesBefore;
    const auto stays = [&](std::size_t position) {
        if (position <= change.from)
            return true;
        if (!sameLines || position < change.to)
            return false;
        return m_editor->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION,
                                       (unsigned long)(long(position) + shift)) > lastChanged;
    };
    const int lastLine = std::max(0, m_editor->lines() - 1);
    if (!stays(caret) || !stays(anchor)) {
        // On its line, also when the line is shorter now (an index past its end is taken as
        // a place on a later line).
        caretLine = std::min(caretLine, lastLine);
        const int lineLength = int(m_editor->text(caretLine).remove(QLatin1Char('\n')).length());
        m_editor->setCursorPosition(caretLine, std::min(caretIndex, lineLength));
    }
    // Keep the part of the card the author was looking at, so a structural edit does not
    // jump to the top; the caret stays on its line when that line was in view.
    m_editor->setFirstVisibleLine(std::min(firstLine, lastLine));
    if (caretInView) {
        // Only when it left the view: enforcing the visible policy would centre it.
        m_editor->getCursorPosition(&caretLine, &caretIndex);
        const int first = m_editor->firstVisibleLine();
        if (caretLine < first || caretLine >= first + onScreen)
            m_editor->ensureLineVisible(caretLine);
    }
    // A long one-line card leaves the view scrolled far to the right; the formatted text
    // starts at the left edge. The scroll width is found again only when the widest line
    // may have gone (a monospace font: bytes stand for width, within what a character of
    // three bytes takes on screen); it repaints the whole view.
    const std::string_view now = documentBytes();
    showLineStarts(replacedWidth * 3 >= longestLine(now, 0, now.size()) * 2);
}

std::size_t JsonEditor::longestLine(std::string_view text, std::size_t from, std::size_t to) {
    std::size_t begin = from;
    while (begin > 0 && text[begin - 1] != '\n')
        --begin;
    std::size_t longest = 0;
    while (begin < text.size()) {
        const std::size_t end = std::min(text.find('\n', begin), text.size());
        longest = std::max(longest, end - begin);
        if (end >= to)
            break;
        begin = end + 1;
    }
    return longest;
}

QByteArray JsonEditor::formatted(const std::shared_ptr<const Json>& map) {
    for (const auto& [shown, text] : m_formatted) {
        if (map && shown.lock() == map)
            return text;
    }
    const std::string bytes = formatCardText(map ? *map : Json());
    QByteArray text(bytes.data(), qsizetype(bytes.size()));
    if (map) {
        std::erase_if(m_formatted, [](const auto& entry) { return entry.first.expired(); });
        if (m_formatted.size() >= 4)
            m_formatted.erase(m_formatted.begin());
        m_formatted.emplace_back(map, text);
    }
    return text;
}

void JsonEditor::flush() {
    if (m_pause->isActive()) {
        m_pause->stop();
        report();
    }
}

bool JsonEditor::hasOwnEdits() const {
    // Data sets reach the card's history whatever they hold; only a pause can be pending.
    if (m_content == Content::dataSets)
        return m_pause->isActive();
    return m_pause->isActive() || !m_errorMessage.isEmpty();
}

void JsonEditor::setPlainText(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    if (m_shownOnce && documentBytes() == std::string_view(bytes))
        return;
    m_pause->stop();
    m_loading = true;
    // Undo puts back a text the sideways scroll of the one replaced means nothing for.
    replaceText(bytes, true);
    m_editor->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    m_shownOnce = true;
    m_loading = false;
    clearError();
    reportDataSets();
    emit editStateChanged();
}

void JsonEditor::showLineStarts(bool findScrollWidth) {
    // The scroll width follows the new text, not the widest line the old one had.
    if (findScrollWidth)
        m_editor->SendScintilla(QsciScintilla::SCI_SETSCROLLWIDTH, 1);
    m_editor->SendScintilla(QsciScintilla::SCI_SETXOFFSET, 0);
    const long caret = m_editor->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
    const int x = int(m_editor->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0UL, caret));
    const int y = int(m_editor->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, caret));
    const QRect view = m_editor->viewport()->rect();
    if (y >= 0 && y < view.height() && x >= view.width())
        m_editor->SendScintilla(QsciScintilla::SCI_SCROLLCARET);
}

void JsonEditor::reportDataSets() {
    const QString text = m_editor->text();
    const std::string bytes = text.toStdString();
    clearError();
    if (bytes.find_first_not_of(" \t\r\n") == std::string::npos)
        return;
    try {
        readDataSets(parseCardText(bytes));
    } catch (const JsonSyntaxError& e) {
        showError(panemessages::syntaxError(bytes, e, SyntaxSubject::data), int(e.line()),
                  int(e.column()));
    } catch (const CardError& e) {
        m_errorMessage = panemessages::cardError(e.path(), e.message());
        if (!m_assist->markError(e.path(), e.message()))
            showError(m_errorMessage);
    }
}

std::optional<cardfill::Filled> JsonEditor::filledForChecks(const Json& card) const {
    return m_filler ? m_filler(card) : std::nullopt;
}

void JsonEditor::markLint(const Json& card) {
    markLint(card, filledForChecks(card));
}

void JsonEditor::markLint(const Json& card, const std::optional<cardfill::Filled>& filled) {
    std::vector<cardlint::Warning> warnings = cardlint::lintCard(filled ? filled->card : card);
    if (filled) {
        for (auto& warning : warnings)
            warning.path = templatePath(warning.path, filled->childSources);
    }
    m_assist->markWarnings(warnings);
}

bool JsonEditor::undoTyping() {
    if (!hasOwnEdits() || !m_editor->isUndoAvailable())
        return false;
    m_editor->undo();
    return true;
}

bool JsonEditor::redoTyping() {
    if (!m_editor->isRedoAvailable())
        return false;
    m_editor->redo();
    return true;
}

void JsonEditor::setTextAsTyped(const QString& text) {
    m_editor->setText(text);
    m_editor->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    emit editStateChanged();
}

QString JsonEditor::text() const {
    return m_editor->text();
}

QString JsonEditor::errorText() const {
    return m_errorMessage;
}

bool JsonEditor::findBarVisible() const {
    return !m_findBar->isHidden();
}

void JsonEditor::openFind() {
    if (m_editor->hasSelectedText() && !m_editor->selectedText().contains(QLatin1Char('\n')))
        m_findText->setText(m_editor->selectedText());
    m_findBar->show();
    m_findText->setFocus();
    m_findText->selectAll();
}

bool JsonEditor::findNext(bool forward) {
    const QString needle = m_findText->text();
    if (needle.isEmpty())
        return false;
    int line = 0;
    int index = 0;
    if (!forward && m_editor->hasSelectedText()) {
        int lineTo = 0;
        int indexTo = 0;
        m_editor->getSelection(&line, &index, &lineTo, &indexTo);
    } else {
        m_editor->getCursorPosition(&line, &index);
    }
    const bool found = m_editor->findFirst(needle, false, false, false, true, forward, line, index);
    QPalette pal = m_findText->palette();
    pal.setColor(QPalette::Base, found ? Qt::white : QColor::fromRgba(0xFFFFEBEE));
    m_findText->setPalette(pal);
    return found;
}

std::shared_ptr<const Json> JsonEditor::readChanged(const std::string& bytes,
                                                    std::optional<std::size_t>& block) const {
    if (!m_readCard || !m_readCard->is_object())
        return nullptr;
    const Replacement change = smallestReplacement(m_readText, bytes);
    if (change.from == change.to && change.to == change.toAfter)
        return m_readCard;
    const auto blocks = jsonpane::rootChildren(m_readText);
    if (!blocks)
        return nullptr;
    // The change lies inside one block: the text around it reads as before.
    const auto inside = std::find_if(blocks->begin(), blocks->end(), [&](const jsonpane::Span& b) {
        return change.from >= b.begin && change.to <= b.end;
    });
    if (inside == blocks->end())
        return nullptr;
    const std::size_t index = std::size_t(inside - blocks->begin());
    const std::size_t end = inside->end + change.toAfter - change.to;
    Json read;
    try {
        // Two levels down: the root object and its "children".
        read = parseCardText(std::string_view(bytes).substr(inside->begin, end - inside->begin),
                             kMaxNestingDepth - 2);
    } catch (const JsonSyntaxError&) {
        // Read whole, so the error is placed in the whole text.
        return nullptr;
    }
    if (!read.is_object())
        return nullptr;
    auto card = std::make_shared<Json>(*m_readCard);
    Json& children = (*card)["children"];
    if (!children.is_array() || index >= children.size())
        return nullptr;
    children[index] = std::move(read);
    block = index;
    return card;
}

void JsonEditor::report() {
    if (m_content == Content::dataSets) {
        // Kept as written whatever it holds; what does not read is marked.
        const QString text = m_editor->text();
        if (m_handler)
            m_handler(text, nullptr);
        emit reported(text);
        reportDataSets();
        m_editor->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
        emit editStateChanged();
        return;
    }
    const QString text = m_editor->text();
    std::string bytes(documentBytes());
    // Read once: the same map is the card's from here on, so it is shared, never copied.
    const std::shared_ptr<const Json> before = m_readCard;
    std::optional<std::size_t> changedBlock;
    std::shared_ptr<const Json> read = readChanged(bytes, changedBlock);
    try {
        if (!read)
            read = std::make_shared<const Json>(parseCardText(bytes));
    } catch (const JsonSyntaxError& e) {
        showError(panemessages::syntaxError(bytes, e), int(e.line()), int(e.column()));
        emit editStateChanged();
        return;
    }
    m_readText = std::move(bytes);
    m_readCard = read;
    const Json& card = *read;
    // The reader's own verdict, with the path of the value it refuses, as the preview reads
    // the card (whole, with form state).
    std::optional<CardError> cardError;
    const std::optional<cardfill::Filled> filled = filledForChecks(card);
    // The blocks of the card checked last that this edit left alone read as they did.
    JsonToNodeParser::KeepChild keep;
    const auto* checked = dynamic_cast<const ColumnNode*>(m_checkedRoot.get());
    if (!filled && changedBlock && before && before == m_checkedCard && checked &&
        card.contains("children") && checked->children.size() == card["children"].size()) {
        keep = [changed = *changedBlock, nodes = checked->children](
                   std::size_t index, const Json&) -> std::shared_ptr<AstNode> {
            return index != changed && index < nodes.size() ? nodes[index] : nullptr;
        };
    }
    m_checkedCard.reset();
    m_checkedRoot.reset();
    try {
        const ScopedDiagnosticSink quiet([](const std::string&) {});
        auto config = std::make_shared<TempWidgetConfig>();
        config->nodeController = std::make_shared<NodeController>();
        auto root = JsonToNodeParser::instance().toNode(filled ? filled->card : card, nullptr,
                                                        config, true, keep);
        if (!filled) {
            m_checkedCard = read;
            m_checkedRoot = std::move(root);
        }
    } catch (const CardError& e) {
        cardError =
            filled ? CardError(templatePath(e.path(), filled->childSources), e.message()) : e;
    }
    std::optional<QString> refusal;
    if (m_handler)
        refusal = m_handler(text, read);
    emit reported(text);
    clearError();
    if (cardError) {
        m_errorMessage = panemessages::cardError(cardError->path(), cardError->message());
        if (!m_assist->markError(cardError->path(), cardError->message()))
            showError(m_errorMessage);
    } else if (refusal) {
        showError(*refusal);
    }
    if (!refusal) {
        // The typing is a step of the card's history now; undoing it is the card's job.
        m_editor->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    }
    markLint(card, filled);
    emit editStateChanged();
}

void JsonEditor::showMarks() {
    const PaneAssist::Mark* mark = m_assist->shownMark();
    auto* line = static_cast<MessageLine*>(m_error);
    if (!mark && m_errorMessage.isEmpty()) {
        line->setMessage({});
        m_error->hide();
        m_fixButton->hide();
        return;
    }
    const bool error = !mark || mark->error;
    QPalette pal = m_error->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(error ? screen::errorText : 0xFF9A6700));
    m_error->setPalette(pal);
    line->setMessage(mark ? mark->message : m_errorMessage);
    m_error->show();
    if (mark && mark->fix) {
        m_fixButton->setText(panemessages::fix(*mark->fix));
        m_fixButton->show();
    } else {
        m_fixButton->hide();
    }
}

bool JsonEditor::selectBlock(int index) {
    return m_assist->selectBlock(index);
}

void JsonEditor::showError(const QString& message, int line, int column) {
    clearError();
    m_errorMessage = message;
    if (line > 0) {
        m_errorPos = {line, column};
        m_assist->markSyntaxError(message, line, column);
    }
    showMarks();
}

void JsonEditor::clearError() {
    m_errorMessage.clear();
    m_errorPos = {0, 0};
    m_assist->clearMarks();
}
