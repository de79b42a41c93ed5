#pragma once
// The picture dialog of one block: a drop box and the file chooser, "重新上传", "取消" and
// "确定", which starts the upload and closes at once (the upload goes on behind the loading
// overlay).

#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

#include <optional>

#include "editor/screen/image_pick_area.h"
#include "editor/screen/x_picker.h"

class HomeController;
class QDialog;

class PictureDialog final : public QObject {
    Q_OBJECT
public:
    // The file extensions the dialog accepts.
    static const QStringList imageType;

    // Fills a dialog frame (newScreenDialog) for the block at row index; lives as long as
    // the dialog.
    PictureDialog(QDialog& dialog, HomeController& controller, int index);

    // The row whose picture is replaced, or -1 once the dialog has finished.
    int index() const { return m_index; }
    const std::optional<PickedFile>& picked() const { return m_picked; }
    ImageDropTarget* dropTarget() const { return m_dropTarget; }
    QPushButton* uploadAgainButton() const { return m_uploadAgain; }

    // Lets the user choose a picture file; a cancelled choice changes nothing.
    void chooseFile();
    // The last of the dropped files becomes the picked file.
    void dropped(const QStringList& paths);
    // Shows the picked file, and "重新上传" once there is something to choose again.
    void refresh();

private:
    HomeController* m_controller;
    int m_index;
    std::optional<PickedFile> m_picked;
    QPointer<ImageDropTarget> m_dropTarget;
    QPointer<QPushButton> m_uploadAgain;
};
