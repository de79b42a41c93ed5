#include "editor/screen/send_dialog.h"

#include "base/logger.h"
#include "editor/home_controller.h"
#include "editor/document/resources.h"
#include "editor/screen/screen_keys.h"
#include "editor/screen/screen_style.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

using screen::Role;

void buildSendDialog(QDialog& dialog, HomeController& controller) {
    auto* area = new QWidget(&dialog);
    area->setObjectName(QStringLiteral("sendArea"));
    area->setFixedSize(300, 170);
    area->setAttribute(Qt::WA_StyledBackground, true);
    area->setStyleSheet(QStringLiteral("#sendArea{background:white;}"));
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QLabel* text = screen::buildLabel(QStringLiteral("发送到Zorvik机器人体验中心，卡片编辑器频道"),
                                      screen::font(Role::titleMedium), screen::buttonText, area);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addSpacing(10);
    auto* picture = new QLabel(area);
    picture->setObjectName(QStringLiteral("invitePicture"));
    picture->setAccessibleName(QStringLiteral("频道邀请图片"));
    picture->setFixedSize(240, 60);
    picture->setScaledContents(true);
    picture->setPixmap(QPixmap(assetPath(QStringLiteral("images/invite.jpg"))));
    column->addWidget(picture);
    column->addSpacing(10);
    auto* row = new QHBoxLayout();
    QPushButton* cancel = screen::buildMaterialButton(QStringLiteral("取消"), false, area);
    QPushButton* send = screen::buildMaterialButton(QStringLiteral("立即发送"), true, area);
    row->addWidget(cancel);
    row->addStretch(1);
    row->addWidget(send);
    column->addLayout(row);
    column->addStretch(1);
    dialog.layout()->addWidget(area);

    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    ScreenKeys::addConfirmKeys(dialog, *send);
    QObject::connect(send, &QPushButton::clicked, &dialog, [&controller, &dialog] {
        [](HomeController* controller, QPointer<QDialog> target) -> QCoro::Task<void> {
            try {
                co_await controller->sendToGuild();
            } catch (const std::exception& e) {
                // The toast has been shown where the failure happened.
                logInfo(logger(),
                        QStringLiteral("card not sent: %1").arg(QString::fromUtf8(e.what())));
                co_return;
            }
            if (target)
                target->accept();
        }(&controller, QPointer<QDialog>(&dialog));
    });
}
