/*
 * Loads pictures for views by URL and decode width. request returns a shared ImageEntry at once,
 * in the Loading state, and later finishes it as Loaded or Failed, calling its listeners. Raw
 * bytes come from an in-memory file cache or from a single download per URL that every waiting
 * width shares. Decoding runs on a worker thread through QtConcurrent and reports back on this
 * object's thread. Two caches kept in least-recently-used order, one for decoded entries and one
 * for raw files, are trimmed by byte size, and idle is emitted whenever no download or decode is
 * pending.
 */
#include "render/image_loader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr qint64 kCacheBytes = 96ll * 1024 * 1024;
constexpr qint64 kFileCacheBytes = 48ll * 1024 * 1024;
constexpr int kTransferTimeoutMs = 30000;

QString entryKey(const QString& url, int width) {
    // The width leads the key, so one URL at two widths makes two entries; for example, width 320
    // gives a key beginning with "320|".
    return QString::number(width) + QLatin1Char('|') + url;
}

QImage decodeBytes(const QByteArray& bytes, int width) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize own = reader.size();
    // The reader scales while decoding and keeps the aspect ratio: a 1000x500 picture at width 250
    // becomes 250x125, with a height of at least 1. A width of 0 decodes the picture at its own
    // size.
    if (width > 0 && own.isValid() && own.width() > 0) {
        const int h = qMax(1, qRound(double(own.height()) * width / own.width()));
        reader.setScaledSize(QSize(width, h));
    }
    QImage image = reader.read();
    if (image.isNull())
        return image;
    // If the reader did not honour the scaled size, the image is scaled afterwards.
    if (width > 0 && image.width() != width)
        image = image.scaledToWidth(width, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

ImageEntry::ListenerId ImageEntry::addListener(std::function<void()> listener) {
    const ListenerId id = ++m_lastId;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void ImageEntry::removeListener(ListenerId id) {
    m_listeners.erase(id);
}

void ImageEntry::finish(State state, QImage image) {
    m_state = state;
    m_image = std::move(image);
    // Listeners run from a copy, so a listener may remove itself or others. Removed ones are
    // skipped by the count check, and ones added during the calls wait for a later finish.
    const auto snapshot = m_listeners;
    for (const auto& [id, fn] : snapshot)
        if (m_listeners.count(id))
            fn();
}

ImageLoader& ImageLoader::instance() {
    // Owned by the application object, so it goes before QApplication does.
    static QPointer<ImageLoader> loader;
    // The QPointer turns null once the application deletes the loader, so a later call makes a new
    // one.
    if (!loader)
        loader = new ImageLoader(QCoreApplication::instance());
    return *loader;
}

ImageLoader::ImageLoader(QObject* parent) : QObject(parent) {}

QNetworkAccessManager* ImageLoader::network() {
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return m_network;
}

std::shared_ptr<ImageEntry> ImageLoader::request(const QString& url, int decodeWidth) {
    decodeWidth = qMax(0, decodeWidth);
    const QString key = entryKey(url, decodeWidth);
    if (auto it = m_entries.find(key); it != m_entries.end()) {
        std::shared_ptr<ImageEntry> entry = *it;
        // A failed entry is handed back until m_retryAfterMs has passed since the failure; after
        // that it is dropped and fetched again. Loading and loaded entries are always reused.
        const bool retry =
            entry->state() == ImageEntry::State::Failed &&
            QDateTime::currentMSecsSinceEpoch() - entry->m_failedAtMs >= m_retryAfterMs;
        if (!retry) {
            touch(key);
            return entry;
        }
        m_entries.erase(it);
        m_lru.remove(key);
    }

    auto entry = std::make_shared<ImageEntry>();
    entry->m_url = url;
    entry->m_decodeWidth = decodeWidth;
    m_entries.insert(key, entry);
    m_lru.push_front(key);

    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // Anything but the web fails like an unreachable address, after the caller has
        // had a chance to show the loading state.
        ++m_decoding;
        // m_decoding counts the pending failure, so pendingCount stays above zero and idle is not
        // emitted before the failure is delivered.
        QTimer::singleShot(0, this, [this, entry] {
            --m_decoding;
            finished(entry, ImageEntry::State::Failed, {});
        });
        return entry;
    }

    // Bytes already downloaded for this URL at another width are decoded without a new request.
    if (auto f = m_files.find(url); f != m_files.end()) {
        decode(entry, *f);
        return entry;
    }
    Download& d = m_downloads[url];
    d.waiting.push_back(entry);
    if (!d.reply)
        fetch(url);
    return entry;
}

void ImageLoader::fetch(const QString& url) {
    QNetworkRequest req{QUrl(url)};
    req.setTransferTimeout(kTransferTimeoutMs);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
    QNetworkReply* reply = network()->get(req);
    ++m_fetchCount;
    m_downloads[url].reply = reply;
    // Aborting past m_maxDownloadBytes ends the reply with an error, so every waiter gets Failed.
    connect(reply, &QNetworkReply::downloadProgress, reply, [this, reply](qint64 got, qint64) {
        if (got > m_maxDownloadBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, url, reply] { downloaded(url, reply); });
}

void ImageLoader::downloaded(const QString& url, QNetworkReply* reply) {
    reply->deleteLater();
    // The download is taken out before the waiters are served, so a request made from inside a
    // listener starts a new one.
    Download d = m_downloads.take(url);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A status outside 200 to 299 counts as a failure even when there is no network error.
    const bool ok = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
    QByteArray bytes;
    if (ok) {
        bytes = reply->readAll();
        m_files.insert(url, bytes);
        m_filesLru.remove(url);
        m_filesLru.push_front(url);
        trimCache();
    }
    for (const auto& weak : d.waiting) {
        auto entry = weak.lock();
        if (!entry)
            continue;
        if (ok)
            decode(entry, bytes);
        else
            finished(entry, ImageEntry::State::Failed, {});
    }
    checkIdle();
}

void ImageLoader::decode(const std::shared_ptr<ImageEntry>& entry, const QByteArray& bytes) {
    // The watcher's lambda holds the entry, so the entry lives until decoding ends even if the
    // cache drops it.
    ++m_decoding;
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, entry] {
        watcher->deleteLater();
        --m_decoding;
        QImage image = watcher->result();
        const bool ok = !image.isNull();
        finished(entry, ok ? ImageEntry::State::Loaded : ImageEntry::State::Failed,
                 std::move(image));
    });
    const int width = entry->decodeWidth();
    watcher->setFuture(QtConcurrent::run([bytes, width] { return decodeBytes(bytes, width); }));
}

