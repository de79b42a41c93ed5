/*
 * Reads and writes card files as whole byte arrays, turning Qt failures into CardFileError with a
 * reason that names the file. Writes go through QSaveFile, so the target is replaced only when
 * commit succeeds. The recent-files list is kept in the settings store as a compact JSON array of
 * paths. add and remove each load the list, edit it and store it again.
 */
#include "editor/document/card_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "base/sp_service.h"
#include "card/json_text.h"

QByteArray readCardFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw CardFileError(QStringLiteral("无法打开 %1：%2")
                                .arg(QFileInfo(path).fileName(), file.errorString())
                                .toStdString());
    }
    return file.readAll();
}

std::string cardFileText(const Json& card) {
    return formatCardText(card) + '\n';
}

void writeCardFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    const auto fail = [&](const QString& why) {
        throw CardFileError(QStringLiteral("无法写入 %1：%2，原文件未改动")
                                .arg(QFileInfo(path).fileName(), why)
                                .toStdString());
    };
    if (!file.open(QIODevice::WriteOnly))
        fail(file.errorString());
    // A short write cancels the save, so commit never replaces the old file; the reason is read
    // before cancelling.
    if (file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        fail(why);
    }
    if (!file.commit())
        fail(file.errorString());
}

namespace recentfiles {

namespace {

QCoro::Task<void> store(const QStringList& list) {
    Json array = Json::array();
    for (const QString& path : list)
        array.push_back(path.toStdString());
    co_await SpService::instance().setString(SP::recentFiles,
                                             QString::fromStdString(dumpCompact(array)));
}

} // namespace

QStringList load() {
    const std::optional<QString> stored = SpService::instance().getString(SP::recentFiles);
    QStringList out;
    if (!stored || stored->isEmpty())
        return out;
    try {
        const Json array = parseCardText(stored->toStdString());
        if (!array.is_array())
            return out;
        for (const Json& entry : array) {
            // Non-string entries are skipped, and no more than kMax paths are read, whatever the
            // stored array holds.
            if (entry.is_string() && out.size() < kMax)
                out << QString::fromStdString(entry.get<std::string>());
        }
    } catch (const std::exception&) {
        // An unreadable list is an empty one; the next file opened writes it anew.
    }
    return out;
}

QCoro::Task<void> add(QString path) {
    QStringList list = load();
    // Removing before prepending keeps each path once: adding B to [A,B,C] gives [B,A,C].
    list.removeAll(path);
    list.prepend(path);
    while (list.size() > kMax)
        list.removeLast();
    co_await store(list);
}

QCoro::Task<void> remove(QString path) {
    QStringList list = load();
    list.removeAll(path);
    co_await store(list);
}

} // namespace recentfiles
