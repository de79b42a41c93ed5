/*
 * Keeps a newest-first list of the button presses made in the preview, each shown as an entry with
 * its time, button text, toast and event JSON and, for a sent press, the bot's answer. addPress
 * puts each new entry at the front of both m_presses and the m_list layout, so entry i in one is
 * entry i in the other, and the layout's stretch always stays last. Trimming, setAnswer and clear
 * all rely on this pairing. A sent press starts out waiting, and setAnswer later finds it by id
 * and rewrites the labels that showAnswer looks up by object name. The toggle shows or hides the
 * scroll area, and the header's count, the clear button and the empty hint follow the list.
 */
#include "editor/preview/events_panel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/message_keys.h"
#include "base/toast.h"
#include "card/json_text.h"
#include "editor/screen/outside_text.h"
#include "editor/screen/screen_style.h"

namespace {

// What an entry lays out of an answer or an event: a wrapped label's layout costs about a
// quarter of a millisecond per line, and the whole text is one "复制" away.
const boundedtext::Limits kShown{2, 12, 60, 6 * 1024, 200};

// The small grey heading over a part of an entry ("机器人的回答", "事件").
QLabel* heading(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont font = screen::font(screen::Role::bodySmall, 11);
    font.setBold(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color:#8F959E;"));
    label->setContentsMargins(0, 4, 0, 0);
    return label;
}

// Plain text, so markup in a button's text or an event is shown as written and never rendered as
// rich text; the object name is how showAnswer finds the label again.
QLabel* textLabel(QWidget* parent, const char* name, const QFont& font) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Shows the bounded text and, under it, what was left out and how to get it all.
void showOutside(QLabel* body, QLabel* leftOut, const OutsideText& text, const QString& copy) {
    // An empty bounded text hides the body. The left-out note shows only when something was cut,
    // and its second line names the button (copy) that copies the whole text.
    body->setText(text.shown);
    body->setVisible(!text.shown.isEmpty());
    leftOut->setText(text.leftOut.isEmpty()
                         ? QString()
                         : text.leftOut + QLatin1Char('\n') +
                               translateWithArgs(QStringLiteral("“%s”可复制全文"), {copy}));
    leftOut->setVisible(!text.leftOut.isEmpty());
}

} // namespace

PreviewEventsPanel::PreviewEventsPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("eventsPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(2);

    auto* header = new QHBoxLayout();
    m_toggle = new QToolButton(this);
    m_toggle->setCheckable(true);
    m_toggle->setAutoRaise(true);
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setToolTip(QStringLiteral("预览中每次按下按钮时，机器人会收到的事件"));
    m_toggle->setFont(screen::font(screen::Role::bodySmall, 13));
    header->addWidget(m_toggle);
    header->addStretch(1);
    m_clear = new QToolButton(this);
    m_clear->setText(QStringLiteral("清空"));
    m_clear->setAutoRaise(true);
    m_clear->setToolTip(QStringLiteral("清空事件列表"));
    header->addWidget(m_clear);
    column->addLayout(header);

    auto* body = new QWidget();
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    // An empty panel says what will come, instead of a blank grey area.
    m_hint = new QLabel(translate(QStringLiteral("在预览中按下按钮，这里会显示机器人收到的事件")),
                        body);
    m_hint->setObjectName(QStringLiteral("eventsHint"));
    m_hint->setFont(screen::font(screen::Role::bodySmall, 13));
    m_hint->setStyleSheet(QStringLiteral("color:#8F959E;"));
    m_hint->setWordWrap(true);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setContentsMargins(8, 16, 8, 16);
    bodyColumn->addWidget(m_hint);
    m_list = new QVBoxLayout();
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(6);
    // The stretch goes in first and stays the layout's last item, because entries are always
    // inserted at 0. The layout therefore holds one item more than m_presses.
    m_list->addStretch(1);
    bodyColumn->addLayout(m_list, 1);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(body);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The height is the splitter's above the panel (HomeView), which the author drags.
    m_scroll->setMinimumHeight(80);
    column->addWidget(m_scroll, 1);

    connect(m_toggle, &QToolButton::toggled, this, [this](bool on) {
        m_scroll->setVisible(on);
        refreshHeader();
        emit expandedChanged(on);
    });
    connect(m_clear, &QToolButton::clicked, this, &PreviewEventsPanel::clear);
    // The toggle starts unchecked, so this takes setExpanded's early branch, which hides the
    // scroll area and fills in the header.
    setExpanded(false);
}

bool PreviewEventsPanel::expanded() const {
    return m_toggle->isChecked();
}

void PreviewEventsPanel::setExpanded(bool on) {
    // setChecked with the current state emits no toggled signal, so visibility and the header are
    // updated here directly instead.
    if (on == m_toggle->isChecked()) {
        m_scroll->setVisible(on);
        refreshHeader();
        return;
    }
    // The toggle's signal shows the list and tells the splitter.
    m_toggle->setChecked(on);
}

void PreviewEventsPanel::refreshHeader() {
    m_toggle->setArrowType(expanded() ? Qt::DownArrow : Qt::RightArrow);
    // With three presses the text is "事件（3）". The clear button and the hint both depend on whether
    // the list is empty.
    m_toggle->setText(m_presses.empty() ? QStringLiteral("事件")
                                        : QStringLiteral("事件（%1）").arg(m_presses.size()));
    m_clear->setEnabled(!m_presses.empty());
    m_hint->setVisible(m_presses.empty());
}

QString PreviewEventsPanel::eventText(const Press& press) {
    return QString::fromStdString(formatCardText(press.event));
}

quint64 PreviewEventsPanel::addPress(const QString& buttonText, const Json& event,
                                     const QString& toast, const QDateTime& time, bool sent) {
    Press press;
    press.time = time;
    press.buttonText = buttonText;
    press.event = event;
    press.toast = toast;
    // Pre-incremented, so each press gets an id one above the last. The caller keeps the returned
    // id to hand the answer to setAnswer. Only a sent press starts out waiting.
    press.id = ++m_nextId;
    press.sent = sent;
    press.waiting = sent;
    const quint64 id = press.id;
    m_list->insertWidget(0, buildEntry(press));
    m_presses.push_front(std::move(press));
    // Once the list is longer than kMaxEntries, the oldest press is dropped from the back of
    // m_presses together with its entry widget, keeping the two in step.
    while (m_presses.size() > std::size_t(kMaxEntries)) {
        m_presses.pop_back();
        // The last item of the layout is the stretch; the oldest entry is just before it.
        QLayoutItem* item = m_list->takeAt(m_list->count() - 2);
        delete item->widget();
        delete item;
    }
    refreshHeader();
    return id;
}

void PreviewEventsPanel::setAnswer(quint64 id, const QString& summary, const QString& detail,
                                   const QString& body, bool answered) {
    // This is a linear search by id. An id whose press was trimmed or cleared matches nothing, and
    // the answer is dropped silently. The matching position i is also the entry's layout index.
    for (std::size_t i = 0; i < m_presses.size(); ++i) {
        Press& press = m_presses[i];
        if (press.id != id)
            continue;
        press.waiting = false;
        press.answer = summary;
        press.answerDetail = detail;
        press.answerBody = body;
        press.answered = answered;
        // Entries stand in the layout in the order of the list.
        if (QLayoutItem* item = m_list->itemAt(int(i)))
            showAnswer(item->widget(), press);
        return;
    }
}

void PreviewEventsPanel::showAnswer(QWidget* entry, const Press& press) {
    // An entry built for an unsent press has no answer labels, so the lookups fail and nothing is
    // changed.
    if (!entry)
        return;
    auto* summary = entry->findChild<QLabel*>(QStringLiteral("eventAnswer"));
    auto* detail = entry->findChild<QLabel*>(QStringLiteral("eventAnswerDetail"));
    auto* body = entry->findChild<QLabel*>(QStringLiteral("eventAnswerBody"));
    auto* leftOut = entry->findChild<QLabel*>(QStringLiteral("eventAnswerLeftOut"));
    auto* copy = entry->findChild<QToolButton*>(QStringLiteral("eventCopyAnswer"));
    if (!summary || !detail || !body || !leftOut || !copy)
        return;
    summary->setText(press.waiting ? translate(QStringLiteral("发送中…")) : press.answer);
    // While waiting, "发送中…" is shown in dark text. Afterwards the summary is dark when answered is
    // true and red when it is false.
    summary->setStyleSheet(press.waiting || press.answered ? QStringLiteral("color:#1F2329;")
                                                           : QStringLiteral("color:#F24848;"));
    detail->setText(press.answerDetail);
    detail->setVisible(!press.answerDetail.isEmpty());
    showOutside(body, leftOut, outsidetext::json(press.answerBody.toStdString(), kShown),
                translate(QStringLiteral("复制回答")));
    // Copying the answer is possible only once it has arrived and is non-empty, which is the same
    // test copyAnswer makes.
    copy->setEnabled(!press.waiting && !press.answerBody.isEmpty());
}

void PreviewEventsPanel::clear() {
    m_presses.clear();
    // Removes every item except the last one, the stretch, so later entries are still inserted
    // above it.
    while (m_list->count() > 1) {
        QLayoutItem* item = m_list->takeAt(0);
        delete item->widget();
        delete item;
    }
    refreshHeader();
}

void PreviewEventsPanel::copyEntry(int index) const {
    // The index comes from indexOf in buildEntry, which gives -1 once the press has been trimmed
    // or cleared; the guard turns a click on such an entry into nothing.
    if (index < 0 || std::size_t(index) >= m_presses.size())
        return;
    QGuiApplication::clipboard()->setText(eventText(m_presses[std::size_t(index)]));
    Toast::instance().success(translate(QStringLiteral("已复制！")));
}

void PreviewEventsPanel::copyAnswer(int index) const {
    if (index < 0 || std::size_t(index) >= m_presses.size())
        return;
    const Press& press = m_presses[std::size_t(index)];
    if (press.waiting || press.answerBody.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(press.answerBody);
    Toast::instance().success(translate(QStringLiteral("已复制！")));
}

QWidget* PreviewEventsPanel::buildEntry(const Press& press) {
    auto* entry = new QWidget();
    entry->setObjectName(QStringLiteral("eventEntry"));
    entry->setAttribute(Qt::WA_StyledBackground, true);
    entry->setStyleSheet(QStringLiteral("#eventEntry{background:#F7F8FA;border-radius:6px;}"));
    auto* column = new QVBoxLayout(entry);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(2);
    auto* head = new QHBoxLayout();
    // A title reads, for example, "12:03:05  “确定”  无提示", or ends in 提示“…” when the press has a
    // toast.
    const QString toast = press.toast.isEmpty() ? QStringLiteral("无提示")
                                                : QStringLiteral("提示“%1”").arg(press.toast);
    auto* title = new QLabel(
        QStringLiteral("%1  “%2”  %3")
            .arg(press.time.toString(QStringLiteral("HH:mm:ss")), press.buttonText, toast),
        entry);
    title->setFont(screen::font(screen::Role::bodySmall, 12));
    head->addWidget(title, 1);
    auto* copy = new QToolButton(entry);
    copy->setObjectName(QStringLiteral("eventCopy"));
    copy->setText(translate(QStringLiteral("复制")));
    copy->setToolTip(translate(QStringLiteral("复制事件 JSON")));
    copy->setAutoRaise(true);
    head->addWidget(copy);
    const quint64 id = press.id;
    // Entries move down as presses come; the press is found by its id when copied.
    const auto indexOf = [this, id] {
        for (std::size_t i = 0; i < m_presses.size(); ++i)
            if (m_presses[i].id == id)
                return int(i);
        return -1;
    };
    // Only a sent press gets the answer button and answer labels; showAnswer depends on them
    // existing.
    if (press.sent) {
        auto* copyAnswer = new QToolButton(entry);
        copyAnswer->setObjectName(QStringLiteral("eventCopyAnswer"));
        copyAnswer->setText(translate(QStringLiteral("复制回答")));
        copyAnswer->setToolTip(translate(QStringLiteral("复制机器人回答的全文")));
        copyAnswer->setAutoRaise(true);
        head->addWidget(copyAnswer);
        connect(copyAnswer, &QToolButton::clicked, this,
                [this, indexOf] { this->copyAnswer(indexOf()); });
    }
    column->addLayout(head);
    const QFont small = screen::font(screen::Role::bodySmall, 12);
    const QFont code = screen::monospace(9);
    // The answer first: it is what the author waits for, and the event can be long.
    if (press.sent) {
        // Each part under a heading of its own, so it is clear where the answer ends.
        column->addWidget(
            heading(entry, "eventAnswerHeading", translate(QStringLiteral("机器人的回答"))));
        column->addWidget(textLabel(entry, "eventAnswer", small));
        column->addWidget(textLabel(entry, "eventAnswerDetail", small));
        auto* answer = textLabel(entry, "eventAnswerBody", code);
        answer->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(answer);
        auto* leftOut = textLabel(entry, "eventAnswerLeftOut", small);
        leftOut->setStyleSheet(QStringLiteral("color:#8F959E;"));
        column->addWidget(leftOut);
    }
    // The event needs its own heading only when an answer part sits above it; an unsent entry
    // shows the event directly under the title.
    if (press.sent)
        column->addWidget(heading(entry, "eventHeading", translate(QStringLiteral("事件"))));
    auto* body = textLabel(entry, "eventBody", code);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(body);
    auto* leftOut = textLabel(entry, "eventLeftOut", small);
    leftOut->setStyleSheet(QStringLiteral("color:#8F959E;"));
    column->addWidget(leftOut);
    showOutside(body, leftOut, outsidetext::value(press.event, kShown),
                translate(QStringLiteral("复制")));
    // Fills in the answer part at once, which for a new press shows the waiting text and a
    // disabled copy button until setAnswer arrives.
    if (press.sent)
        showAnswer(entry, press);
    // The connection uses this as its context, so it is dropped when the panel goes; deleting the
    // entry removes its button's connections too.
    connect(copy, &QToolButton::clicked, this, [this, indexOf] { copyEntry(indexOf()); });
    return entry;
}
