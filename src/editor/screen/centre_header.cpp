/*
 * Builds the header row above the centre pane: undo and redo icon buttons, a clear button, a
 * stretch, a title label, and the send and save buttons. Each click is forwarded as a signal of
 * its own, so the owner does the work. The layout is kept in m_row so insertLeading can put
 * another control at the front later. setHistoryEnabled lets the owner enable undo and redo from
 * its history state.
 */
#include "editor/screen/centre_header.h"

#include "editor/screen/screen_icons.h"
#include "editor/screen/screen_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

CentreHeader::CentreHeader(QWidget* parent) : QWidget(parent) {
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    // The history buttons are square at the screen's button height. The tooltip joins the name and
    // the keys, for example "撤销 (Ctrl+Z)", while the accessible name is the name alone. The keys
    // are only shown here; no shortcut is bound in this code.
    const auto historyButton = [this](ScreenIcon icon, const QString& name, const QString& keys) {
        auto* b = new QToolButton(this);
        b->setIcon(screenIcon(icon, screen::buttonText));
        b->setIconSize(QSize(20, 20));
        b->setFixedSize(screen::buttonHeight, screen::buttonHeight);
        b->setAutoRaise(true);
        b->setToolTip(name + QStringLiteral(" (") + keys + QLatin1Char(')'));
        b->setAccessibleName(name);
        b->setStyleSheet(QStringLiteral("QToolButton{border:none;border-radius:6px;}"
                                        "QToolButton:hover{background:rgba(0,0,0,0.05);}"));
        return b;
    };
    m_undo = historyButton(ScreenIcon::undo, QStringLiteral("撤销"), QStringLiteral("Ctrl+Z"));
    m_redo = historyButton(ScreenIcon::redo, QStringLiteral("重做"),
                           QStringLiteral("Ctrl+Shift+Z / Ctrl+Y"));
    m_row->addWidget(m_undo);
    m_row->addWidget(m_redo);
    m_row->addSpacing(4);
    m_clear = screen::buildMaterialButton(QStringLiteral("清空"), false, this);
    m_row->addWidget(m_clear);
    // The stretch pushes the title, send and save buttons to the right edge.
    m_row->addStretch(1);
    m_row->addWidget(screen::buildLabel(QStringLiteral("Zorvik重制版"),
                                        screen::font(screen::Role::titleMedium), screen::buttonText,
                                        this));
    m_row->addSpacing(8);
    m_send = screen::buildMaterialButton(QStringLiteral("发送到服务器"), true, this);
    m_row->addWidget(m_send);
    m_row->addSpacing(8);
    m_save = screen::buildMaterialButton(QStringLiteral("保存"), false, this);
    m_row->addWidget(m_save);

    connect(m_undo, &QToolButton::clicked, this, &CentreHeader::undoPressed);
    connect(m_redo, &QToolButton::clicked, this, &CentreHeader::redoPressed);
    connect(m_clear, &QPushButton::clicked, this, &CentreHeader::clearPressed);
    connect(m_send, &QPushButton::clicked, this, &CentreHeader::sendPressed);
    connect(m_save, &QPushButton::clicked, this, &CentreHeader::savePressed);
}

void CentreHeader::insertLeading(QWidget* control) {
    // Each call puts its control first, followed by a 4-pixel gap, so a second call gives: new
    // control, gap, earlier control, gap, undo.
    m_row->insertWidget(0, control);
    m_row->insertSpacing(1, 4);
}

void CentreHeader::setHistoryEnabled(bool canUndo, bool canRedo) {
    m_undo->setEnabled(canUndo);
    m_redo->setEnabled(canRedo);
}
