#include "app/toast_host.h"

#include "render/accessibility.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QEasingCurve>
#include <QHash>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// A toast bubble and the loading overlay: classes of their own, so screen readers get them
// as alerts from the moment they are made. They paint their own backgrounds: a style
// sheet's background is not drawn for a subclass of QWidget, which left the white text of
// a toast on the light screen behind it.
class ToastBubble final : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // The bubble's colour, opaque: white text on it reads at a contrast well above 4.5 : 1
    // whatever lies behind (red code text showed through a translucent bubble).
    static QColor fill() { return QColor(31, 35, 41); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill());
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

class LoadingOverlay final : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 64));
    }
};

namespace {

// A small indeterminate circular indicator.
class Spinner final : public QWidget {
public:
    explicit Spinner(QWidget* parent) : QWidget(parent) {
        setFixedSize(32, 32);
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 12) % 360;
            update();
        });
        timer->start(16);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
        p.drawArc(box, -m_angle * 16, 270 * 16);
    }

private:
    int m_angle = 0;
};

// A toast bubble and the loading overlay are alerts for screen readers, named by their text:
// what is painted for a moment is also said.
class AlertNode final : public QAccessibleWidget {
public:
    AlertNode(QWidget* w, QString label)
        : QAccessibleWidget(w, QAccessible::AlertMessage), m_label(std::move(label)) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            if (auto* label = widget()->findChild<QLabel*>(m_label))
                return label->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.busy = qobject_cast<LoadingOverlay*>(widget()) != nullptr;
        return s;
    }

private:
    QString m_label;
};

QAccessibleInterface* alertFactory(const QString& key, QObject* object) {
    // The text label comes after the widget: it is looked up when the alert is read.
    if (key == QLatin1String("ToastBubble"))
        return new AlertNode(static_cast<QWidget*>(object), QStringLiteral("toastText"));
    if (key == QLatin1String("LoadingOverlay"))
        return new AlertNode(static_cast<QWidget*>(object), QStringLiteral("loadingText"));
    return nullptr;
}

void announce(QWidget* w) {
    if (!cardaccess::listening())
        return;
    QAccessibleEvent event(w, QAccessible::Alert);
    cardaccess::send(event);
}

} // namespace