void ImageLoader::finished(const std::shared_ptr<ImageEntry>& entry, ImageEntry::State state,
                           QImage image) {
    if (state == ImageEntry::State::Failed)
        entry->m_failedAtMs = QDateTime::currentMSecsSinceEpoch();
    entry->finish(state, std::move(image));
    trimCache();
    checkIdle();
}

void ImageLoader::insert(const QString& url, int decodeWidth, QImage image) {
    decodeWidth = qMax(0, decodeWidth);
    const QString key = entryKey(url, decodeWidth);
    auto entry = std::make_shared<ImageEntry>();
    entry->m_url = url;
    entry->m_decodeWidth = decodeWidth;
    entry->m_state = image.isNull() ? ImageEntry::State::Failed : ImageEntry::State::Loaded;
    entry->m_image = std::move(image);
    if (auto old = m_entries.find(key);
        old != m_entries.end() && (*old)->state() == ImageEntry::State::Loading) {
        // Views already waiting for it get this picture.
        (*old)->finish(entry->state(), entry->image());
        return;
    }
    // Otherwise the new entry replaces any entry under the key and is marked as the most recent.
    m_entries.insert(key, entry);
    m_lru.remove(key);
    m_lru.push_front(key);
    trimCache();
}

int ImageLoader::pendingCount() const {
    return int(m_downloads.size()) + m_decoding;
}

void ImageLoader::checkIdle() {
    if (pendingCount() == 0)
        emit idle();
}

void ImageLoader::touch(const QString& key) {
    m_lru.remove(key);
    m_lru.push_front(key);
}

void ImageLoader::trimCache() {
    qint64 bytes = 0;
    for (const auto& e : std::as_const(m_entries))
        bytes += e->image().sizeInBytes();
    // Views keep their own reference, so dropping an entry here only forgets it.
    while (bytes > kCacheBytes && !m_lru.empty()) {
        const QString key = m_lru.back();
        m_lru.pop_back();
        auto it = m_entries.find(key);
        if (it == m_entries.end())
            continue;
        // A loading entry at the tail stops the trimming: it is put back at the front and nothing
        // more is dropped this time, even if the cache is still over the limit.
        if ((*it)->state() == ImageEntry::State::Loading) {
            m_lru.push_front(key);
            break;
        }
        bytes -= (*it)->image().sizeInBytes();
        m_entries.erase(it);
    }
    qint64 fileBytes = 0;
    for (const auto& f : std::as_const(m_files))
        fileBytes += f.size();
    while (fileBytes > kFileCacheBytes && !m_filesLru.empty()) {
        const QString url = m_filesLru.back();
        m_filesLru.pop_back();
        fileBytes -= m_files.value(url).size();
        m_files.remove(url);
    }
}

void ImageLoader::clearCache() {
    // Entries already handed out keep their pictures; only the caches forget them, and downloads
    // in progress still finish.
    m_entries.clear();
    m_lru.clear();
    m_files.clear();
    m_filesLru.clear();
}
