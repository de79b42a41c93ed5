/*
 * Draws a card's row of buttons and runs their presses. ButtonWidget builds one view per entry of
 * its ButtonData list, picking by entry type an outlined button (types 0, 3 and unknown), a
 * link-like text button (1) or a grey dead label (2). Enabled entries of a form button are wrapped
 * in FormButtonItem, which follows the form's button flag from the NodeController. Layout sizes
 * the fixed items first and splits what is left among the flexible ones. An outlined button's
 * press shows a spinner, locks the form, gathers its data and calls the host's callback with a
 * continuation that runs once on the GUI thread, logs a failure, stops the spinner and unlocks the
 * form.
 */
#include "render/button_widget.h"

#include "card/diagnostics.h"
#include "card/input_data.h"
#include "card/node_controller.h"
#include "card/radio_data.h"
#include "card/widget_nodes.h"
#include "render/painting.h"
#include "render/style.h"

#include <QCoreApplication>
#include <QPainter>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace {

// Gives what() of a std::exception, or a fixed phrase for anything else thrown.
std::string errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

// One diagnostic line: a style prefix, the button entry as compact JSON, a middle text, then the
// error.
void logFailure(const std::string& entryJson, const std::exception_ptr& error) {
    diagnosticLine(std::string(style::buttonErrorLog) + entryJson + style::buttonErrorMiddle +
                   errorText(error));
}

// Wraps the host's continuation: it runs once, on the GUI thread, whoever calls it.
std::function<void(std::exception_ptr)>
guiContinuation(std::function<void(std::exception_ptr)> fn) {
    // The flag is shared by every copy of the returned function, so only the first call of any
    // copy reaches fn; exchange is atomic, so of two threads calling at once only one gets
    // through.
    auto called = std::make_shared<std::atomic_bool>(false);
    return [called, fn = std::move(fn)](std::exception_ptr error) {
        if (called->exchange(true))
            return;
        // With no application object, or already on its thread, fn runs at once; otherwise it is
        // queued on the application object and runs later from the GUI event loop.
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || QThread::currentThread() == app->thread()) {
            fn(error);
            return;
        }
        QMetaObject::invokeMethod(
            app, [fn, error] { fn(error); }, Qt::QueuedConnection);
    };
}

// Calls the host's callback; a callback that throws before answering fails the press.
void callButtonCallback(const ButtonCallback& callback, const ButtonCallbackParam& param,
                        const std::function<void(std::exception_ptr)>& done) {
    // The callback answers through done, now or later. Both callers in this file pass a
    // guiContinuation, so a callback that answered and then threw is still answered only once.
    try {
        callback(param, done);
    } catch (...) {
        done(std::current_exception());
    }
}

// Pressed wins over hovered; the tint is drawn over the box with the given corner radius.
void paintOverlay(QPainter& p, const QRectF& box, bool pressed, bool hovered, double radius) {
    if (!pressed && !hovered)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    painting::fill(p, box, pressed ? style::buttonPressedOverlay : style::buttonHoverOverlay,
                   radius);
    p.restore();
}

} // namespace

// ---- ButtonItemView ---------------------------------------------------------------------

ButtonItemView::ButtonItemView(int index, std::shared_ptr<ButtonData> data, bool disabled)
    : m_index(index), m_data(std::move(data)), m_disabled(disabled) {}

// Repaints only on a real change.
void ButtonItemView::setDisabled(bool disabled) {
    if (disabled == m_disabled)
        return;
    m_disabled = disabled;
    update();
}

// ---- NormalButtonItem -------------------------------------------------------------------

NormalButtonItem::NormalButtonItem(int index, std::shared_ptr<ButtonData> data,
                                   ButtonCallback callback,
                                   std::shared_ptr<NodeController> controller, bool disabled,
                                   std::optional<std::string> formId, bool primary)
    : ButtonItemView(index, std::move(data), disabled), m_callback(std::move(callback)),
      m_controller(controller), m_formId(std::move(formId)), m_primary(primary) {
    // One line, cut with an ellipsis; its colour is set apart because it depends on the disabled
    // and primary states.
    m_label = TextBlock(QString::fromStdString(entry().text), style::baseTextStyle, 1,
                        TextBlock::Overflow::Ellipsis);
    m_label.setColor(textColor());
}

// Each button has a side gap on its left and the last one also on its right, so n w + (n + 1) side
// = rowWidth. Example with side 12: rowWidth 360, n 2 gives (360 - 12 - 24) / 2 = 162.
double NormalButtonItem::buttonWidth(double rowWidth, size_t n) {
    if (n == 0)
        return 0;
    const double w = (rowWidth - style::buttonSide - style::buttonSide * double(n)) / double(n);
    return w > 0 ? w : 0;
}

