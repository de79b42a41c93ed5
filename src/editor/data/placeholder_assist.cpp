/*
 * Drives the placeholder help in the JSON card pane: highlighting, hover values, name completion
 * and problem marks. Each text change restarts a zero-interval single-shot timer whose timeout
 * calls highlight, which scans the string values for placeholders and fills a Scintilla indicator
 * over them. Hovers reach valueAt through the pane assist's explainer. valueAt finds the
 * placeholder with placeholderAt, takes the template card from templateCard, and asks
 * cardfill::placesAt and evaluate for a value per place. Typing "${" or Ctrl+Space runs showNames,
 * which stores the offered paths, the span to replace and the caret position. onListActivated
 * reads that stored state, so it depends on a prior showNames call. refreshMarks turns the
 * controller's fill diagnostics into marks on the pane.
 */
#include "editor/data/placeholder_assist.h"

#include "editor/json_pane/pane_messages.h"

#include "card/json_text.h"
#include "editor/home_controller.h"
#include "editor/json_pane/json_editor.h"
#include "editor/json_pane/pane_assist.h"
#include "editor/screen/outside_text.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>

#include <Qsci/qsciscintilla.h>

namespace {

// Indicator slot for the placeholder highlight; the constructor's define and colour calls and
// highlight's fill calls must all use this same number.
constexpr int kPlaceholderIndicator = 12;
// User-list id passed to showUserList; onListActivated ignores activations carrying any other id.
constexpr int kNamesList = 2;
// Copies whose values a hover lists, and the paths a list offers.
constexpr std::size_t kHoverCopies = 5;
constexpr std::size_t kMaxNames = 200;
// Length limit handed to outsidetext::oneLine for each value shown in a hover or a list entry.
constexpr std::size_t kValueChars = 80;

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// A data set's value is outside text: only its start is laid out, never the whole value.
QString shortValue(const Json& value) {
    return outsidetext::oneLine(value, kValueChars);
}

// The string tokens of JSON text that are values (member names are never templated):
// [begin, end) with their quotes.
template <typename Visit> void forEachStringValue(std::string_view text, Visit visit) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('"', i);
        if (open == std::string_view::npos)
            return;
        std::size_t close = open + 1;
        // A backslash skips two bytes, so an escaped quote stays inside the string; a newline
        // stops the search because a JSON string cannot span lines.
        while (close < text.size() && text[close] != '"' && text[close] != '\n')
            close += text[close] == '\\' ? 2 : 1;
        // Unterminated string (stopped at a newline or the end): scanning resumes where it
        // stopped, so strings on later lines are still found.
        if (close >= text.size() || text[close] != '"') {
            i = close;
            continue;
        }
        std::size_t after = close + 1;
        // A string followed, after spaces or tabs, by a colon is a member name and is not visited;
        // in {"a": "${x}"} only the second token reaches visit.
        while (after < text.size() && (text[after] == ' ' || text[after] == '\t'))
            ++after;
        if (after >= text.size() || text[after] != ':')
            visit(open, close + 1);
        i = close + 1;
    }
}

// The expression text inside a placeholder span of a decoded string.
std::string expressionOf(std::string_view text, const cardfill::PlaceholderSpan& span) {
    // A closed span ends after its '}', so one byte is dropped; an open one runs to the span end.
    // E.g. the span [0,6) over "${a.b}" gives "a.b".
    const std::size_t end = span.closed ? span.end - 1 : span.end;
    return std::string(text.substr(span.begin + 2, end - span.begin - 2));
}

} // namespace

