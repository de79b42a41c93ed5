/*
 * Builds the picture dialog's pick box and the drop target that wraps it. ImageDropTarget owns one
 * ImagePickBox, accepts drags that carry local file URLs and emits their paths on drop, but never
 * loads a picture itself. Whoever handles those paths, or the box's chooseRequested signal, calls
 * setPicked, which decodes the picture shrunk to the box and hides the invitation. paintEvent then
 * draws that picture clipped to the rounded frame, with the dashed border on top.
 */
#include "editor/screen/image_pick_area.h"

#include "editor/screen/screen_icons.h"
#include "editor/screen/screen_style.h"

#include <QBuffer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int kIconSize = 60;
constexpr int kGap = 8;
constexpr double kRadius = 10;

// Only local files count: null mime data, or a drag of web links or plain text, gives an empty
// list, which the drag handlers treat as a refusal.
QStringList localPaths(const QMimeData* data) {
    QStringList out;
    if (!data || !data->hasUrls())
        return out;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            out << url.toLocalFile();
    return out;
}

// The picture decoded no larger than the box needs at the screen's pixel ratio, so a
// large photo costs no more memory than the box shows.
QPixmap loadPicture(const PickedFile& file, const QSize& box, qreal ratio) {
    QBuffer buffer;
    QImageReader reader;
    // Bytes in memory win over the path. The buffer lives until the end of this function, so it
    // outlives read().
    if (file.bytes) {
        buffer.setData(*file.bytes);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
    } else {
        reader.setFileName(file.path);
    }
    // The picture is turned as its metadata says (for example a phone photo's orientation), so it
    // shows upright.
    reader.setAutoTransform(true);
    const QSize target = box * ratio;
    const QSize full = reader.size();
    // The picture is only ever shrunk. For a 398 x 158 area at ratio 2 the target is 796 x 316, so
    // a 4000 x 3000 photo is read at 421 x 316 and a 100 x 100 icon stays as it is. When the
    // format cannot report a size, the picture is read at full size.
    if (full.isValid() && (full.width() > target.width() || full.height() > target.height()))
        reader.setScaledSize(full.scaled(target, Qt::KeepAspectRatio));
    QPixmap pm = QPixmap::fromImage(reader.read());
    // With the ratio set, deviceIndependentSize in paintEvent gives logical pixels again: 421 x
    // 316 at ratio 2 is drawn as 210.5 x 158.
    pm.setDevicePixelRatio(ratio);
    return pm;
}

} // namespace

ImagePickBox::ImagePickBox(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("imagePickBox"));
    setAccessibleName(QStringLiteral("上传图片"));
    setFixedSize(boxWidth, boxHeight);
    m_invitation = new QWidget(this);
    m_invitation->setGeometry(rect());
    auto* column = new QVBoxLayout(m_invitation);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    auto* icon = new QLabel(m_invitation);
    icon->setPixmap(screenIcon(ScreenIcon::image, screen::blue, kIconSize).pixmap(kIconSize));
    icon->setFixedSize(kIconSize, kIconSize);
    icon->setStyleSheet(QStringLiteral("background:transparent;"));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(kGap);
    m_choose = screen::buildTextButton(QStringLiteral("拖拽文件至此，或 选择文件上传"),
                                       screen::blue, 14, m_invitation);
    m_choose->setObjectName(QStringLiteral("chooseFile"));
    column->addWidget(m_choose, 0, Qt::AlignHCenter);
    column->addSpacing(kGap);
    auto* note =
        new QLabel(QStringLiteral("支持 JPEG/PNG/GIF 格式，大小不超过 10 MB"), m_invitation);
    QFont f(QString::fromLatin1(screen::fontFamily));
    f.setPixelSize(14);
    note->setFont(f);
    note->setStyleSheet(QStringLiteral("background:transparent;color:#9E9E9E;"));
    column->addWidget(note, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(m_choose, &QPushButton::clicked, this, &ImagePickBox::chooseRequested);
}

void ImagePickBox::setPicked(const std::optional<PickedFile>& file) {
    m_showsPicture = file.has_value();
    // Two pixels smaller than the box leaves one pixel on each side for the border. m_showsPicture
    // follows whether a file was given, not whether it decoded.
    m_picture = file ? loadPicture(*file, size() - QSize(2, 2), devicePixelRatioF()) : QPixmap();
    m_invitation->setVisible(!m_showsPicture);
    // What the box shows, for a screen reader: the chosen file, or nothing chosen yet.
    setAccessibleDescription(file ? QStringLiteral("已选择 %1").arg(file->name)
                                  : QStringLiteral("未选择图片"));
    update();
}

void ImagePickBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel pen on pixel centres, so the line is crisp and stays
    // inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (!m_picture.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(frame, kRadius, kRadius);
        p.save();
        p.setClipPath(clip);
        const QSizeF shown = m_picture.deviceIndependentSize();
        // The picture is centred, so one that is narrower than the box leaves blank bands on both
        // sides inside the frame.
        const QRectF target(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2),
                            shown);
        p.drawPixmap(target, m_picture, QRectF(m_picture.rect()));
        p.restore();
    }
    // Dashes of 5 with gaps of 5 at width 1 (the pattern counts in pen widths).
    QPen pen(QColor::fromRgba(screen::blue), 1);
    pen.setDashPattern({5, 5});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The frame is drawn after restore(), so the rounded clip does not cut the border and the
    // border lies over the picture's edges.
    p.drawRoundedRect(frame, kRadius, kRadius);
}

ImageDropTarget::ImageDropTarget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("imageDropTarget"));
    setAcceptDrops(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_box = new ImagePickBox(this);
    row->addWidget(m_box, 0, Qt::AlignCenter);
}

void ImageDropTarget::dragEnterEvent(QDragEnterEvent* event) {
    // Both enter and move use the same test, so a drag without local files is refused over the
    // whole target.
    if (!localPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void ImageDropTarget::dragMoveEvent(QDragMoveEvent* event) {
    if (!localPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

// A drop that holds no local files is left unaccepted and emits nothing.
void ImageDropTarget::dropEvent(QDropEvent* event) {
    const QStringList paths = localPaths(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    emit dropped(paths);
}
