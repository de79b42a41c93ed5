#include "app/toast_host.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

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

} // namespace

ToastHost::ToastHost(QWidget* content) : QWidget(content) {
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setGeometry(content->rect());
    content->installEventFilter(this);

    m_loading = new QWidget(content);
    m_loading->setObjectName(QStringLiteral("loadingOverlay"));
    m_loading->setStyleSheet(QStringLiteral("#loadingOverlay { background: rgba(0,0,0,0.25); }"));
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
    auto* bubble = new QWidget(parentWidget());
    bubble->setObjectName(QStringLiteral("toast"));
    bubble->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    bubble->setStyleSheet(
        QStringLiteral("#toast { background: rgba(31,35,41,0.90); border-radius: 8px; }"
                       "QLabel { color: white; font-size: 14px; }"));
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
    row->addWidget(label);
    bubble->adjustSize();
    m_toasts.append(bubble);
    relayout();
    bubble->show();
    bubble->raise();

    auto* effect = new QGraphicsOpacityEffect(bubble);
    effect->setOpacity(1.0);
    bubble->setGraphicsEffect(effect);
    QPointer<QWidget> guard(bubble);
    QTimer::singleShot(kToastMilliseconds, bubble, [this, guard, effect] {
        auto* fade = new QPropertyAnimation(effect, "opacity", guard);
        fade->setDuration(250);
        fade->setEndValue(0.0);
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

void ToastHost::relayout() {
    m_toasts.removeAll(QPointer<QWidget>());
    const QRect area = parentWidget()->rect();
    int y = area.height() * 2 / 5;
    for (const auto& toast : m_toasts) {
        toast->adjustSize();
        toast->move(area.center().x() - toast->width() / 2, y);
        y += toast->height() + 8;
    }
}

bool ToastHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        m_loading->setGeometry(parentWidget()->rect());
        relayout();
    }
    return QWidget::eventFilter(watched, event);
}

void ToastHost::paintEvent(QPaintEvent*) {}
