#include "editor/document/home_file.h"

#include <QFileInfo>
#include <QFileSystemWatcher>

#include <qcoro/qcorotask.h>

#include "base/logger.h"
#include "editor/document/card_file.h"

HomeFile::HomeFile(QObject* parent) : QObject(parent) {}

bool HomeFile::setPath(const QString& file) {
    if (file == m_path)
        return false;
    if (!m_watcher) {
        m_watcher = new QFileSystemWatcher(this);
        // A file replaced whole (most editors and git do that) leaves the file watch; the
        // folder's watch sees it come back.
        connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this](const QString& path) {
            if (path == m_path)
                emit touched();
        });
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this,
                [this](const QString&) { emit touched(); });
    }
    if (!m_watcher->files().isEmpty())
        m_watcher->removePaths(m_watcher->files());
    if (!m_watcher->directories().isEmpty())
        m_watcher->removePaths(m_watcher->directories());
    m_path = file;
    if (!file.isEmpty()) {
        m_watcher->addPath(QFileInfo(file).absolutePath());
        if (QFileInfo::exists(file))
            m_watcher->addPath(file);
    }
    return true;
}

QByteArray HomeFile::read(const QString& path) {
    return readCardFile(path);
}

void HomeFile::write(const QString& path, const Json& card) {
    const QByteArray bytes = QByteArray::fromStdString(cardFileText(card));
    writeCardFile(path, bytes);
    m_bytes = bytes;
}

HomeFile::Change HomeFile::examine() {
    if (m_path.isEmpty())
        return {};
    if (!QFileInfo::exists(m_path)) {
        // Deleted (or moved away): whatever comes back there is new.
        m_bytes.clear();
        return {Change::Gone, {}};
    }
    if (!m_watcher->files().contains(m_path))
        m_watcher->addPath(m_path);
    QByteArray bytes;
    try {
        bytes = readCardFile(m_path);
    } catch (const CardFileError&) {
        return {}; // being written; the next change tells
    }
    if (bytes == m_bytes)
        return {};
    m_bytes = bytes;
    return {Change::Changed, std::move(bytes)};
}

void HomeFile::addToRecent() const {
    // Nobody waits for the list; a failure goes to the log.
    [](QCoro::Task<void> t) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (const std::exception& e) {
            logSevere(logger(), QString::fromUtf8(e.what()));
        }
    }(recentfiles::add(m_path));
}
