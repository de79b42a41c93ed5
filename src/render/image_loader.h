#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// One picture at one decode width, shared by every view that shows it.
class ImageEntry {
public:
    enum class State { Loading, Loaded, Failed };
    using ListenerId = std::uint64_t;

    State state() const { return m_state; }
    const QImage& image() const { return m_image; }
    const QString& url() const { return m_url; }
    int decodeWidth() const { return m_decodeWidth; }

    // Called once the state leaves Loading. Listeners are called on the GUI thread.
    ListenerId addListener(std::function<void()> listener);
    void removeListener(ListenerId id);

private:
    friend class ImageLoader;
    void finish(State state, QImage image);

    QString m_url;
    int m_decodeWidth = 0;
    State m_state = State::Loading;
    QImage m_image;
    qint64 m_failedAtMs = 0;
    ListenerId m_lastId = 0;
    std::map<ListenerId, std::function<void()>> m_listeners;
};

// The process-wide picture loader: http and https only, a memory cache keyed by URL and
// decode width, decoding off the GUI thread at the width asked for, and never two
// downloads of the same URL at once.
class ImageLoader : public QObject {
    Q_OBJECT
public:
    static ImageLoader& instance();

    // The picture for a URL decoded decodeWidth pixels wide (0: at its own size).
    // Cached entries are returned as they are; a failed one is tried again only after
    // a pause, so an unreachable host is not asked on every redraw.
    std::shared_ptr<ImageEntry> request(const QString& url, int decodeWidth);

    // Puts a picture already at hand into the cache as the one for (url, decodeWidth),
    // so views show it without a download (a file the user just picked, benchmarks).
    void insert(const QString& url, int decodeWidth, QImage image);

    // Downloads and decodes still running.
    int pendingCount() const;
    // Number of network requests started so far (for tests and diagnostics).
    int fetchCount() const { return m_fetchCount; }
    // Drops every cached picture and downloaded file.
    void clearCache();

    // Limits, for tests.
    void setRetryAfterFailureMs(qint64 ms) { m_retryAfterMs = ms; }
    void setMaxDownloadBytes(qint64 bytes) { m_maxDownloadBytes = bytes; }

signals:
    // Emitted each time pendingCount() drops to zero.
    void idle();

private:
    explicit ImageLoader(QObject* parent);
    struct Download {
        QPointer<QNetworkReply> reply;
        std::list<std::weak_ptr<ImageEntry>> waiting;
    };

    QNetworkAccessManager* network();
    void fetch(const QString& url);
    void downloaded(const QString& url, QNetworkReply* reply);
    void decode(const std::shared_ptr<ImageEntry>& entry, const QByteArray& bytes);
    void finished(const std::shared_ptr<ImageEntry>& entry, ImageEntry::State state, QImage image);
    void touch(const QString& key);
    void trimCache();
    void checkIdle();

    QNetworkAccessManager* m_network = nullptr;
    QHash<QString, std::shared_ptr<ImageEntry>> m_entries; // "width|url"
    std::list<QString> m_lru;                              // most recent first
    QHash<QString, QByteArray> m_files;                    // downloaded bytes by URL
    std::list<QString> m_filesLru;
    QHash<QString, Download> m_downloads;
    int m_decoding = 0;
    int m_fetchCount = 0;
    qint64 m_retryAfterMs = 30000;
    qint64 m_maxDownloadBytes = 32 * 1024 * 1024;
};
