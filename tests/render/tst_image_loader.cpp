// The picture loader and LoadingImage against a small HTTP server on 127.0.0.1.

#include "render/card_canvas.h"
#include "render/image_loader.h"
#include "render/image_widgets.h"
#include "render/loading_image.h"
#include "render_test_util.h"

#include <QBuffer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

namespace {

// Drives the shared ImageLoader singleton and the image widgets against PictureServer, an
// in-process HTTP server on a free local port that serves generated PNGs, a delayed PNG,
// non-picture bytes and 404s while counting requests per path. Each test asks the loader for a URL
// at a decode width and then polls with QTRY_VERIFY until the returned ImageEntry leaves Loading,
// because replies are only handled while the event loop runs. init() clears the cache and restores
// a 30000 ms retry pause before every test, so neither cached entries nor a changed pause leak
// into the next test. Server hit counts and fetchCount() tell a cache hit apart from a new
// download.
QByteArray pngBytes(QSize size, QColor color) {
    QImage img(size, QImage::Format_ARGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

// Answers GET requests: /red.png, /slow.png (after 300 ms), /junk (not a picture),
// anything else 404. Counts the requests per path.
class PictureServer : public QObject {
public:
    // Port 0 lets the system pick a free port, and url() reads it back through serverPort(). The
    // inner loop drains every pending socket, because one newConnection signal can stand for
    // several connections.
    PictureServer() {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection())
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { readRequest(s); });
        });
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            qFatal("cannot listen");
    }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    int hits(const QString& path) const { return m_hits.value(path); }

