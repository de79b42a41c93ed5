#pragma once
// The program's file-picking facade: one per process, chosen for the platform, so the
// screen never talks to a file dialog directly and tests can answer in its place.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// A file reference: where the file is, its name, and its contents once loaded.
struct PickedFile {
    QString path;
    QString name;
    QString mimeType;
    std::optional<QByteArray> bytes;

    // A reference to path with its name and MIME type; the contents are not read.
    static PickedFile fromPath(const QString& path);
    // The loaded contents, or the file read now; throws FileReadError when it cannot be.
    QByteArray readBytes() const;
};

class FileReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class XPicker {
public:
    virtual ~XPicker() = default;

    // Opens the system's open-file dialog titled "打开" that admits only the given
    // extensions, with single selection. One reference per chosen file, contents loaded
    // (left absent when the file cannot be read); empty when the user cancels.
    virtual QCoro::Task<std::vector<PickedFile>> pickFiles(QStringList allowed) = 0;

    // The process's facade: the installed one, else the platform's own.
    static XPicker& instance();
    // The platform's facade: NonDesktopXPicker on Android and iOS, DesktopXPicker elsewhere.
    static std::unique_ptr<XPicker> fromPlatform();
    // The object must outlive its use; nullptr restores the platform's facade.
    static void install(XPicker* picker);

    // The dialog's filter text for the extensions, e.g. "图片 (*.gif *.jpg)".
    static QString filterFor(const QStringList& allowed);
};

// Desktop systems: the file dialog gives local paths.
class DesktopXPicker final : public XPicker {
public:
    QCoro::Task<std::vector<PickedFile>> pickFiles(QStringList allowed) override;
};

// Phones and tablets: the system picker hands out addresses (content URIs) rather than
// paths, which are opened as they are.
class NonDesktopXPicker final : public XPicker {
public:
    QCoro::Task<std::vector<PickedFile>> pickFiles(QStringList allowed) override;
};
