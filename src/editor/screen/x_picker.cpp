#include "editor/screen/x_picker.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QUrl>

#include <qcoro/qcorosignal.h>

namespace {

XPicker* g_installed = nullptr;

QString mimeTypeOf(const QString& name) {
    return QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension).name();
}

// Reads the whole file; nothing when it cannot be opened or read.
std::optional<QByteArray> readWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return bytes;
}

// Runs the dialog without blocking the event loop; the chosen addresses, or none.
QCoro::Task<QList<QUrl>> chooseUrls(QStringList allowed) {
    // Not deleted on close: the answer is read after the dialog has closed, and a dialog
    // deleted at close would also drop the queued notification this waits for.
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow());
    dialog->setWindowTitle(QStringLiteral("打开"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(XPicker::filterFor(allowed));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->open();
    const auto result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    if (!dialog) {
        co_return QList<QUrl>{};
    }
    dialog->deleteLater();
    co_return result == QDialog::Accepted ? dialog->selectedUrls() : QList<QUrl>{};
}

// One loaded reference per address. Content addresses (phones) are opened by the file
// layer as they are; their last segment may be an opaque id rather than a name.
std::vector<PickedFile> loaded(const QList<QUrl>& urls, bool contentAddresses) {
    std::vector<PickedFile> out;
    for (const QUrl& url : urls) {
        const QString path =
            contentAddresses && !url.isLocalFile() ? url.toString() : url.toLocalFile();
        PickedFile file = PickedFile::fromPath(path);
        file.bytes = readWhole(path);
        out.push_back(std::move(file));
    }
    return out;
}

} // namespace

PickedFile PickedFile::fromPath(const QString& path) {
    PickedFile file;
    file.path = path;
    file.name = QFileInfo(path).fileName();
    file.mimeType = mimeTypeOf(file.name);
    return file;
}

QByteArray PickedFile::readBytes() const {
    if (bytes) {
        return *bytes;
    }
    if (auto read = readWhole(path)) {
        return *read;
    }
    throw FileReadError("cannot read " + path.toStdString());
}

XPicker& XPicker::instance() {
    if (g_installed) {
        return *g_installed;
    }
    static const std::unique_ptr<XPicker> platform = fromPlatform();
    return *platform;
}

std::unique_ptr<XPicker> XPicker::fromPlatform() {
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
    return std::make_unique<NonDesktopXPicker>();
#else
    return std::make_unique<DesktopXPicker>();
#endif
}

void XPicker::install(XPicker* picker) {
    g_installed = picker;
}

QString XPicker::filterFor(const QStringList& allowed) {
    QStringList patterns;
    for (const QString& extension : allowed) {
        patterns << QStringLiteral("*.") + extension;
    }
    return QStringLiteral("图片 (%1)").arg(patterns.join(QLatin1Char(' ')));
}

QCoro::Task<std::vector<PickedFile>> DesktopXPicker::pickFiles(QStringList allowed) {
    co_return loaded(co_await chooseUrls(std::move(allowed)), false);
}

QCoro::Task<std::vector<PickedFile>> NonDesktopXPicker::pickFiles(QStringList allowed) {
    co_return loaded(co_await chooseUrls(std::move(allowed)), true);
}
