/*
 * Builds the contents of the send-to-server dialog. CardSender::outgoing describes the card from
 * the controller's state and the optional pane text. sendNotes turns that description into the
 * lines shown under the picture. The send button recomputes it at the press and either starts the
 * send or first asks through askToSendAnyway. startSend runs the controller's sendToGuild as a
 * coroutine and accepts the dialog only if the send succeeds and the dialog still exists.
 */
#include "editor/screen/send_dialog.h"

#include "base/logger.h"
#include "base/message_keys.h"
#include "editor/document/card_sender.h"
#include "editor/home_controller.h"
#include "editor/document/resources.h"
#include "editor/screen/screen_keys.h"
#include "editor/screen/screen_style.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

using screen::Role;

namespace {

// Names are joined with the Chinese enumeration comma, so {"a", "b"} becomes "a、b" and an empty
// list becomes an empty string.
QString nameList(const std::vector<std::string>& names) {
    QStringList out;
    for (const std::string& name : names)
        out << QString::fromStdString(name);
    return out.join(QStringLiteral("、"));
}

QString setName(const OutgoingCard& card) {
    // Gives an empty string when the card has no data set.
    return QString::fromStdString(card.set.value_or(std::string()));
}

void startSend(HomeController& controller, QDialog& dialog) {
    // The lambda captures nothing. Its parameters are copied into the coroutine frame, so they
    // outlive the temporary lambda across the co_await.
    [](HomeController* controller, QPointer<QDialog> target) -> QCoro::Task<void> {
        try {
            co_await controller->sendToGuild();
        } catch (const std::exception& e) {
            // The toast has been shown where the failure happened.
            logInfo(logger(), QStringLiteral("card not sent: %1").arg(QString::fromUtf8(e.what())));
            // A failed send leaves the dialog open so the user can retry or cancel.
            co_return;
        }
        // The QPointer is null if the dialog was destroyed while the send was awaited.
        if (target)
            target->accept();
    }(&controller, QPointer<QDialog>(&dialog));
}

// Asks in one sentence; "仍要发送" sends, anything else leaves the dialog as it was.
void askToSendAnyway(HomeController& controller, QDialog& dialog, const QString& question) {
    // The box is parented to the dialog and deletes itself when closed. open() does not block the
    // caller.
    auto* box = new QMessageBox(QMessageBox::Question, translate(QStringLiteral("发送到服务器")),
                                question, QMessageBox::NoButton, &dialog);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("sendAnywayDialog"));
    QPushButton* anyway =
        box->addButton(translate(QStringLiteral("仍要发送")), QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(translate(QStringLiteral("取消")), QMessageBox::RejectRole);
    // Both Enter and Escape choose cancel, so sending anyway always takes a deliberate press.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // The dialog is the connection's context, so the connection ends when the dialog is destroyed.
    QObject::connect(anyway, &QPushButton::clicked, &dialog,
                     [&controller, &dialog] { startSend(controller, dialog); });
    box->open();
}

} // namespace

// The data-set line comes first when the card is templated. For a templated card with set "S" and
// missing {"a", "b"} the list starts with the set line and then the missing-values line. Stale
// data is reported only for templated cards.
QStringList sendNotes(const OutgoingCard& card) {
    QStringList out;
    if (card.templated) {
        if (card.set)
            out << translateWithArgs(QStringLiteral("填入数据集“%s”"), {setName(card)});
        else
            out << translate(QStringLiteral("这张卡片没有数据集，占位符无从填入"));
        if (!card.missing.empty())
            out << translateWithArgs(QStringLiteral("缺少的值：%s（占位符会原样发出）"),
                                     {nameList(card.missing)});
        if (card.otherProblems > 0)
            out << translateWithArgs(QStringLiteral("另有 %s 处未能填入，见 JSON 窗格中的标记"),
                                     {QString::number(card.otherProblems)});
    }
    if (card.staleCard)
        out << translate(QStringLiteral("JSON 窗格中的文本有错误，发送的是上一次正确的卡片"));
    if (card.staleData && card.templated)
        out << translate(QStringLiteral("“数据”中的文本有错误，填入的是上一次正确的数据集"));
    return out;
}

