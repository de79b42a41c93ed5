/*
 * Adds card-aware help to a QsciScintilla: marks for errors and warnings, a completion list, hover
 * explanations, quick fixes, block selection and tracking of the caret's block. Every question
 * reads Scintilla's buffer through bytes() and hands byte offsets to the jsonpane functions, so
 * the positions they return go straight back to Scintilla. Marks live in two sets with their own
 * indicator and marker numbers: m_marks, which markError, markSyntaxError and markWarnings add to
 * and clearMarks empties, and m_dataMarks, which setDataMarks replaces as a whole. showCompletion
 * fills m_completion, m_completionPosition and m_completionLabels together, and onListActivated
 * relies on the three matching.
 */
#include "editor/json_pane/pane_assist.h"

#include "editor/json_pane/pane_messages.h"
#include "editor/screen/screen_style.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QToolTip>

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <Qsci/qsciscintilla.h>

#include <algorithm>

namespace {

constexpr int kErrorIndicator = 8; // shared with the pane's syntax-error squiggle
constexpr int kWarningIndicator = 9;
constexpr int kErrorMarker = 1;
constexpr int kWarningMarker = 2;
// The data's problems: the same looks, numbers of their own so each set clears alone.
constexpr int kDataErrorIndicator = 10;
constexpr int kDataWarningIndicator = 11;
constexpr int kDataErrorMarker = 3;
constexpr int kDataWarningMarker = 4;
// The id passed to showUserList; onListActivated ignores lists with any other id.
constexpr int kCompletionList = 1;
// Milliseconds the mouse must rest before SCN_DWELLSTART asks explanationAt for a tooltip.
constexpr int kDwellMs = 400;
constexpr QRgb kWarningColour = 0xFFE8A317;

QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// Defines the looks of the warning and data-mark numbers, sets up the completion list and dwell
// time, frees Ctrl+Space, then connects the editor's signals and installs this object as the
// editor's event filter, which is where Ctrl+Space and Ctrl+. are handled.
PaneAssist::PaneAssist(QsciScintilla* editor, QObject* parent) : QObject(parent), m_editor(editor) {
    m_editor->indicatorDefine(QsciScintilla::DotsIndicator, kWarningIndicator);
    m_editor->setIndicatorForegroundColor(QColor::fromRgba(kWarningColour), kWarningIndicator);
    m_editor->markerDefine(QsciScintilla::RightTriangle, kWarningMarker);
    m_editor->setMarkerBackgroundColor(QColor::fromRgba(kWarningColour), kWarningMarker);
    m_editor->setMarkerForegroundColor(QColor::fromRgba(kWarningColour), kWarningMarker);
    m_editor->indicatorDefine(QsciScintilla::SquiggleLowIndicator, kDataErrorIndicator);
    m_editor->setIndicatorForegroundColor(QColor::fromRgba(screen::errorText), kDataErrorIndicator);
    m_editor->indicatorDefine(QsciScintilla::DotsIndicator, kDataWarningIndicator);
    m_editor->setIndicatorForegroundColor(QColor::fromRgba(kWarningColour), kDataWarningIndicator);
    m_editor->markerDefine(QsciScintilla::RightArrow, kDataErrorMarker);
    m_editor->setMarkerBackgroundColor(QColor::fromRgba(screen::errorText), kDataErrorMarker);
    m_editor->setMarkerForegroundColor(QColor::fromRgba(screen::errorText), kDataErrorMarker);
    m_editor->markerDefine(QsciScintilla::RightTriangle, kDataWarningMarker);
    m_editor->setMarkerBackgroundColor(QColor::fromRgba(kWarningColour), kDataWarningMarker);
    m_editor->setMarkerForegroundColor(QColor::fromRgba(kWarningColour), kDataWarningMarker);
    // The lists keep the card format's order (kinds as the parser lists them, members in
    // reading order) while typing still narrows them.
    m_editor->SendScintilla(QsciScintilla::SCI_AUTOCSETORDER, 2UL /* SC_ORDER_CUSTOM */);
    // Caps the list's width in characters; showCompletion already trims each detail to 60
    // characters.
    m_editor->SendScintilla(QsciScintilla::SCI_AUTOCSETMAXWIDTH, 80UL);
    m_editor->SendScintilla(QsciScintilla::SCI_SETMOUSEDWELLTIME, (unsigned long)kDwellMs);
    // Ctrl+Space is ours: the built-in word completion knows nothing of cards.
    for (QsciCommand* command : m_editor->standardCommands()->commands()) {
        // Both the primary and the alternate binding are cleared, so neither can start the
        // built-in completion.
        if (command->key() == (Qt::CTRL | Qt::Key_Space).toCombined())
            command->setKey(0);
        if (command->alternateKey() == (Qt::CTRL | Qt::Key_Space).toCombined())
            command->setAlternateKey(0);
    }

    connect(m_editor, &QsciScintilla::userListActivated, this, &PaneAssist::onListActivated);
    // A typed quote opens the list only where a member name goes. For example, after typing a
    // quote right after "{", the caret sits at the end of an unterminated string, which contextAt
    // reports as a key.
    connect(m_editor, &QsciScintillaBase::SCN_CHARADDED, this, [this](int ch) {
        if (ch != '"' || !m_cardKnowledge)
            return;
        const long position = m_editor->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
        const auto context = jsonpane::contextAt(bytes(), std::size_t(position));
        if (context.place == jsonpane::Context::Place::key)
            showCompletion();
    });
    connect(m_editor, &QsciScintillaBase::SCN_DWELLSTART, this, [this](int position, int x, int y) {
        const QString text = explanationAt(position);
        if (text.isEmpty())
            return;
        // The tooltip goes one line below the dwell point, so it does not cover the text being
        // explained.
        const int lineHeight = int(m_editor->SendScintilla(QsciScintilla::SCI_TEXTHEIGHT, 0UL));
        QToolTip::showText(m_editor->viewport()->mapToGlobal(QPoint(x, y + lineHeight)), text,
                           m_editor->viewport());
    });
    connect(m_editor, &QsciScintillaBase::SCN_DWELLEND, this,
            [](int, int, int) { QToolTip::hideText(); });
    // caretBlock walks the text on every caret move, but the signal is emitted only when the block
    // index changes, including to or from -1.
    connect(m_editor, &QsciScintilla::cursorPositionChanged, this, [this] {
        const int block = caretBlock();
        if (block != m_caretBlock) {
            m_caretBlock = block;
            emit caretBlockChanged(block);
        }
    });
    m_editor->installEventFilter(this);
}

// The view points into Scintilla's own storage, so it must not be kept once the text changes.
std::string_view PaneAssist::bytes() const {
    // Scintilla's own buffer: no copy of a large card on every question.
    const auto* data = reinterpret_cast<const char*>(
        m_editor->SendScintilla(QsciScintilla::SCI_GETCHARACTERPOINTER));
    const auto length = std::size_t(m_editor->SendScintilla(QsciScintilla::SCI_GETLENGTH));
    return data ? std::string_view(data, length) : std::string_view();
}

bool PaneAssist::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The modifiers must be exactly Control, so Ctrl+Shift+Space and similar keys reach the
        // editor untouched.
        if (key->modifiers() == Qt::ControlModifier && key->key() == Qt::Key_Space) {
            showCompletion();
            return true;
        }
        if (key->modifiers() == Qt::ControlModifier && key->key() == Qt::Key_Period) {
            applyFixAtCaret();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Clamps the span to the text's length and takes the margin line from its start. An empty span
// gets only the margin marker, no underline. The stored Mark keeps the clamped span.
void PaneAssist::addMark(Mark mark, int indicator, int marker, std::vector<Mark>& into) {
    const std::size_t length = bytes().size();
    mark.span.end = std::min(mark.span.end, length);
    mark.line = int(m_editor->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION,
                                            (unsigned long)mark.span.begin));
    m_editor->SendScintilla(QsciScintilla::SCI_SETINDICATORCURRENT, indicator);
    if (mark.span.end > mark.span.begin)
        m_editor->SendScintilla(QsciScintilla::SCI_INDICATORFILLRANGE,
                                (unsigned long)mark.span.begin,
                                long(mark.span.end - mark.span.begin));
    m_editor->markerAdd(mark.line, marker);
    into.push_back(std::move(mark));
}

// Only the data set is cleared and rebuilt; m_marks and its indicators stay as they are.
void PaneAssist::setDataMarks(std::vector<Mark> marks) {
    const long length = m_editor->SendScintilla(QsciScintilla::SCI_GETLENGTH);
    for (const int indicator : {kDataErrorIndicator, kDataWarningIndicator}) {
        m_editor->SendScintilla(QsciScintilla::SCI_SETINDICATORCURRENT, indicator);
        m_editor->SendScintilla(QsciScintilla::SCI_INDICATORCLEARRANGE, 0UL, length);
    }
    m_editor->markerDeleteAll(kDataErrorMarker);
    m_editor->markerDeleteAll(kDataWarningMarker);
    m_dataMarks.clear();
    for (Mark& mark : marks) {
        const bool error = mark.error;
        addMark(std::move(mark), error ? kDataErrorIndicator : kDataWarningIndicator,
                error ? kDataErrorMarker : kDataWarningMarker, m_dataMarks);
    }
    emit marksChanged();
}

bool PaneAssist::markError(const std::string& path, const std::string& message) {
    const std::string_view text = bytes();
    // Returns false when the path names nothing in the text, and no mark is added.
    const auto located = jsonpane::locate(text, jsonpane::parsePath(path));
    if (!located)
        return false;
    Mark mark;
    mark.error = true;
    mark.message = panemessages::cardError(path, message);
    mark.span = located->value;
    // A container is narrowed so its squiggle does not cover a whole block: for "param": {...} it
    // lands on "param" with its quotes, and for a keyless container such as the root or an array
    // element it lands on the opening bracket only.
    if (mark.span.end > mark.span.begin + 1 &&
        (text[mark.span.begin] == '{' || text[mark.span.begin] == '['))
        mark.span =
            located->key ? *located->key : jsonpane::Span{mark.span.begin, mark.span.begin + 1};
    mark.fix = jsonpane::fixForError(text, path, message);
    addMark(std::move(mark), kErrorIndicator, kErrorMarker, m_marks);
    emit marksChanged();
    return true;
}

// The line and column are 1-based. A position past the line's end moves to its last character: on
// a line spanning offsets 10 to 12, column 5 gives min(14, 12) = 12, which becomes 11 with length
// 1. An empty line gives a zero-length span, so only the margin marker shows.
void PaneAssist::markSyntaxError(const QString& message, int line, int column) {
    const long lineStart =
        m_editor->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, (unsigned long)(line - 1));
    const long lineEnd =
        m_editor->SendScintilla(QsciScintilla::SCI_GETLINEENDPOSITION, (unsigned long)(line - 1));
    if (lineStart < 0)
        return;
    long pos = std::min(lineStart + std::max(0, column - 1), lineEnd);
    long length = 1;
    if (pos >= lineEnd) {
        // At the end of a line (or of the text) mark the line's last character instead.
        pos = std::max(lineStart, lineEnd - 1);
        length = lineEnd > lineStart ? 1 : 0;
    }
    Mark mark;
    mark.error = true;
    mark.message = message;
    mark.span = jsonpane::Span{std::size_t(pos), std::size_t(pos + length)};
    addMark(std::move(mark), kErrorIndicator, kErrorMarker, m_marks);
    emit marksChanged();
}