PlaceholderAssist::PlaceholderAssist(JsonEditor& pane, HomeController& controller, QObject* parent)
    : QObject(parent), m_pane(&pane), m_controller(&controller) {
    QsciScintilla* editor = pane.editor();
    // The box is translucent and drawn under the text, so the placeholder characters stay
    // readable.
    editor->indicatorDefine(QsciScintilla::FullBoxIndicator, kPlaceholderIndicator);
    editor->setIndicatorForegroundColor(QColor(0, 150, 180, 60), kPlaceholderIndicator);
    editor->SendScintilla(QsciScintilla::SCI_INDICSETUNDER, kPlaceholderIndicator, 1L);
    // Typing changes the text many times a second; the highlight follows once it settles.
    m_highlightSoon = new QTimer(this);
    m_highlightSoon->setSingleShot(true);
    // Interval 0 runs highlight on the next event-loop pass, and each textChanged restarts the
    // timer, so a burst of changes costs one rescan.
    m_highlightSoon->setInterval(0);
    connect(m_highlightSoon, &QTimer::timeout, this, &PlaceholderAssist::highlight);
    connect(editor, &QsciScintilla::textChanged, m_highlightSoon, qOverload<>(&QTimer::start));
    // The pane's assist asks this for the hover text at a byte position.
    pane.assist()->setExplainer([this](int position) { return valueAt(position); });
    connect(editor, &QsciScintilla::userListActivated, this, &PlaceholderAssist::onListActivated);
    // SCN_CHARADDED arrives after insertion, so the caret is just past the '{'. After typing "${"
    // starting at byte 10, the caret is 12, and bytes 10 and 11 are '$' and '{'.
    connect(editor, &QsciScintillaBase::SCN_CHARADDED, this, [this, editor](int ch) {
        if (ch != '{')
            return;
        const long position = editor->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
        const std::string_view text = bytes();
        // "${" opens a placeholder; "$${" is the literal text.
        if (position >= 2 && text[std::size_t(position) - 2] == '$' &&
            (position < 3 || text[std::size_t(position) - 3] != '$'))
            showNames();
    });
    // Before the pane's own Ctrl+Space: inside a placeholder the data is what is offered.
    editor->installEventFilter(this);
    // Highlights text that is already loaded before any textChanged arrives.
    highlight();
}

// Reads Scintilla's own buffer without copying; the buffer can move on the next edit, so callers
// take a fresh view each time instead of keeping one.
std::string_view PlaceholderAssist::bytes() const {
    QsciScintilla* editor = m_pane->editor();
    const auto* data = reinterpret_cast<const char*>(
        editor->SendScintilla(QsciScintilla::SCI_GETCHARACTERPOINTER));
    const auto length = std::size_t(editor->SendScintilla(QsciScintilla::SCI_GETLENGTH));
    // An editor with no buffer gives an empty view.
    return data ? std::string_view(data, length) : std::string_view();
}

