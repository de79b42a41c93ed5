/*
 * A one-line text field block that paints a rounded border and, until a real QLineEdit exists,
 * paints the text or a grey hint as a clipped TextBlock. syncEmbedded creates the QLineEdit on the
 * host widget the first time the field rect meets the visible rect, then moves it over the painted
 * frame on each call. From then on, paintBackground leaves the text to the edit. Text reaches
 * setText either from typing, through textChanged, or from tools. setText keeps m_text, the record
 * and the edit in agreement, then tells accessibility and the node controller.
 */
#include "render/input_widget.h"

#include "card/node_controller.h"
#include "render/accessibility.h"
#include "render/card_fonts.h"
#include "render/painting.h"
#include "render/style.h"

#include <QLineEdit>
#include <QPainter>

#include <cmath>

namespace {
// QLineEdit keeps this much room left of its text even without a frame.
constexpr double kLineEditInnerMargin = 2;
} // namespace

InputWidget::InputWidget(std::shared_ptr<InputData> data, std::shared_ptr<TempWidgetConfig> config,
                         RootParam rootParam)
    : BlockView(std::move(config)), m_data(std::move(data)), m_rootParam(std::move(rootParam)),
      m_text(QString::fromStdString(m_data->text)), m_hint(QString::fromStdString(m_data->hint)) {
    rebuildShown(m_text);
}

InputWidget::~InputWidget() {
    // m_edit is a QPointer, so it is null here if the edit was already destroyed with its parent
    // widget.
    if (m_edit) {
        // The field may be in the middle of emitting a signal; let it finish first.
        m_edit->disconnect();
        // Hidden at once because the deletion is deferred.
        m_edit->hide();
        m_edit->deleteLater();
    }
}

QLineEdit* InputWidget::lineEdit() const {
    return m_edit;
}

void InputWidget::rebuildShown(const QString& text) {
    // Empty text shows the hint in grey. Both forms are one clipped, unwrapped line.
    if (text.isEmpty())
        m_shown = TextBlock(m_hint, style::baseTextStyle.withColor(style::grey), 1,
                            TextBlock::Overflow::Clip, TextBlock::Wrap::None);
    else
        m_shown = TextBlock(text, style::baseTextStyle, 1, TextBlock::Overflow::Clip,
                            TextBlock::Wrap::None);
    // Before the first doLayout, m_fieldRect is empty, so this width is zero.
    m_shown.layout(std::max(0.0, m_fieldRect.width()));
}

void InputWidget::setText(const QString& text) {
    // Equal text returns before any notification or form update.
    if (text == m_text)
        return;
    m_text = text;
    m_data->text = text.toStdString();
    rebuildShown(text);
    // Typed text is already in the edit and is left alone. Text from elsewhere is pushed into the
    // edit, which emits textChanged and re-enters here; that call stops at the equality check
    // because m_text was set first.
    if (m_edit && m_edit->text() != text)
        m_edit->setText(text);
    update();
    cardaccess::valueChanged(*this);

    auto controller = nodeControllerOf(config());
    // Form state is touched only with a controller and a non-null, non-empty formId.
    if (!controller || !m_rootParam.formId || m_rootParam.formId->empty())
        return;
    if (text.isEmpty()) {
        // An emptied field always reports true for its form.
        controller->changeButtonValue(m_rootParam.formId, true);
        return;
    }
    // Non-empty text reports false only while the notifier holds true, so each further keystroke
    // makes no repeated call.
    auto flag = controller->getRealButtonNotifier(m_rootParam.formId);
    if (flag && flag->value())
        controller->changeButtonValue(m_rootParam.formId, false);
}

QSizeF InputWidget::doLayout(double availableWidth) {
    const double w = blockWidth(availableWidth);
    const auto& pad = style::inputPadding;
    m_fieldRect =
        QRectF(pad.left, pad.top, std::max(0.0, w - pad.horizontal()), style::fieldHeight);
    // Measured at a huge width so the line is never cut by layout. The clip rect in
    // paintBackground crops it instead.
    m_shown.layout(1e6);
    // The height is the same at every width: padding plus fieldHeight.
    return QSizeF(w, pad.vertical() + style::fieldHeight);
}

void InputWidget::syncEmbedded(QPointF origin) {
    CardHost* h = host();
    QWidget* parent = h ? h->hostWidget() : nullptr;
    if (!parent)
        return;
    // A field far from sight draws its own text; its control comes when it scrolls near.
    if (!m_edit && !h->visibleRootRect().intersects(m_fieldRect.translated(origin)))
        return;
    if (!m_edit) {
        auto* edit = new QLineEdit(parent);
        edit->setFrame(false);
        edit->setFont(cardFont(style::baseTextStyle.size, style::baseTextStyle.weight));
        QPalette pal = edit->palette();
        pal.setColor(QPalette::Base, Qt::transparent);
        pal.setColor(QPalette::Text, QColor::fromRgba(style::baseTextStyle.color));
        pal.setColor(QPalette::PlaceholderText, QColor::fromRgba(style::grey));
        edit->setPalette(pal);
        edit->setAttribute(Qt::WA_MacShowFocusRect, false);
        // A transparent base and no border let the frame painted in paintBackground show through.
        edit->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border:none;}"));
        edit->setPlaceholderText(m_hint);
        edit->setAccessibleName(m_hint);
        // Out of the window's Tab chain: the canvas leads the keyboard through the card's
        // controls in their order (fields come and go as the card scrolls).
        edit->setFocusPolicy(Qt::ClickFocus);
        edit->setText(m_text);
        // The edit can outlive this view, since it is deleted later, so the slot holds only a weak
        // pointer.
        std::weak_ptr<CardView> weak = weak_from_this();
        // With the edit as context object, the connection ends when the edit is deleted.
        QObject::connect(edit, &QLineEdit::textChanged, edit, [weak](const QString& t) {
            if (auto self = weak.lock())
                static_cast<InputWidget*>(self.get())->setText(t);
        });
        m_edit = edit;
        // Repaint so the painted text gives way to the edit.
        update();
    }
    const auto& cp = style::fieldContentPadding;
    const QRectF field = m_fieldRect.translated(origin);
    // The left edge is pulled back by QLineEdit's own 2-pixel margin so typed text sits where the
    // painted text did. For example, with a left content padding of 8, the edit starts 6 in and
    // its text 8 in. The edit is also inset 1 pixel at top and bottom.
    const QRectF inner(field.left() + cp.left - kLineEditInnerMargin, field.top() + 1,
                       std::max(0.0, field.width() - cp.horizontal() + kLineEditInnerMargin),
                       std::max(0.0, field.height() - 2));
    m_edit->setGeometry(inner.toRect());
    m_edit->show();
}

void InputWidget::paintBackground(QPainter& p, const QRectF& rect) {
    painting::fillBlock(p, rect, style::white);
    const QRectF field = m_fieldRect.translated(rect.topLeft());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    painting::border(p, field, style::fieldBorder, style::grey20, style::fieldRadius);
    p.restore();
    if (m_edit)
        return; // the field draws its own text
    const auto& cp = style::fieldContentPadding;
    const QRectF content = field.adjusted(cp.left, 0, -cp.right, 0);
    p.save();
    p.setClipRect(content);
    // Vertically centred in the field.
    m_shown.paint(p, QPointF(content.left(), content.center().y() - m_shown.height() / 2));
    p.restore();
}