private:
    // A request can arrive over several readyRead calls, so its bytes pile up per socket until the
    // blank line that ends the headers appears. The second space-separated token is the request
    // target including any query, so "/red.png?c" is counted apart from "/red.png". Routing is by
    // prefix, so it still gets the red picture. A request with fewer than two tokens yields an
    // empty path and a 404.
    void readRequest(QTcpSocket* s) {
        QByteArray& buf = m_buffers[s];
        buf += s->readAll();
        if (!buf.contains("\r\n\r\n"))
            return;
        const QString path = QString::fromLatin1(buf.split(' ').value(1));
        m_buffers.remove(s);
        ++m_hits[path];
        // The /slow reply is deferred through a single-shot timer whose context is the socket, so
        // the reply is skipped if the socket is gone by then. The 300 ms delay keeps the fetch
        // pending long enough for a test to issue several requests for it first.
        if (path.startsWith(QLatin1String("/red")))
            reply(s, "200 OK", pngBytes(QSize(100, 50), Qt::red));
        else if (path.startsWith(QLatin1String("/slow")))
            QTimer::singleShot(
                300, s, [this, s] { reply(s, "200 OK", pngBytes(QSize(10, 10), Qt::blue)); });
        else if (path.startsWith(QLatin1String("/junk")))
            reply(s, "200 OK", "this is no picture");
        else
            reply(s, "404 Not Found", "missing");
    }
    // Content-Length together with Connection: close tells the client where the body ends.
    // disconnectFromHost closes only after the queued bytes are written.
    void reply(QTcpSocket* s, const char* status, const QByteArray& body) {
        s->write(QByteArray("HTTP/1.1 ") + status + "\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    // Never reset, so counts build up across every test in the run; tests that assert a count use
    // a path or query of their own.
    QHash<QString, int> m_hits;
    // Partial request bytes per socket, removed once the headers are complete.
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

// Used as the QTRY_VERIFY condition, so the test keeps spinning the event loop until the entry
// reaches any state other than Loading.
bool settled(const std::shared_ptr<ImageEntry>& e) {
    return e->state() != ImageEntry::State::Loading;
}

} // namespace

class TstImageLoader : public QObject {
    Q_OBJECT
private slots:
    void init();
    void loadsAtTheDecodeWidth();
    void cacheHit();
    void sameUrlFetchedOnce();
    void failures_data();
    void failures();
    void otherSchemesFailWithoutFetching_data();
    void otherSchemesFailWithoutFetching();
    void failedUrlIsRetriedAfterAPause();
    void loadingImageStates();

private:
    // One server serves the whole test object, so paths that several tests fetch share one hit
    // count.
    PictureServer m_server;
};

// Runs before every test function. It resets the pause to 30000 because
// failedUrlIsRetriedAfterAPause lowers it to 0.
void TstImageLoader::init() {
    ImageLoader::instance().clearCache();
    ImageLoader::instance().setRetryAfterFailureMs(30000);
}

void TstImageLoader::loadsAtTheDecodeWidth() {
    auto entry = ImageLoader::instance().request(m_server.url("/red.png"), 40);
    QCOMPARE(entry->state(), ImageEntry::State::Loading);
    QTRY_VERIFY(settled(entry));
    QCOMPARE(entry->state(), ImageEntry::State::Loaded);
    // Aspect ratio is kept: 100 × 50 decoded at width 40 gives 40 × 50 × 40 / 100 = 40 × 20.
    QCOMPARE(entry->image().size(), QSize(40, 20));
    // The hint may enlarge a small picture.
    auto big = ImageLoader::instance().request(m_server.url("/red.png"), 456);
    QTRY_VERIFY(settled(big));
    QCOMPARE(big->image().width(), 456);
}

void TstImageLoader::cacheHit() {
    auto& loader = ImageLoader::instance();
    auto first = loader.request(m_server.url("/red.png?c"), 40);
    QTRY_VERIFY(settled(first));
    // Snapshot after the first download, so the later comparison shows that the second width
    // caused no new fetch.
    const int fetches = loader.fetchCount();
    auto again = loader.request(m_server.url("/red.png?c"), 40);
    // The same URL at the same width returns the very same entry, already Loaded, with no wait.
    QCOMPARE(again.get(), first.get());
    QCOMPARE(again->state(), ImageEntry::State::Loaded);
    // Another width decodes the downloaded file again; no new download.
    auto wider = loader.request(m_server.url("/red.png?c"), 80);
    QTRY_VERIFY(settled(wider));
    QCOMPARE(wider->image().width(), 80);
    QCOMPARE(loader.fetchCount(), fetches);
    QCOMPARE(m_server.hits("/red.png?c"), 1);
}

void TstImageLoader::sameUrlFetchedOnce() {
    auto& loader = ImageLoader::instance();
    auto a = loader.request(m_server.url("/slow.png"), 10);
    auto b = loader.request(m_server.url("/slow.png"), 20);
    // The first and third requests share URL and width and get one entry. The 20-wide request gets
    // its own entry, yet only one network fetch is pending for all three.
    auto c = loader.request(m_server.url("/slow.png"), 10);
    QCOMPARE(c.get(), a.get());
    QCOMPARE(loader.pendingCount(), 1);
    QTRY_VERIFY(settled(a) && settled(b));
    QCOMPARE(m_server.hits("/slow.png"), 1);
    // Both widths decode from the single 10 × 10 download; b is enlarged to 20.
    QCOMPARE(b->image().width(), 20);
    QCOMPARE(loader.pendingCount(), 0);
}

// Both rows get an HTTP reply and still must end Failed: one through a 404 status, the other
// through a 200 body that does not decode.
void TstImageLoader::failures_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("404") << "/missing.png";
    QTest::newRow("not a picture") << "/junk";
}

void TstImageLoader::failures() {
    QFETCH(QString, path);
    auto entry = ImageLoader::instance().request(m_server.url(path), 40);
    QTRY_VERIFY(settled(entry));
    QCOMPARE(entry->state(), ImageEntry::State::Failed);
}

void TstImageLoader::otherSchemesFailWithoutFetching_data() {
    QTest::addColumn<QString>("url");
    QTest::newRow("file") << "file:///etc/hostname";
    QTest::newRow("ftp") << "ftp://127.0.0.1/x.png";
    QTest::newRow("relative path") << "assets/images/invite.jpg";
    QTest::newRow("empty") << "";
    QTest::newRow("unreachable port") << "http://127.0.0.1:1/x.png";
}