bool PlaceholderAssist::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pane->editor() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only plain Ctrl+Space is taken, and only when the caret is in a placeholder and a list
        // opens; otherwise the event goes on to the pane's own completion.
        if (key->modifiers() == Qt::ControlModifier && key->key() == Qt::Key_Space) {
            const long position = m_pane->editor()->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
            const auto found = placeholderAt(std::size_t(position), true);
            if (found && showNames())
                return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void PlaceholderAssist::highlight() {
    QsciScintilla* editor = m_pane->editor();
    const std::string_view text = bytes();
    // The whole text's indicator is cleared first so spans from the previous text do not linger,
    // and the stored spans are reset to match.
    editor->SendScintilla(QsciScintilla::SCI_SETINDICATORCURRENT, kPlaceholderIndicator);
    editor->SendScintilla(QsciScintilla::SCI_INDICATORCLEARRANGE, 0UL, long(text.size()));
    m_highlighted.clear();
    // With no "${" anywhere there can be no placeholder, so the string scan is skipped.
    if (text.find("${") == std::string_view::npos)
        return;
    forEachStringValue(text, [&](std::size_t begin, std::size_t end) {
        // inside is the raw string without its quotes, and span offsets are relative to it, hence
        // the begin + 1 shift. A token at 20 with span [0,4) marks bytes 21 to 25.
        const std::string_view inside = text.substr(begin + 1, end - begin - 2);
        for (const auto& span : cardfill::placeholdersIn(inside)) {
            const std::size_t from = begin + 1 + span.begin;
            const std::size_t to = begin + 1 + span.end;
            m_highlighted.push_back(jsonpane::Span{from, to});
            editor->SendScintilla(QsciScintilla::SCI_INDICATORFILLRANGE, (unsigned long)from,
                                  long(to - from));
        }
    });
}

std::optional<PlaceholderAssist::Found> PlaceholderAssist::placeholderAt(std::size_t position,
                                                                         bool caret) const {
    const std::string_view text = bytes();
    const jsonpane::Context context =
        caret ? jsonpane::contextAt(text, position) : jsonpane::tokenAt(text, position);
    // Only a string value that is a member of an object qualifies; keys, array elements and
    // non-strings give nothing, because the path is built from the member's key.
    if (!context.token || context.tokenIsKey || context.place != jsonpane::Context::Place::value ||
        context.frames.empty() || !context.frames.back().object || context.token->empty() ||
        text[context.token->begin] != '"')
        return std::nullopt;
    const jsonpane::Span token = *context.token;
    // The raw text between the quotes (an unterminated string: up to the caret).
    const std::size_t innerEnd =
        token.end > token.begin + 1 && text[token.end - 1] == '"' && token.end - 1 > token.begin
            ? token.end - 1
            : token.end;
    // A position on or before the opening quote is outside the string's text, and the unsigned
    // offset below would otherwise wrap around.
    if (position <= token.begin)
        return std::nullopt;
    const std::string_view raw = text.substr(token.begin + 1, innerEnd - token.begin - 1);
    const std::size_t at = position - (token.begin + 1);
    // The spans are found in the raw text; the expression is read from the decoded one,
    // where the k-th placeholder is the same placeholder.
    const auto rawSpans = cardfill::placeholdersIn(raw);
    std::string decoded(raw);
    // When the raw text does not decode as a JSON string (for instance a half-typed escape),
    // decoded stays the raw text and the exception is dropped.
    try {
        decoded = parseCardText("\"" + std::string(raw) + "\"").get<std::string>();
    } catch (const std::exception&) {
    }
    const auto spans = cardfill::placeholdersIn(decoded);
    for (std::size_t k = 0; k < rawSpans.size(); ++k) {
        const auto& span = rawSpans[k];
        // A caret must be past "${" and before the '}' (anywhere after it when the placeholder is
        // unclosed); a hover counts any byte from '$' through '}'. For raw "${ab}" with span
        // [0,5), caret offsets 2 to 4 match, and hover offsets 0 to 4.
        const bool inside = caret ? at >= span.begin + 2 && (at < span.end || !span.closed)
                                  : at >= span.begin && at < span.end;
        if (!inside)
            continue;
        Found found;
        found.span = jsonpane::Span{token.begin + 1 + span.begin, token.begin + 1 + span.end};
        found.closed = span.closed;
        // The same is done when decoding left fewer placeholders than the raw text has, so that
        // spans[k] would not exist.
        if (caret || k >= spans.size()) {
            // Being typed: the expression is what stands before the caret.
            found.expression = std::string(raw.substr(span.begin + 2, at - span.begin - 2));
            found.span.end = position;
        } else {
            found.expression = expressionOf(decoded, spans[k]);
        }
        // The template path of the string is the innermost object's path plus this member's key.
        jsonpane::Path path = context.frames.back().path;
        path.push_back(jsonpane::Segment{context.key, -1});
        found.path = jsonpane::pathText(path);
        return found;
    }
    return std::nullopt;
}

std::shared_ptr<const Json> PlaceholderAssist::templateCard() const {
    try {
        Json card = parseCardText(bytes());
        // A top level that parses but is not an object also falls back to the controller's card.
        if (card.is_object())
            return std::make_shared<const Json>(std::move(card));
    } catch (const std::exception&) {
    }
    return m_controller->showMap();
}

QString PlaceholderAssist::valueAt(int position) const {
    if (position < 0)
        return {};
    const auto found = placeholderAt(std::size_t(position), false);
    if (!found)
        return {};
    const QString written = QStringLiteral("${%1}").arg(q(found->expression));
    const DataSet* set = m_controller->dataSet();
    // Without a data set, the hover still names the placeholder and says that a data set must be
    // added.
    if (!set)
        return QStringLiteral("%1：卡片还没有数据集，在“数据”中添加后这里显示它的值").arg(written);
    const auto card = templateCard();
    if (!card)
        return {};
    const QString setName = q(set->name);
    // Asks for one place more than kHoverCopies is shown. A sixth place means there are more, so
    // five lines are listed and then "…".
    const auto places = cardfill::placesAt(*card, set->data, found->path, kHoverCopies + 1);
    // No places means the repetition holding this string has empty data, so the string does not
    // appear in the filled card.
    if (places.empty())
        return QStringLiteral("%1：数据集“%2”填入后这里没有内容（重复所用的数据为空）")
            .arg(written, setName);
    const auto describe = [&](const cardfill::Place& place) {
        // Each place is evaluated on its own, so copies can show different values; a syntax error
        // or a missing name is reported in place of a value.
        const auto evaluation = cardfill::evaluate(found->expression, place);
        if (!evaluation.error.empty())
            return QStringLiteral("有语法错误：%1").arg(q(evaluation.error));
        if (!evaluation.value)
            return QStringLiteral("没有“%1”的值，原样显示").arg(q(evaluation.missing));
        return shortValue(*evaluation.value);
    };
    // A single place with fewer than two scopes gets one line; otherwise a header comes first,
    // then one line per place numbered from 1.
    if (places.size() == 1 && places.front().scopes.size() < 2)
        return QStringLiteral("%1 = %2（数据集“%3”）")
            .arg(written, describe(places.front()), setName);
    QStringList lines{QStringLiteral("%1（数据集“%2”，每份各自的值）：").arg(written, setName)};
    for (std::size_t i = 0; i < places.size() && i < kHoverCopies; ++i)
        lines << QStringLiteral("第 %1 份 = %2").arg(i + 1).arg(describe(places[i]));
    if (places.size() > kHoverCopies)
        lines << QStringLiteral("…");
    return lines.join(QLatin1Char('\n'));
}

bool PlaceholderAssist::showNames() {
    QsciScintilla* editor = m_pane->editor();
    const long position = editor->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
    const auto found = placeholderAt(std::size_t(position), true);
    const DataSet* set = m_controller->dataSet();
    const auto card = templateCard();
    // No list without a placeholder at the caret, a data set and a card; returning false lets
    // Ctrl+Space fall through to the pane.
    if (!found || !set || !card)
        return false;
    // The names offered are those of the first place only.
    const auto places = cardfill::placesAt(*card, set->data, found->path, 1);
    if (places.empty())
        return false;
    m_offered.clear();
    m_offeredPaths.clear();
    const std::string& typed = found->expression;
    for (const auto& name : cardfill::namesAt(places.front(), kMaxNames)) {
        // Prefix filter on what is typed so far: "user.n" keeps "user.name" and drops "title", and
        // an empty prefix keeps every name.
        if (name.path.compare(0, typed.size(), typed) != 0)
            continue;
        m_offeredPaths.push_back(name.path);
        // A list entry may carry a short value after the path, so the bare path is kept at the
        // same index in m_offeredPaths for insertion.
        m_offered << (name.value ? q(name.path) + QStringLiteral("  — ") + shortValue(*name.value)
                                 : q(name.path));
    }
    if (m_offered.isEmpty())
        return false;
    // The span to replace runs from just after "${" to the caret, so the typed prefix is swapped
    // for the whole path. The caret position is kept to shift this span if the caret moves before
    // a choice is made.
    m_replace = jsonpane::Span{found->span.begin + 2, std::size_t(position)};
    m_listPosition = position;
    // Scintilla places its list under the caret, and fails without a screen there.
    if (!editor->isVisible())
        return true;
    editor->SendScintilla(QsciScintilla::SCI_AUTOCSETORDER, 2UL /* SC_ORDER_CUSTOM */);
    editor->showUserList(kNamesList, m_offered);
    return true;
}

void PlaceholderAssist::onListActivated(int id, const QString& chosen) {
    if (id != kNamesList)
        return;
    // The chosen entry is matched back by its display text to the same index in m_offeredPaths.
    const auto index = m_offered.indexOf(chosen);
    if (index < 0 || std::size_t(index) >= m_offeredPaths.size())
        return;
    QsciScintilla* editor = m_pane->editor();
    // The caret may have moved since the list opened, so the replace end shifts by the same
    // amount, but never before its begin. Replace [12,14) opened at 14 with the caret now at 16
    // gives [12,16).
    const long now = editor->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
    jsonpane::Span replace = m_replace;
    replace.end =
        std::size_t(std::max<long>(long(replace.end) + now - m_listPosition, long(replace.begin)));
    std::string insert = m_offeredPaths[std::size_t(index)];
    const std::string_view text = bytes();
    // A '}' already after the span is kept and the caret jumps past it; otherwise one is inserted
    // with the path.
    const bool closed = replace.end < text.size() && text[replace.end] == '}';
    if (!closed)
        insert += '}';
    // The replacement is wrapped in one undo action, so a single undo removes it.
    editor->SendScintilla(QsciScintilla::SCI_BEGINUNDOACTION);
    editor->SendScintilla(QsciScintilla::SCI_SETTARGETRANGE, (unsigned long)replace.begin,
                          long(replace.end));
    editor->SendScintilla(QsciScintilla::SCI_REPLACETARGET, long(insert.size()), insert.c_str());
    editor->SendScintilla(QsciScintilla::SCI_ENDUNDOACTION);
    editor->SendScintilla(QsciScintilla::SCI_GOTOPOS,
                          (unsigned long)(replace.begin + insert.size() + (closed ? 1 : 0)));
}

void PlaceholderAssist::refreshMarks() {
    const FilledCard::Result& filled = m_controller->filled();
    const std::string_view text = bytes();
    const DataSet* set = m_controller->dataSet();
    const QString setName = set ? q(set->name) : QString();
    std::vector<PaneAssist::Mark> marks;
    // Each diagnostic is placed on the value at its template path in the pane's text; one whose
    // path cannot be located there gets no mark.
    for (const auto& diagnostic : filled.diagnostics) {
        const auto located = jsonpane::locate(text, jsonpane::parsePath(diagnostic.path));
        if (!located)
            continue;
        PaneAssist::Mark mark;
        mark.error = diagnostic.severity == cardfill::Diagnostic::Severity::error;
        mark.span = located->value;
        const std::string& message = diagnostic.message;
        // A missing value names the placeholder as written: mark that placeholder alone.
        const std::size_t open = message.find("${");
        const std::size_t close = message.find(" is left as written");
        if (open != std::string::npos && close != std::string::npos && close > open) {
            const std::string written = message.substr(open, close - open);
            const std::string_view token =
                text.substr(mark.span.begin, mark.span.end - mark.span.begin);
            const std::size_t at = token.find(written);
            if (at != std::string_view::npos)
                mark.span =
                    jsonpane::Span{mark.span.begin + at, mark.span.begin + at + written.size()};
            // The name shown is the message's first double-quoted part, or the placeholder as
            // written when the message has none.
            const std::size_t quote = message.find('"');
            const std::size_t endQuote = message.find('"', quote + 1);
            const QString name = quote != std::string::npos && endQuote != std::string::npos
                                     ? q(message.substr(quote + 1, endQuote - quote - 1))
                                     : q(written);
            mark.message = set ? QStringLiteral("%1：数据集“%2”中没有“%3”的值，原样显示")
                                     .arg(q(diagnostic.path), setName, name)
                               : QStringLiteral("%1：卡片还没有数据集，%2 原样显示；在“数据”中添加")
                                     .arg(q(diagnostic.path), q(written));
        } else {
            // Other diagnostics use panemessages' wording, with the set's name in front when there
            // is a set.
            const QString problem = panemessages::fillProblem(diagnostic);
            mark.message = set ? QStringLiteral("数据集“%1”：%2").arg(setName, problem) : problem;
        }
        marks.push_back(std::move(mark));
    }
    m_pane->assist()->setDataMarks(std::move(marks));
}