// Disabled wins over primary.
QRgb NormalButtonItem::borderColor() const {
    if (m_disabled)
        return style::grey20;
    return m_primary ? style::accent : style::grey20;
}

QRgb NormalButtonItem::textColor() const {
    if (m_disabled)
        return style::grey;
    return m_primary ? style::accentTextStyle.color : style::baseTextStyle.color;
}

// The base call stores the new state first, so textColor reads it.
void NormalButtonItem::setDisabled(bool disabled) {
    ButtonItemView::setDisabled(disabled);
    m_label.setColor(textColor());
}

// The box starts after the left gap; the label gets the box less both borders, the spinner slot,
// its gap and the trailing gap, never below 0. Only the last button adds the right gap, so the
// row's widths add up to rowWidth; the height adds the margin under the box.
QSizeF NormalButtonItem::doLayout(double rowWidth) {
    const size_t n = m_data->list.size();
    const bool last = size_t(m_index) + 1 == n;
    const double w = buttonWidth(rowWidth, n);
    m_box = QRectF(style::buttonSide, 0, w, style::buttonHeight);
    const double textMax = std::max(0.0, w - 2 * style::buttonBorder - style::buttonSpinnerSlot -
                                             style::buttonSpinnerGap - style::buttonTextTrailing);
    m_label.layout(textMax);
    return QSizeF(style::buttonSide + w + (last ? style::buttonSide : 0),
                  style::buttonHeight + style::buttonBottom);
}

void NormalButtonItem::paintBackground(QPainter& p, const QRectF& rect) {
    const QRectF box = m_box.translated(rect.topLeft());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    painting::border(p, box, style::buttonBorder, borderColor(), style::buttonRadius);
    p.restore();
    // No hover or press tint while disabled or loading.
    if (!m_disabled && !m_loading)
        paintOverlay(p, box, isPressed(), isHovered(), style::buttonRadius);

    // [spinner slot][gap][text][trailing gap], centred as one row.
    const double textW = std::min(m_label.width(), std::max(0.0, box.width()));
    const double rowW =
        style::buttonSpinnerSlot + style::buttonSpinnerGap + textW + style::buttonTextTrailing;
    const double x = box.center().x() - rowW / 2;
    if (m_loading) {
        const double s = style::buttonSpinnerSlot;
        // With no host widget the spinner is drawn at clock 0, a still frame.
        CardHost* h = host();
        painting::spinner(p, QRectF(x, box.center().y() - s / 2, s, s), style::buttonSpinnerStroke,
                          style::spinnerColor,
                          h && h->hostWidget() ? painting::animationClockMs() : 0);
    }
    p.save();
    p.setClipRect(box);
    m_label.paint(p, QPointF(x + style::buttonSpinnerSlot + style::buttonSpinnerGap,
                             box.center().y() - m_label.height() / 2));
    p.restore();
}

void NormalButtonItem::press() {
    // Pressing again while loading, or while disabled, does nothing.
    if (m_loading || m_disabled)
        return;
    // Set before the callback runs, so acceptsTaps stays false until finished.
    m_loading = true;
    update();
    // The host keeps repainting while animating, which drives the spinner frames until finished
    // turns it off.
    if (CardHost* h = host())
        h->setAnimating(this, true);

    // The continuation may run after this view is gone, so it only captures copies and weak
    // pointers, never this.
    const std::string entryJson = dumpCompact(entry().toJson());
    std::weak_ptr<CardView> weakSelf = weak_from_this();
    std::weak_ptr<NodeController> weakController = m_controller;
    const std::optional<std::string> formId = m_formId;
    // A form id that is present but empty counts as no form.
    const bool inForm = formId && !formId->empty();

    // Whatever happens to this view meanwhile (the card may be parsed again), the form is
    // unlocked at the end and nothing touches a view that is gone.
    auto done = guiContinuation(
        [weakSelf, weakController, formId, inForm, entryJson](std::exception_ptr error) {
            if (error)
                logFailure(entryJson, error);
            // The cast holds because weakSelf was taken from this NormalButtonItem.
            if (auto self = weakSelf.lock())
                static_cast<NormalButtonItem*>(self.get())->finished();
            // Sets the form's enable notifier back to true, undoing the lock taken below.
            if (inForm)
                if (auto c = weakController.lock())
                    c->getItemEnableNotifier(*formId)->setValue(true);
        });

    ButtonCallbackParam param;
    // The form is locked before its data is read and the callback is called; whatever throws here
    // ends the press through done, which logs it, stops the spinner and unlocks the form.
    try {
        auto controller = m_controller.lock();
        if (inForm && controller) {
            controller->getItemEnableNotifier(*formId)->setValue(false);
            if (auto root = controller->rootColumn())
                param.formData = root->getFormIdData(*formId);
        }
        param.event = entry().event;
        param.text = entry().text;
    } catch (...) {
        done(std::current_exception());
        return;
    }
    if (!m_callback) {
        // Nothing handles the press: the spinner shows for a moment.
        QTimer::singleShot(0, [done] { done(nullptr); });
        return;
    }
    callButtonCallback(m_callback, param, done);
}

