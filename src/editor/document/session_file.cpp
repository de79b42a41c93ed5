#include "editor/document/session_file.h"

#include "base/config_file.h"
#include "base/platform.h"
#include "card/json_text.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QThread>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// A write holds the lock for milliseconds; waiting longer only delays the close of the
// window. A lock older than kLockStale whose owner still runs is taken over: the
// QSaveFile rename keeps even two overlapping writes whole.
constexpr auto kLockWait = 1000ms;
constexpr auto kLockStale = 10s;
// On Windows a file that someone has open (another editor reading it, a virus scanner,
// the search indexer) cannot be replaced, and one being replaced cannot be opened for a
// moment: both are retried this long before they count as failures.
constexpr auto kBusyWait = 2000ms;
constexpr auto kBusyPause = 10ms;

bool fail(QString* why, const QString& reason) {
    if (why) {
        *why = reason;
    }
    return false;
}

bool acquire(QLockFile& lock, QString* why) {
    lock.setStaleLockTime(kLockStale);
    if (lock.tryLock(kLockWait)) {
        return true;
    }
    switch (lock.error()) {
    case QLockFile::LockFailedError:
        return fail(why, QStringLiteral("another editor kept the session file locked"));
    case QLockFile::PermissionError:
        return fail(why, QStringLiteral("no permission to write in the folder %1")
                             .arg(QFileInfo(lock.fileName()).absolutePath()));
    default:
        return fail(why, QStringLiteral("the lock file %1 cannot be created")
                             .arg(QFileInfo(lock.fileName()).absoluteFilePath()));
    }
}

QString lockPath(const QString& path) {
    return path + QStringLiteral(".lock");
}

// Nothing when there is no file. Needs no lock: a writer replaces the file by a rename,
// which the reader's open file does not hold up.
std::optional<QByteArray> readFile(const QString& path) {
    QFile file(path);
    const QDeadlineTimer deadline(kBusyWait);
    QString why;
    for (;;) {
        const platform::OpenOutcome outcome = platform::openForReadingReplaceable(file, &why);
        if (outcome == platform::OpenOutcome::opened) {
            break;
        }
        if (outcome == platform::OpenOutcome::missing) {
            // Where a replace is a delete and a rename, the name is empty for a moment
            // while the saving editor holds the lock.
            const bool saving =
                platform::fileReplacingIsFragile() && QFileInfo::exists(lockPath(path));
            if (!saving || deadline.hasExpired()) {
                return std::nullopt;
            }
        } else if (outcome == platform::OpenOutcome::failed || deadline.hasExpired()) {
            throw SessionError(
                QStringLiteral("the session file cannot be read: %1").arg(why).toStdString(), {});
        }
        QThread::msleep(std::uint64_t(kBusyPause.count()));
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw SessionError(QStringLiteral("the session file cannot be read: %1")
                               .arg(file.errorString())
                               .toStdString(),
                           {});
    }
    return bytes;
}

// Kept, not deleted: the author may still want the text of a pane that was never saved.
QString moveAside(const QString& path) {
    const QString base = path + QStringLiteral(".broken-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1; n < 100; ++n) {
        const QString target = n == 1 ? base : QStringLiteral("%1-%2").arg(base).arg(n);
        if (QFileInfo::exists(target)) {
            continue;
        }
        return QFile::rename(path, target) ? target : QString();
    }
    return {};
}

} // namespace

SessionFile::SessionFile(QString path) : m_path(std::move(path)) {}

QString SessionFile::defaultPath() {
    return QDir(ConfigFile::configFolder()).filePath(QStringLiteral("session.json"));
}

std::optional<SessionState> SessionFile::load() const {
    const std::optional<QByteArray> bytes = readFile(m_path);
    if (!bytes) {
        return std::nullopt;
    }
    try {
        return decodeSession(std::string_view(bytes->constData(), std::size_t(bytes->size())));
    } catch (const SessionError& error) {
        // Moved only under the lock and only while the name still holds these bytes: another
        // editor may have put a good file there in the meantime.
        QLockFile lock(lockPath(m_path));
        QString movedTo;
        if (acquire(lock, nullptr) && readFile(m_path) == bytes) {
            movedTo = moveAside(m_path);
        }
        throw SessionError(error.what(), movedTo);
    }
}

bool SessionFile::write(const SessionState& state, QString* why) const {
    // Checked before anything touches the disk, so a bad state never replaces a good file
    // with one that load() would refuse.
    try {
        const Json map = parseCardText(state.mapText);
        if (!map.is_object() && !map.is_null()) {
            return fail(why, QStringLiteral("the card is neither a JSON object nor null"));
        }
    } catch (const JsonSyntaxError& error) {
        return fail(why, QStringLiteral("the card text is not JSON (line %1, column %2): %3")
                             .arg(error.line())
                             .arg(error.column())
                             .arg(QString::fromStdString(error.message())));
    }
    if (!state.extra.is_object()) {
        return fail(why, QStringLiteral("the extra session members are not a JSON object"));
    }
    const QByteArray bytes = encodeSession(state);

    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder)) {
        return fail(why, QStringLiteral("the folder %1 cannot be created").arg(folder));
    }
    QLockFile lock(lockPath(m_path));
    if (!acquire(lock, why)) {
        return false;
    }
    const QDeadlineTimer deadline(kBusyWait);
    for (;;) {
        QSaveFile file(m_path);
        if (!file.open(QIODevice::WriteOnly)) {
            return fail(why,
                        QStringLiteral("%1 cannot be written: %2").arg(m_path, file.errorString()));
        }
        // Without commit() the destructor drops the temporary file and the old file stays.
        if (file.write(bytes) == bytes.size() && file.commit()) {
            return true;
        }
        // Only the final rename is refused while another program holds the old file open;
        // the whole save is made again, as a failed commit drops the temporary file.
        if (file.error() != QFileDevice::RenameError || !platform::fileReplacingIsFragile() ||
            deadline.hasExpired()) {
            return fail(why,
                        QStringLiteral("%1 cannot be written: %2").arg(m_path, file.errorString()));
        }
        QThread::msleep(std::uint64_t(kBusyPause.count()));
    }
}
