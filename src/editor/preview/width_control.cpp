/*
 * Builds the three-segment width choice ("手机", "桌面", "自定义") with a spin box for the custom width.
 * Every change goes through apply, which sets the mode, the spin box and the checked button,
 * stores the choice as text in the settings and emits cardWidthChanged. The constructor reads the
 * stored text through fromSetting and applies it without storing, so listeners hear the starting
 * width once. cardWidth is derived from the mode and the spin box, and the spin box keeps the
 * custom width while another mode is chosen.
 */
#include "editor/preview/width_control.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>

#include <qcoro/qcorotask.h>

#include <algorithm>

#include "base/sp_service.h"
#include "editor/screen/screen_style.h"

PreviewWidthControl::PreviewWidthControl(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("previewWidth"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* group = new QButtonGroup(this);
    // Every segment joins one button group, and QButtonGroup is exclusive by default, so apply
    // only has to check the new button and the old one unchecks itself.
    const auto segment = [this, group, row](const QString& text, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setToolTip(tip);
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setFont(screen::font(screen::Role::bodySmall, 13));
        b->setStyleSheet(QStringLiteral(
            "QToolButton{border:1px solid #DEE0E3;padding:2px 10px;background:white;}"
            "QToolButton:checked{background:#E8F0FF;color:#3370FF;border-color:#3370FF;}"));
        group->addButton(b);
        row->addWidget(b);
        return b;
    };
    m_phone = segment(QStringLiteral("手机"),
                      QStringLiteral("聊天客户端的卡片宽度（%1 像素）").arg(kPhoneWidth));
    m_desktop = segment(QStringLiteral("桌面"), QStringLiteral("预览区域的全部宽度"));
    m_custom = segment(QStringLiteral("自定义"), QStringLiteral("自定义卡片宽度"));
    m_spin = new QSpinBox(this);
    m_spin->setRange(kMinWidth, kMaxWidth);
    m_spin->setSuffix(QStringLiteral(" px"));
    m_spin->setAccessibleName(QStringLiteral("自定义宽度"));
    m_spin->setValue(kPhoneWidth);
    row->addSpacing(6);
    row->addWidget(m_spin);
    row->addStretch(1);

    // Each segment passes the spin box's current value, so leaving custom mode and coming back
    // restores the last custom width.
    connect(m_phone, &QToolButton::clicked, this,
            [this] { apply(Mode::phone, m_spin->value(), true); });
    connect(m_desktop, &QToolButton::clicked, this,
            [this] { apply(Mode::desktop, m_spin->value(), true); });
    connect(m_custom, &QToolButton::clicked, this,
            [this] { apply(Mode::custom, m_spin->value(), true); });
    // Spin edits count only in custom mode. apply blocks the box's signals while it sets the
    // value, so this lambda does not run again from inside apply.
    connect(m_spin, &QSpinBox::valueChanged, this, [this](int value) {
        if (m_mode == Mode::custom)
            apply(Mode::custom, value, true);
    });

    // A missing or unreadable setting gives desktop mode with kPhoneWidth in the spin box; store
    // is false, so nothing is written back and the signal is always emitted.
    const auto [mode, width] =
        fromSetting(SpService::instance().getString(SP::previewWidth).value_or(QString()));
    apply(mode, width, false);
}

// Desktop mode yields -1, meaning the pane's whole width.
double PreviewWidthControl::cardWidth() const {
    switch (m_mode) {
    case Mode::phone:
        return kPhoneWidth;
    case Mode::custom:
        return m_spin->value();
    case Mode::desktop:
        break;
    }
    return -1;
}

// A customWidth of 0 or below keeps the spin box's value: if the spin shows 420,
// setMode(Mode::custom) draws at 420.
void PreviewWidthControl::setMode(Mode mode, int customWidth) {
    apply(mode, customWidth > 0 ? customWidth : m_spin->value(), true);
}

QToolButton* PreviewWidthControl::button(Mode mode) const {
    switch (mode) {
    case Mode::phone:
        return m_phone;
    case Mode::custom:
        return m_custom;
    case Mode::desktop:
        break;
    }
    return m_desktop;
}

void PreviewWidthControl::apply(Mode mode, int customWidth, bool store) {
    // The width is read before the mode changes, so the comparison at the end sees only a real
    // change in width.
    const double before = cardWidth();
    m_mode = mode;
    {
        const QSignalBlocker quiet(m_spin);
        // Out-of-range widths are clamped, for example 1000 becomes 800 and 50 becomes 200.
        m_spin->setValue(std::clamp(customWidth, kMinWidth, kMaxWidth));
    }
    m_spin->setEnabled(mode == Mode::custom);
    button(mode)->setChecked(true);
    if (store) {
        // The coroutine is started here and not awaited. Its text parameter is taken by value, so
        // it lives in the coroutine frame after apply returns.
        [](QString text) -> QCoro::Task<void> {
            co_await SpService::instance().setString(SP::previewWidth, std::move(text));
        }(toSetting(mode, m_spin->value()));
    }
    // Clicking "手机" while already on phone gives 304 before and after, so there is no signal.
    // Going from phone to desktop turns 304 into -1, which emits.
    if (cardWidth() != before || !store)
        emit cardWidthChanged(cardWidth());
}

// A custom choice is stored as the bare number, for example 420 becomes "420".
QString PreviewWidthControl::toSetting(Mode mode, int customWidth) {
    switch (mode) {
    case Mode::phone:
        return QStringLiteral("phone");
    case Mode::custom:
        return QString::number(customWidth);
    case Mode::desktop:
        break;
    }
    return QStringLiteral("desktop");
}

// "phone" gives phone mode and "420" gives custom 420. "150", "desktop" or empty text all give
// desktop with kPhoneWidth for the spin box.
std::pair<PreviewWidthControl::Mode, int> PreviewWidthControl::fromSetting(const QString& text) {
    if (text == QLatin1String("phone"))
        return {Mode::phone, kPhoneWidth};
    bool ok = false;
    const int width = text.toInt(&ok);
    if (ok && width >= kMinWidth && width <= kMaxWidth)
        return {Mode::custom, width};
    return {Mode::desktop, kPhoneWidth};
}