// Ends the loading state and the host's animation for this view.
void NormalButtonItem::finished() {
    m_loading = false;
    if (CardHost* h = host())
        h->setAnimating(this, false);
    update();
}

// ---- TextButtonItem / DisableButtonItem -------------------------------------------------

namespace {

// The first item gets the left side gap and the last one the right gap. Example with side 12: a
// single item of width 100 gets a box from 12 to 88, width 76; the width never goes below 0.
QRectF flexibleBox(int index, size_t n, double width, double height) {
    const double left = index == 0 ? style::buttonSide : 0;
    const double right = size_t(index) + 1 == n ? style::buttonSide : 0;
    return QRectF(left, 0, std::max(0.0, width - left - right), height);
}

// A hairline along the top; with leftLine, a second one down the left edge below it, separating an
// item from the one before.
void paintTopLine(QPainter& p, const QRectF& box, bool leftLine) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = QColor::fromRgba(style::grey20);
    p.fillRect(QRectF(box.left(), box.top(), box.width(), style::textButtonLine), c);
    if (leftLine)
        p.fillRect(QRectF(box.left(), box.top() + style::textButtonLine, style::textButtonLine,
                          box.height() - style::textButtonLine),
                   c);
    p.restore();
}

} // namespace

TextButtonItem::TextButtonItem(int index, std::shared_ptr<ButtonData> data, ButtonCallback callback,
                               bool disabled)
    : ButtonItemView(index, std::move(data), disabled), m_callback(std::move(callback)) {
    // The accent text style at weight 400; the label turns grey when disabled.
    m_label = TextBlock(QString::fromStdString(entry().text),
                        style::accentTextStyle.withWeight(400), 1, TextBlock::Overflow::Ellipsis);
    m_label.setColor(disabled ? style::grey : style::accent);
}

void TextButtonItem::setDisabled(bool disabled) {
    ButtonItemView::setDisabled(disabled);
    m_label.setColor(disabled ? style::grey : style::accent);
}

QSizeF TextButtonItem::doLayout(double width) {
    // Takes the whole width it is offered, its share of the row, but fits the label inside the
    // box.
    m_box = flexibleBox(m_index, m_data->list.size(), width, style::textButtonHeight);
    m_label.layout(m_box.width());
    return QSizeF(width, style::textButtonHeight);
}

void TextButtonItem::paintBackground(QPainter& p, const QRectF& rect) {
    const QRectF box = m_box.translated(rect.topLeft());
    // Square tint, none while disabled.
    if (!m_disabled)
        paintOverlay(p, box, isPressed(), isHovered(), 0);
    paintTopLine(p, box, hasLeftLine());
    p.save();
    p.setClipRect(box);
    m_label.paint(p, QPointF(box.center().x() - m_label.width() / 2,
                             box.center().y() - m_label.height() / 2));
    p.restore();
}

// No spinner and no form lock: the callback is called straight away, and its continuation only
// logs a failure.
void TextButtonItem::tap() {
    if (m_disabled || !m_callback)
        return;
    const std::string entryJson = dumpCompact(entry().toJson());
    ButtonCallbackParam param;
    param.event = entry().event;
    param.text = entry().text;
    callButtonCallback(m_callback, param, guiContinuation([entryJson](std::exception_ptr error) {
                           if (error)
                               logFailure(entryJson, error);
                       }));
}

// Always built disabled, with no callback, so it never reacts to taps.
DisableButtonItem::DisableButtonItem(int index, std::shared_ptr<ButtonData> data)
    : ButtonItemView(index, std::move(data), true) {
    m_label = TextBlock(QString::fromStdString(entry().text),
                        style::baseTextStyle.withWeight(400).withColor(style::grey), 1,
                        TextBlock::Overflow::Ellipsis);
}