void PaneAssist::markWarnings(const std::vector<cardlint::Warning>& warnings) {
    using Kind = cardlint::Warning::Kind;
    const std::string_view text = bytes();
    for (const auto& warning : warnings) {
        const auto located = jsonpane::locate(text, jsonpane::parsePath(warning.path));
        // A warning whose path cannot be found in the current text is dropped silently; the others
        // are still marked.
        if (!located)
            continue;
        Mark mark;
        mark.message = panemessages::warning(warning);
        const bool onName = warning.kind == Kind::unknownMember ||
                            warning.kind == Kind::childrenOutsideColumn ||
                            warning.kind == Kind::missingMember;
        // Warnings about a member name go on the name. A missing member with no name to point at,
        // such as the root or an array element, gets only the container's first character.
        if (onName && located->key)
            mark.span = *located->key;
        else if (warning.kind == Kind::missingMember)
            mark.span = jsonpane::Span{located->value.begin, located->value.begin + 1};
        else
            mark.span = located->value;
        mark.fix = jsonpane::fixForWarning(text, warning);
        addMark(std::move(mark), kWarningIndicator, kWarningMarker, m_marks);
    }
    emit marksChanged();
}

// Leaves m_dataMarks and its indicators and markers in place; only the card's own errors and
// warnings go.
void PaneAssist::clearMarks() {
    m_marks.clear();
    const long length = m_editor->SendScintilla(QsciScintilla::SCI_GETLENGTH);
    for (const int indicator : {kErrorIndicator, kWarningIndicator}) {
        m_editor->SendScintilla(QsciScintilla::SCI_SETINDICATORCURRENT, indicator);
        m_editor->SendScintilla(QsciScintilla::SCI_INDICATORCLEARRANGE, 0UL, length);
    }
    m_editor->markerDeleteAll(kErrorMarker);
    m_editor->markerDeleteAll(kWarningMarker);
    emit marksChanged();
}

