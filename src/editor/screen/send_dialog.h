#pragma once
// The send dialog: the channel's description and invite picture, "取消" and "立即发送".

class HomeController;
class QDialog;

// Fills a dialog frame (newScreenDialog). Each press of "立即发送" sends again, even while an
// earlier send still waits; the dialog closes once a send went through, so a refusal leaves
// it open for another try.
void buildSendDialog(QDialog& dialog, HomeController& controller);