QSizeF DisableButtonItem::doLayout(double width) {
    m_box = flexibleBox(m_index, m_data->list.size(), width, style::textButtonHeight);
    m_label.layout(m_box.width());
    return QSizeF(width, style::textButtonHeight);
}

void DisableButtonItem::paintBackground(QPainter& p, const QRectF& rect) {
    const QRectF box = m_box.translated(rect.topLeft());
    // Never a left line, whatever its index.
    paintTopLine(p, box, false);
    p.save();
    p.setClipRect(box);
    m_label.paint(p, QPointF(box.center().x() - m_label.width() / 2,
                             box.center().y() - m_label.height() / 2));
    p.restore();
}

// ---- FormButtonItem ---------------------------------------------------------------------

namespace {

// "单选：A. 千岛湖、B. 莫干山…": a member's kind and what it shows.
QString describeMember(const AstNode& node) {
    // The member's text for the tooltip, chosen by its widget type; other types show their raw
    // type name.
    const std::string type = node.widgetType();
    const auto record = node.data();
    if (type == "radio") {
        const auto* radio = dynamic_cast<const RadioData*>(record.get());
        QStringList items;
        if (radio) {
            for (const RadioDetail& d : radio->list) {
                // At most three items are listed: a fourth adds "…" and stops. Example: five items
                // give "A、B、C、…".
                if (items.size() == 3) {
                    items << QStringLiteral("…");
                    break;
                }
                items << QString::fromStdString(d.pre + (d.data ? d.data->text : std::string()))
                             .trimmed();
            }
        }
        // Without radio data the member is described as single choice.
        const bool single = !radio || radio->isSingleRadio();
        return (single ? QStringLiteral("单选：") : QStringLiteral("多选：")) +
               items.join(QStringLiteral("、")) + QStringLiteral("（未选择）");
    }
    if (type == "input") {
        const auto* input = dynamic_cast<const InputData*>(record.get());
        return QStringLiteral("输入框：") +
               QString::fromStdString(input ? input->hint : std::string()) +
               QStringLiteral("（未填写）");
    }
    if (type == "column")
        return QStringLiteral("组合（其中有未填写的内容）");
    return QString::fromStdString(type);
}

} // namespace

// The flag is read once for the starting state; after that the listener keeps m_disabled and the
// wrapped button in step. Without a form id or a controller the button stays enabled.
FormButtonItem::FormButtonItem(std::string formId,
                               std::function<std::shared_ptr<ButtonItemView>(bool)> builder,
                               std::shared_ptr<NodeController> controller)
    : m_formId(formId), m_controller(controller) {
    if (!formId.empty() && controller) {
        m_flag = controller->getButtonNotifier(formId);
        m_disabled = m_flag && m_flag->value();
        if (m_flag)
            m_listener = m_flag->addListener([this](const bool& v) {
                m_disabled = v;
                item().setDisabled(v);
                update();
            });
    }
    // The single child is built last, so it starts with the state just read.
    addChild(builder(m_disabled));
}

FormButtonItem::~FormButtonItem() {
    if (m_flag)
        m_flag->removeListener(m_listener);
}

// Only while the form keeps the button disabled: a header line, then one line for each empty
// member of the form under the root column.
QString FormButtonItem::toolTip() const {
    if (!m_disabled)
        return {};
    const auto controller = m_controller.lock();
    const auto root = controller ? controller->rootColumn() : nullptr;
    if (!root)
        return {};
    QStringList lines{QStringLiteral("表单还未填完，按钮暂不可用。还需要：")};
    for (const auto& member : root->emptyFormMembers(m_formId))
        lines << QStringLiteral("· ") + describeMember(*member);
    return lines.join(QLatin1Char('\n'));
}

ButtonItemView& FormButtonItem::item() const {
    // The constructor adds exactly one child, the built button.
    return static_cast<ButtonItemView&>(*children().front().view);
}

CardView* FormButtonItem::hitTest(QPointF local) {
    // Returning null means no point of the wrapper or its button is hit while the form is
    // unfilled.
    if (m_disabled)
        return nullptr;
    return CardView::hitTest(local);
}

// The wrapper is as wide as its button, or 0 wide when the button's size is not valid.
QSizeF FormButtonItem::doLayout(double width) {
    const double h = children()[0].view->layout(width);
    setChildPos(0, QPointF());
    return children()[0].view->size().isValid() ? QSizeF(children()[0].view->width(), h)
                                                : QSizeF(0, h);
}