// Any error wins over every warning, searching m_marks before m_dataMarks; with no error, the
// first mark of m_marks, then of m_dataMarks, and null when both are empty.
const PaneAssist::Mark* PaneAssist::shownMark() const {
    for (const auto* marks : {&m_marks, &m_dataMarks}) {
        for (const auto& mark : *marks) {
            if (mark.error)
                return &mark;
        }
    }
    if (!m_marks.empty())
        return &m_marks.front();
    return m_dataMarks.empty() ? nullptr : &m_dataMarks.front();
}

bool PaneAssist::applyFix(const Mark& mark) {
    if (!mark.fix)
        return false;
    // Copied before the edit, so the replacement does not depend on mark still existing once the
    // text changes.
    const jsonpane::Fix fix = *mark.fix;
    m_editor->SendScintilla(QsciScintilla::SCI_SETTARGETRANGE, (unsigned long)fix.replace.begin,
                            long(fix.replace.end));
    m_editor->SendScintilla(QsciScintilla::SCI_REPLACETARGET, long(fix.insert.size()),
                            fix.insert.c_str());
    // The caret ends after the inserted text, for example at 25 when 5 bytes are inserted at 20.
    m_editor->SendScintilla(QsciScintilla::SCI_GOTOPOS,
                            (unsigned long)(fix.replace.begin + fix.insert.size()));
    emit fixed();
    return true;
}