void TstImageLoader::otherSchemesFailWithoutFetching() {
    QFETCH(QString, url);
    auto& loader = ImageLoader::instance();
    const int fetches = loader.fetchCount();
    auto entry = loader.request(url, 40);
    // Loading first, so a spinner shows before the empty box.
    QCOMPARE(entry->state(), ImageEntry::State::Loading);
    QTRY_VERIFY(settled(entry));
    QCOMPARE(entry->state(), ImageEntry::State::Failed);
    // Only non-http rows must leave fetchCount untouched; the http row to port 1 may count an
    // attempt before it fails.
    if (!url.startsWith(QLatin1String("http")))
        QCOMPARE(loader.fetchCount(), fetches);
}

void TstImageLoader::failedUrlIsRetriedAfterAPause() {
    auto& loader = ImageLoader::instance();
    auto first = loader.request(m_server.url("/gone.png"), 40);
    QTRY_VERIFY(settled(first));
    // Within the retry pause a failed URL hands back the cached failed entry without asking the
    // server again.
    QCOMPARE(loader.request(m_server.url("/gone.png"), 40).get(), first.get());
    QCOMPARE(m_server.hits("/gone.png"), 1);
    loader.setRetryAfterFailureMs(0);
    // With the pause at 0 the failed entry no longer blocks: a new entry is made and the server
    // sees a second request.
    auto second = loader.request(m_server.url("/gone.png"), 40);
    QVERIFY(second.get() != first.get());
    QTRY_VERIFY(settled(second));
    QCOMPARE(m_server.hits("/gone.png"), 2);
}

// Two image blocks: a type-1 block fed by the delayed picture, with its own query so its hits stay
// separate, and a default-type block whose URL gets a 404.
void TstImageLoader::loadingImageStates() {
    const BuiltCard b = buildCard(cardOf(R"({"type":"image","param":{"type":1,"image":")" +
                                         m_server.url("/slow.png?img").toStdString() +
                                         R"("}},{"type":"image","param":{"image":")" +
                                         m_server.url("/none.png").toStdString() + R"("}})"));
    auto& ok = blockAs<ImageWidget>(b, 0);
    auto& bad = blockAs<ImageWidget>(b, 1);
    // The first paint asks for the pictures; both are loading and show the spinner.
    QImage loading = renderCardImage(*b.view, 304, 1.0);
    // 456 is 304 × 1.5, the width the hint uses for a ratio of 1.
    QCOMPARE(ok.picture().requestedWidth(), 456);
    QCOMPARE(ok.picture().state(), ImageEntry::State::Loading);
    // The inked pixels in the 44 × 44 square near the middle of the type-1 picture box must all be
    // this one colour.
    QCOMPARE(colorDistance(inkIn(loading, QRectF(130, 50, 44, 44)), 0xFF5562F2), 0);

    QTRY_VERIFY(ok.picture().state() == ImageEntry::State::Loaded &&
                bad.picture().state() == ImageEntry::State::Failed);
    const QImage done = renderCardImage(*b.view, 304, 2.0);
    QCOMPARE(ok.picture().requestedWidth(), 456); // asked once, at the first paint
    // Loaded: the picture covers its box; failed: the block stays white.
    QCOMPARE(colorDistance(pixelAt(done, 152, 70), qRgb(0, 0, 255)), 0);
    QCOMPARE(colorDistance(pixelAt(done, 13, 1), qRgb(0, 0, 255)), 0);
    // The second block starts at y 154, right below the 154-high type-1 block; its failed picture
    // leaves it white.
    QCOMPARE(colorDistance(inkIn(done, QRectF(12, 154, 280, 70)), 0xFFFFFFFF), 0);

    // At ratio 2 a new view asks for 608.
    const BuiltCard b2 = buildCard(cardOf(R"({"type":"image","param":{"image":")" +
                                          m_server.url("/red.png").toStdString() + R"("}})"));
    renderCardImage(*b2.view, 304, 2.0);
    QCOMPARE(blockAs<ImageWidget>(b2).picture().requestedWidth(), 608);
}

QTEST_MAIN(TstImageLoader)
#include "tst_image_loader.moc"