// ---- ButtonWidget -----------------------------------------------------------------------

ButtonWidget::ButtonWidget(std::shared_ptr<ButtonData> data, ButtonCallback callback,
                           std::shared_ptr<TempWidgetConfig> config, RootParam rootParam)
    : BlockView(std::move(config)), m_data(std::move(data)), m_callback(std::move(callback)),
      m_rootParam(std::move(rootParam)) {
    // The children are built once, at construction.
    getLayout();
}

void ButtonWidget::getLayout() {
    for (size_t i = 0; i < list().size(); ++i) {
        // Entries with enable 0 are built disabled and never wrapped, so the form flag cannot turn
        // them on.
        const bool disabled = m_data->list[i].enable == 0;
        if (!isFormButton() || disabled) {
            addChild(buildButtonItem(i, disabled));
        } else {
            // The form id is present and not empty here, as isFormButton checked; the builder runs
            // inside the wrapper's constructor.
            addChild(std::make_shared<FormButtonItem>(
                *m_rootParam.formId,
                [this, i](bool formDisabled) { return buildButtonItem(i, formDisabled); },
                nodeControllerOf(this->config())));
        }
    }
}

bool ButtonWidget::isFormButton() const {
    return m_rootParam.formId && !m_rootParam.formId->empty();
}

std::shared_ptr<ButtonItemView> ButtonWidget::buildButtonItem(size_t i, bool disabled) {
    const ButtonDetailData& e = m_data->list[i];
    auto controller = nodeControllerOf(config());
    // Type 3 is the primary look of the outlined button.
    switch (e.type) {
    case 0:
    case 3:
        return std::make_shared<NormalButtonItem>(int(i), m_data, m_callback, controller, disabled,
                                                  m_rootParam.formId, e.type == 3);
    case 1:
        return std::make_shared<TextButtonItem>(int(i), m_data, m_callback, disabled);
    case 2:
        return std::make_shared<DisableButtonItem>(int(i), m_data);
    default:
        // Unknown types are logged with their entry and drawn as plain outlined buttons.
        diagnosticLine(std::string(style::unknownButtonLog) + std::to_string(e.type) +
                       style::unknownButtonJson + dumpCompact(e.toJson()));
        return std::make_shared<NormalButtonItem>(int(i), m_data, m_callback, controller, disabled,
                                                  m_rootParam.formId, false);
    }
}

ButtonItemView* ButtonWidget::item(size_t i) const {
    // Null past the last child; a form wrapper is looked through to the button it holds.
    if (i >= children().size())
        return nullptr;
    CardView* v = children()[i].view.get();
    if (auto* form = dynamic_cast<FormButtonItem*>(v))
        return &form->item();
    return static_cast<ButtonItemView*>(v);
}

double ButtonWidget::mw() const {
    return cardWidthOf(config());
}

// Two passes: fixed items are laid out at the full row width and their widths summed, then the
// rest is split evenly among the flexible ones. Example with side 12: two text buttons in a 360
// row get 180 each, their boxes 168 wide after the outer gaps.
QSizeF ButtonWidget::doLayout(double availableWidth) {
    // The row is the card width (mw) unless the container offers less.
    const double w = blockWidth(availableWidth);
    const size_t n = children().size();
    std::vector<double> widths(n, 0);
    std::vector<double> heights(n, 0);
    double fixed = 0;
    size_t flexCount = 0;
    for (size_t i = 0; i < n; ++i) {
        if (item(i)->flexible()) {
            ++flexCount;
            continue;
        }
        heights[i] = children()[i].view->layout(w);
        widths[i] = children()[i].view->width();
        fixed += widths[i];
    }
    // The share never goes below 0, even when the fixed items overfill the row.
    const double share = flexCount ? std::max(0.0, w - fixed) / double(flexCount) : 0;
    double rowH = 0;
    for (size_t i = 0; i < n; ++i) {
        if (item(i)->flexible()) {
            heights[i] = children()[i].view->layout(share);
            widths[i] = share;
        }
        rowH = std::max(rowH, heights[i]);
    }
    double x = 0;
    for (size_t i = 0; i < n; ++i) {
        // Items sit side by side, each centred vertically in the tallest one's height.
        setChildPos(i, QPointF(x, (rowH - heights[i]) / 2));
        x += widths[i];
    }
    return QSizeF(w, rowH);
}

void ButtonWidget::paintBackground(QPainter& p, const QRectF& rect) {
    // The block under the row is filled white.
    painting::fillBlock(p, rect, style::white);
}