bool PaneAssist::applyFixAtCaret() {
    const auto caret = std::size_t(m_editor->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS));
    // The span counts as under the caret at both ends, so a caret just after the marked text still
    // finds it. Only m_marks is searched here; otherwise the shown mark, which may be a data mark,
    // is used.
    for (const auto& mark : m_marks) {
        if (mark.fix && caret >= mark.span.begin && caret <= mark.span.end)
            return applyFix(mark);
    }
    const Mark* shown = shownMark();
    return shown && applyFix(*shown);
}

void PaneAssist::goTo(const Mark& mark) {
    m_editor->SendScintilla(QsciScintilla::SCI_GOTOPOS, (unsigned long)mark.span.begin);
    m_editor->setFocus();
}

// Returns false, with nothing shown, when card knowledge is absent, the editor is hidden, the
// caret is off every screen, or nothing completes here.
bool PaneAssist::showCompletion() {
    const long position = m_editor->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
    // Scintilla places its list on the screen under the caret, and fails without one
    // (a hidden editor, or one outside every screen).
    const QPoint caret(
        int(m_editor->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0UL, position)),
        int(m_editor->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, position)));
    if (!m_cardKnowledge || !m_editor->isVisible() ||
        !QGuiApplication::screenAt(m_editor->viewport()->mapToGlobal(caret)))
        return false;
    m_completion = jsonpane::completeAt(bytes(), std::size_t(position));
    if (m_completion.items.empty())
        return false;
    m_completionPosition = position;
    m_completionLabels.clear();
    for (const auto& item : m_completion.items) {
        QString detail = panemessages::detail(item);
        if (detail.size() > 60)
            detail = detail.left(59) + QChar(0x2026);
        // Each label is the item's name, a dash and its detail; a detail over 60 characters
        // becomes 59 characters and an ellipsis.
        m_completionLabels << fromStd(item.label) + QStringLiteral("  — ") + detail;
    }
    m_editor->showUserList(kCompletionList, m_completionLabels);
    return true;
}

bool PaneAssist::completionVisible() const {
    return m_editor->isListActive();
}

