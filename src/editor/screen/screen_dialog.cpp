/*
 * Makes a modal dialog that deletes itself on close, parented to the window, whose vertical layout
 * starts with the title label; callers add their content to that layout below it.
 */
#include "editor/screen/screen_dialog.h"

#include "editor/screen/screen_style.h"

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

QDialog* newScreenDialog(QWidget* window, const QString& title) {
    auto* dialog = new QDialog(window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->setSpacing(16);
    outer->addWidget(screen::buildLabel(title, screen::font(screen::Role::titleMedium),
                                        screen::buttonText, dialog));
    return dialog;
}
