#pragma once
// The frame of the screen's own dialogs (send, picture): modal, its title on top.

class QDialog;
class QString;
class QWidget;

QDialog* newScreenDialog(QWidget* window, const QString& title);