ToastHost::ToastHost(QWidget* content) : QWidget(content) {
    static const bool factory = [] {
        QAccessible::installFactory(&alertFactory);
        return true;
    }();
    (void)factory;
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setGeometry(content->rect());
    content->installEventFilter(this);

    m_loading = new LoadingOverlay(content);
    m_loading->setObjectName(QStringLiteral("loadingOverlay"));
    auto* outer = new QVBoxLayout(m_loading);
    auto* panel = new QWidget(m_loading);
    panel->setObjectName(QStringLiteral("loadingPanel"));
    panel->setStyleSheet(
        QStringLiteral("#loadingPanel { background: rgba(31,35,41,0.88); border-radius: 10px; }"
                       "QLabel { color: white; font-size: 14px; }"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(28, 22, 28, 18);
    column->setSpacing(12);
    column->addWidget(new Spinner(panel), 0, Qt::AlignHCenter);
    m_loadingText = new QLabel(panel);
    m_loadingText->setObjectName(QStringLiteral("loadingText"));
    m_loadingText->setAlignment(Qt::AlignCenter);
    column->addWidget(m_loadingText);
    outer->addWidget(panel, 0, Qt::AlignCenter);
    m_loading->hide();

    Toast::install(this);
}

ToastHost::~ToastHost() {
    if (&Toast::instance() == this) {
        Toast::install(nullptr);
    }
}

void ToastHost::success(const QString& text) {
    showToast(Kind::success, text);
}
void ToastHost::information(const QString& text) {
    showToast(Kind::information, text);
}
void ToastHost::plain(const QString& text) {
    showToast(Kind::plain, text);
}

void ToastHost::showLoading(const QString& text) {
    m_loadingText->setText(text);
    m_loading->setGeometry(parentWidget()->rect());
    m_loading->show();
    m_loading->raise();
    raise();
    // The overlay takes the pointer and the keyboard focus until it is dismissed.
    m_loading->setFocusPolicy(Qt::StrongFocus);
    m_loading->setFocus();
    announce(m_loading);
}

void ToastHost::dismissLoading() {
    m_loading->hide();
}

bool ToastHost::loadingVisible() const {
    return m_loading->isVisible();
}

QString ToastHost::loadingText() const {
    return m_loadingText->text();
}

QStringList ToastHost::visibleToasts() const {
    QStringList out;
    for (const auto& toast : m_toasts) {
        if (toast) {
            out << toast->findChild<QLabel*>(QStringLiteral("toastText"))->text();
        }
    }
    return out;
}

void ToastHost::showToast(Kind kind, const QString& text) {
    static const char* kMarks[] = {"✓", "i", ""};
    static const char* kMarkColours[] = {"#34C471", "#198CFE", ""};
    QWidget* on = surface();
    if (on != parentWidget())
        on->installEventFilter(this); // its toasts move to the window when it closes
    auto* bubble = new ToastBubble(on);
    bubble->setObjectName(QStringLiteral("toast"));
    bubble->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    bubble->setStyleSheet(QStringLiteral("QLabel { color: white; font-size: 14px; }"));
    auto* row = new QHBoxLayout(bubble);
    row->setContentsMargins(16, 10, 18, 10);
    row->setSpacing(8);
    const int k = int(kind);
    if (kind != Kind::plain) {
        auto* mark = new QLabel(QString::fromUtf8(kMarks[k]), bubble);
        mark->setAlignment(Qt::AlignCenter);
        mark->setFixedSize(18, 18);
        mark->setStyleSheet(QStringLiteral("background: %1; border-radius: 9px; color: white;"
                                           " font-size: 11px; font-weight: 700;")
                                .arg(QString::fromLatin1(kMarkColours[k])));
        row->addWidget(mark);
    }
    auto* label = new QLabel(text, bubble);
    label->setObjectName(QStringLiteral("toastText"));
    label->setWordWrap(true);
    label->setMaximumWidth(420);
    // A wrapping label picks a narrow, tall shape of its own: a short text stays on one line.
    label->ensurePolished();
    label->setMinimumWidth(std::min(420, label->fontMetrics().horizontalAdvance(text) + 2));
    row->addWidget(label);
    bubble->adjustSize();
    m_toasts.append(bubble);
    relayout();
    bubble->show();
    bubble->raise();
    announce(bubble);

    auto* effect = new QGraphicsOpacityEffect(bubble);
    effect->setOpacity(1.0);
    bubble->setGraphicsEffect(effect);
    QPointer<QWidget> guard(bubble);
    const int reading = Toast::readingMilliseconds(text);
    bubble->setProperty("readingMilliseconds", reading);
    QTimer::singleShot(reading, bubble, [this, guard, effect] {
        auto* fade = new QPropertyAnimation(effect, "opacity", guard);
        fade->setDuration(kFadeMilliseconds);
        fade->setEndValue(0.0);
        // Slow at first: the white text stands on its bubble well into the fade, instead of
        // turning grey on grey over a light pane halfway through.
        fade->setEasingCurve(QEasingCurve::InQuad);
        connect(fade, &QPropertyAnimation::finished, this, [this, guard] {
            if (guard) {
                m_toasts.removeAll(guard);
                guard->deleteLater();
                relayout();
            }
        });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

QList<QWidget*> ToastHost::toastBubbles() const {
    QList<QWidget*> out;
    for (const auto& toast : m_toasts)
        if (toast)
            out << toast.data();
    return out;
}

QWidget* ToastHost::surface() const {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible() && modal != window())
        return modal;
    return parentWidget();
}

void ToastHost::relayout() {
    m_toasts.removeAll(QPointer<QWidget>());
    // Toasts on the same surface stack under each other, never over each other.
    QHash<QWidget*, int> next;
    for (const auto& toast : m_toasts) {
        QWidget* on = toast->parentWidget();
        const QRect area = on->rect();
        const bool window = on == parentWidget();
        auto at = next.find(on);
        if (at == next.end())
            at = next.insert(on, window ? area.height() * 2 / 5 : area.height() / 3);
        int& y = *at;
        toast->adjustSize();
        toast->move(area.center().x() - toast->width() / 2, y);
        y += toast->height() + 8;
    }
}

bool ToastHost::eventFilter(QObject* watched, QEvent* event) {
    // A dialog that closes takes its children with it: what it still shows ("发送成功"
    // raised just before the send dialog closes) goes on over the window.
    if (watched != parentWidget() && event->type() == QEvent::Hide) {
        bool moved = false;
        for (const auto& toast : m_toasts) {
            if (toast && toast->parentWidget() == watched) {
                toast->setParent(parentWidget());
                toast->show();
                toast->raise();
                moved = true;
            }
        }
        watched->removeEventFilter(this);
        if (moved)
            relayout();
    }
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        m_loading->setGeometry(parentWidget()->rect());
        relayout();
    }
    return QWidget::eventFilter(watched, event);
}

void ToastHost::paintEvent(QPaintEvent*) {}

#include "toast_host.moc"
