#pragma once

#include <QPixmap>
#include <QStringList>
#include <QWidget>

#include <optional>

#include "editor/screen/x_picker.h"

class QLabel;
class QPushButton;

// The 400 x 160 box of the picture dialog: a dashed blue frame holding either the
// invitation to drop or choose a file, or the picked picture.
class ImagePickBox final : public QWidget {
    Q_OBJECT
public:
    static constexpr int boxWidth = 400;
    static constexpr int boxHeight = 160;

    explicit ImagePickBox(QWidget* parent = nullptr);
    // Shows the picture of the file, or the invitation when absent.
    void setPicked(const std::optional<PickedFile>& file);
    bool showsPicture() const { return m_showsPicture; }
    QPushButton* chooseButton() const { return m_choose; }

signals:
    void chooseRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_invitation = nullptr;
    QPushButton* m_choose = nullptr;
    QPixmap m_picture;
    bool m_showsPicture = false;
};

// The drop target around the box: accepts files dragged from the desktop at all times and
// reports the local paths of a completed drop, in order.
class ImageDropTarget final : public QWidget {
    Q_OBJECT
public:
    explicit ImageDropTarget(QWidget* parent = nullptr);
    ImagePickBox* box() const { return m_box; }

signals:
    void dropped(const QStringList& paths);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    ImagePickBox* m_box;
};