// An empty result means there is nothing to ask. Missing values take precedence, so with no
// missing names and otherProblems at 2 the question is about the 2 unfilled places.
QString sendAnywayQuestion(const OutgoingCard& card) {
    if (!card.missing.empty()) {
        if (card.set)
            return translateWithArgs(
                QStringLiteral("数据集“%s”中没有 %s 的值，仍要带着原样的占位符发送吗？"),
                {setName(card), nameList(card.missing)});
        return translateWithArgs(
            QStringLiteral("这张卡片没有数据集，%s 没有值，仍要带着原样的占位符发送吗？"),
            {nameList(card.missing)});
    }
    if (card.otherProblems > 0)
        return translateWithArgs(QStringLiteral("卡片有 %s 处未能填入，仍要照原样发送吗？"),
                                 {QString::number(card.otherProblems)});
    return {};
}

void buildSendDialog(QDialog& dialog, HomeController& controller,
                     const std::optional<QString>& paneText) {
    // This computation is used only for the notes, which reflect the state when the dialog is
    // built.
    const OutgoingCard outgoing =
        CardSender::outgoing(controller.showMap(), controller.filled(), controller.dataSet(),
                             controller.data(), paneText);
    auto* area = new QWidget(&dialog);
    area->setObjectName(QStringLiteral("sendArea"));
    // The notes below the picture make the area taller; its width stays.
    area->setFixedWidth(300);
    area->setMinimumHeight(170);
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
    const QStringList notes = sendNotes(outgoing);
    for (int i = 0; i < notes.size(); ++i) {
        // The data set first, in the body's colour; what is wrong in the error colour.
        const bool problem = !(i == 0 && outgoing.templated && outgoing.set);
        QLabel* note = screen::buildLabel(
            notes[i], screen::font(Role::bodySmall),
            problem ? screen::errorText : screen::color(Role::bodySmall).rgba(), area);
        note->setObjectName(QStringLiteral("sendNote"));
        note->setWordWrap(true);
        // Notes can be selected so their text can be copied.
        note->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(note);
        column->addSpacing(6);
    }
    // These 4 pixels add to the last note's 6, making the same 10-pixel gap used above.
    if (!notes.isEmpty())
        column->addSpacing(4);
    auto* row = new QHBoxLayout();
    QPushButton* cancel = screen::buildMaterialButton(QStringLiteral("取消"), false, area);
    QPushButton* send = screen::buildMaterialButton(QStringLiteral("立即发送"), true, area);
    row->addWidget(cancel);
    // The stretch puts cancel at the left and send at the right.
    row->addStretch(1);
    row->addWidget(send);
    column->addLayout(row);
    // The trailing stretch keeps the content at the top when the area is taller than its contents.
    column->addStretch(1);
    // The dialog must already have a layout, since it is used here without a check.
    dialog.layout()->addWidget(area);

    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    // Ctrl+Enter clicks send, so it takes the same path as a mouse press.
    ScreenKeys::addConfirmKeys(dialog, *send);
    // paneText is captured by value. The controller and the dialog are captured by reference, and
    // the dialog as context ends the connection along with it.
    QObject::connect(send, &QPushButton::clicked, &dialog, [&controller, &dialog, paneText] {
        // Asked again at the press: what is filled in is the controller's state then.
        const QString question = sendAnywayQuestion(
            CardSender::outgoing(controller.showMap(), controller.filled(),
                                 controller.dataSet(), controller.data(), paneText));
        if (question.isEmpty())
            startSend(controller, dialog);
        else
            askToSendAnyway(controller, dialog, question);
    });
}