void PaneAssist::onListActivated(int id, const QString& chosen) {
    if (id != kCompletionList)
        return;
    // The chosen text is matched back to its item by label, so two identical labels both resolve
    // to the first item.
    const auto index = m_completionLabels.indexOf(chosen);
    if (index < 0 || index >= qsizetype(m_completion.items.size()))
        return;
    const auto& item = m_completion.items[std::size_t(index)];
    // What was typed while the list was open is part of the name being replaced.
    const long now = m_editor->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
    // The replaced range grows by what was typed since the list opened. For example, with replace
    // 10 to 12, the list opened at 12 and the caret now at 14, the end becomes 14. Backspacing
    // past the start clamps the end to the start.
    jsonpane::Span replace = m_completion.replace;
    if (replace.end < std::size_t(m_completionPosition))
        replace.end = std::size_t(m_completionPosition);
    replace.end = std::size_t(
        std::max<long>(long(replace.end) + now - m_completionPosition, long(replace.begin)));
    // The replacement is one undo step, and the caret goes to the item's own offset within the
    // inserted text.
    m_editor->SendScintilla(QsciScintilla::SCI_BEGINUNDOACTION);
    m_editor->SendScintilla(QsciScintilla::SCI_SETTARGETRANGE, (unsigned long)replace.begin,
                            long(replace.end));
    m_editor->SendScintilla(QsciScintilla::SCI_REPLACETARGET, long(item.insert.size()),
                            item.insert.c_str());
    m_editor->SendScintilla(QsciScintilla::SCI_ENDUNDOACTION);
    m_editor->SendScintilla(QsciScintilla::SCI_GOTOPOS,
                            (unsigned long)(replace.begin + item.caret));
}

QString PaneAssist::explanationAt(int position) const {
    if (position < 0)
        return {};
    QString text =
        m_cardKnowledge
            ? panemessages::explanation(jsonpane::explainAt(bytes(), std::size_t(position)))
            : QString();
    // Each prepend puts its text on top, separated by a blank line: mark messages end above
    // m_explain's text, which ends above the card explanation, and messages from m_marks end above
    // those from m_dataMarks.
    const auto prepend = [&text](const QString& more) {
        if (!more.isEmpty())
            text = more + (text.isEmpty() ? QString() : QStringLiteral("\n\n") + text);
    };
    if (m_explain)
        prepend(m_explain(position));
    for (const auto* marks : {&m_dataMarks, &m_marks}) {
        for (const auto& mark : *marks) {
            // The span's end is exclusive here, unlike applyFixAtCaret's test, since a hover names
            // the character under the mouse.
            if (std::size_t(position) >= mark.span.begin && std::size_t(position) < mark.span.end)
                prepend(mark.message);
        }
    }
    return text;
}

bool PaneAssist::selectBlock(int index) {
    // The element children[index] of the root; a negative index returns false.
    jsonpane::Path path{jsonpane::Segment{"children", -1}, jsonpane::Segment{{}, index}};
    const auto located = jsonpane::locate(bytes(), path);
    if (!located || index < 0)
        return false;
    const auto begin = (unsigned long)located->value.begin;
    const auto end = (unsigned long)located->value.end;
    // Only as far as needed: a block already on screen leaves the view where it is.
    m_editor->SendScintilla(QsciScintilla::SCI_SCROLLRANGE, end, long(begin));
    m_editor->SendScintilla(QsciScintilla::SCI_SETSEL, begin, long(end));
    m_editor->SendScintilla(QsciScintilla::SCI_SCROLLRANGE, end, long(begin));
    // Scintilla keeps a margin around the caret and leaves a view scrolled sideways where
    // it was: the lines lost their first characters. They show from their start whenever
    // both ends of the selection fit the view from there.
    const long offset = m_editor->SendScintilla(QsciScintilla::SCI_GETXOFFSET);
    if (offset > 0) {
        const auto fromStart = [this, offset](unsigned long position) {
            return m_editor->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0UL,
                                           long(position)) +
                   offset;
        };
        // The viewport's width less the width of two digits, so neither end lands right against
        // the edge.
        const long room = m_editor->viewport()->width() -
                          m_editor->SendScintilla(QsciScintilla::SCI_TEXTWIDTH,
                                                  QsciScintilla::STYLE_DEFAULT, "00");
        if (fromStart(begin) <= room && fromStart(end) <= room)
            m_editor->SendScintilla(QsciScintilla::SCI_SETXOFFSET, 0UL);
    }
    return true;
}

int PaneAssist::caretBlock() const {
    const long position = m_editor->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
    const auto context = jsonpane::contextAt(bytes(), std::size_t(position));
    // Frames run outermost first: the root, its "children" array, then the element. The index is
    // returned only when the third frame's path is exactly children[n]; the caret at the root
    // level, or in some other member's array, gives -1.
    if (context.frames.size() < 3)
        return -1;
    const auto& path = context.frames[2].path;
    if (path.size() != 2 || path[0].key != "children" || path[1].index < 0)
        return -1;
    return int(path[1].index);
}
