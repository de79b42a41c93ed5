#include "editor/document/home_file.h"

#include <QFileInfo>
#include <QFileSystemWatcher>

#include <qcoro/qcorotask.h>

#include "base/logger.h"
#include "card/json_text.h"
#include "editor/document/card_data.h"
#include "editor/document/card_file.h"

namespace {

// The card of a file that holds none.
constexpr const char* kEmptyColumn = R"({"type":"column","children":[]})";

} // namespace

HomeFile::HomeFile(QObject* parent) : QObject(parent) {}

HomeFile::Card HomeFile::cardOf(const QByteArray& bytes) {
    try {
        Json map = parseCardText(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        if (!map.is_object())
            throw DocumentRefused("not a card");
        DynamicWidgetContent content = DynamicWidgetContent::fromJson(map);
        return Card{std::move(map), std::move(content), nullptr};
    } catch (const std::exception&) {
        Json map = Json::parse(kEmptyColumn);
        DynamicWidgetContent content = DynamicWidgetContent::fromJson(map);
        return Card{
            std::move(map), std::move(content),
            std::make_shared<const std::string>(bytes.constData(), std::size_t(bytes.size()))};
    }
}

bool HomeFile::holds(const SavedState& saved) {
    try {
        const QByteArray bytes = read(m_path);
        const std::optional<std::string> data = CardData::readBeside(m_path);
        // A file that holds no card was opened as an empty column (cardOf).
        std::string card = kEmptyColumn;
        try {
            const Json map =
                parseCardText(std::string_view(bytes.constData(), std::size_t(bytes.size())));
            if (map.is_object())
                card = dumpCompact(map);
        } catch (const JsonSyntaxError&) {
        }
        if (saved.differs(card, data.value_or(std::string())))
            return false;
        loaded(bytes, data);
        return true;
    } catch (const std::exception&) {
        // Gone, unreadable or no card.
        return false;
    }
}

bool HomeFile::setPath(const QString& file) {
    if (file == m_path)
        return false;
    if (!m_watcher) {
        m_watcher = new QFileSystemWatcher(this);
        // A file replaced whole (most editors and git do that) leaves the file watch; the
        // folder's watch sees it come back.
        connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this](const QString& path) {
            if (path == m_path || path == CardData::pathBeside(m_path))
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
        watchFiles();
    }
    return true;
}

void HomeFile::watchFiles() {
    for (const QString& path : {m_path, CardData::pathBeside(m_path)}) {
        if (!m_watcher->files().contains(path) && QFileInfo::exists(path))
            m_watcher->addPath(path);
    }
}

QByteArray HomeFile::read(const QString& path) {
    return readCardFile(path);
}

void HomeFile::write(const QString& path, const Json& card) {
    const QByteArray bytes = QByteArray::fromStdString(cardFileText(card));
    writeCardFile(path, bytes);
    m_bytes = bytes;
    try {
        m_data = CardData::readBeside(path);
    } catch (const CardFileError&) {
        m_data.reset(); // unreadable now: whatever it turns into is a change
    }
}

HomeFile::Change HomeFile::examine() {
    if (m_path.isEmpty())
        return {};
    if (!QFileInfo::exists(m_path)) {
        // Deleted (or moved away): whatever comes back there is new.
        m_bytes.clear();
        return {Change::Gone, {}, {}};
    }
    watchFiles();
    QByteArray bytes;
    std::optional<std::string> data;
    try {
        bytes = readCardFile(m_path);
        data = CardData::readBeside(m_path);
    } catch (const CardFileError&) {
        return {}; // being written; the next change tells
    }
    if (bytes == m_bytes && data == m_data)
        return {};
    m_bytes = bytes;
    m_data = data;
    return {Change::Changed, std::move(bytes), std::move(data)};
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
