#pragma once
// The send dialog: the channel's description and invite picture, what the card is filled
// with and what that leaves unfilled, "取消" and "立即发送".

#include <QString>

#include <optional>

class HomeController;
class QDialog;
struct OutgoingCard;

// Fills a dialog frame (newScreenDialog). paneText is the JSON pane's text, to tell when it
// is not the card that goes out. The dialog names the data set a card with data is filled
// with, the values that set lacks, and when the last good card or data is used instead of
// the text on screen. With values missing, "立即发送" first asks whether to send anyway.
// Each confirmed press sends again, even while an earlier send still waits; the dialog
// closes once a send went through, so a refusal leaves it open for another try.
void buildSendDialog(QDialog& dialog, HomeController& controller,
                     const std::optional<QString>& paneText = std::nullopt);

// The lines the dialog shows about the card's data and texts, in the author's words; none
// for a card without data whose texts are on screen.
QStringList sendNotes(const OutgoingCard& card);
// The one sentence that asks whether to send a card whose placeholders would go out as
// written; empty when nothing is left unfilled.
QString sendAnywayQuestion(const OutgoingCard& card);
