/*
 * Serves HTTP/1.1 from inside a test: the constructor listens on the loopback address and accepts
 * every pending connection. Each socket keeps its own buffer until the headers and a body of
 * Content-Length bytes have arrived. The request is then parsed, appended to requests, and passed
 * to the handler, or answered with an empty JSON object when no handler is set. The reply is
 * written with its own Content-Length and Connection: close before the socket disconnects.
 * parseMultipart is independent of the server and splits a multipart body, for example a recorded
 * request body, into its fields.
 */
#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <optional>

// A small HTTP/1.1 server inside the test, on 127.0.0.1 and a free port. Every request is
// recorded; a handler decides the answer. Each answer closes its connection.
class MockServer {
public:
    struct Request {
        QByteArray method;
        QByteArray target; // path, or the absolute address a proxy receives
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        // Returns the first header with that name, compared case-insensitively, and an empty array
        // when there is none; hasHeader tells a missing header apart from an empty one.
        QByteArray header(const QByteArray& name) const {
            for (const auto& [key, value] : headers) {
                if (key.compare(name, Qt::CaseInsensitive) == 0) {
                    return value;
                }
            }
            return {};
        }
        bool hasHeader(const QByteArray& name) const {
            for (const auto& [key, value] : headers) {
                if (key.compare(name, Qt::CaseInsensitive) == 0) {
                    return true;
                }
            }
            return false;
        }
        QByteArray path() const {
            const qsizetype scheme = target.indexOf("://");
            if (scheme < 0) {
                return target;
            }
            const qsizetype slash = target.indexOf('/', scheme + 3);
            return slash < 0 ? QByteArray("/") : target.mid(slash);
        }
    };

    struct Reply {
        int status = 200;
        QByteArray reason = "OK";
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // Never answer (the connection stays open and silent).
        bool hang = false;

        static Reply json(const QByteArray& body, int status = 200,
                          const QByteArray& reason = "OK") {
            Reply reply;
            reply.status = status;
            reply.reason = reason;
            reply.headers.append(qMakePair(QByteArray("Content-Type"),
                                           QByteArray("application/json; charset=utf-8")));
            reply.body = body;
            return reply;
        }
        static Reply withStatus(int code, const QByteArray& reason) {
            Reply reply;
            reply.status = code;
            reply.reason = reason;
            return reply;
        }
    };

    using Handler = std::function<Reply(const Request&)>;

    MockServer() {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                accept(socket);
            }
        });
        // Port 0 lets the system choose a free port, which port then reads back.
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    quint16 port() const { return m_server.serverPort(); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    const QList<Request>& requests() const { return m_requests; }
    void clear() { m_requests.clear(); }
    // Matches on path rather than target, so requests sent through a proxy with absolute addresses
    // are counted too.
    int count(const QByteArray& method, const QByteArray& pathPrefix) const {
        int n = 0;
        for (const Request& r : m_requests) {
            n += r.method == method && r.path().startsWith(pathPrefix) ? 1 : 0;
        }
        return n;
    }

private:
    void accept(QTcpSocket* socket) {
        // Shared by the lambda below, so there is one buffer per connection, and it lives as long
        // as that connection's handler.
        auto buffer = std::make_shared<QByteArray>();
        // Frees each socket once it disconnects, including after disconnectFromHost at the end of
        // a reply.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            Request request;
            // Splitting on '\n' and trimming each line removes the '\r' of the CRLF line endings.
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = first.value(1);
            qsizetype length = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                // Lines with no colon, or with the colon first and so no name, are skipped.
                if (colon <= 0) {
                    continue;
                }
                const QByteArray name = line.left(colon).trimmed();
                const QByteArray value = line.mid(colon + 1).trimmed();
                request.headers.append({name, value});
                if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
                    length = value.toLongLong();
                }
            }
            // With the blank line at end = 100 and Content-Length 20, 124 bytes must be buffered
            // before the request is handled.
            if (buffer->size() < end + 4 + length) {
                return;
            }
            request.body = buffer->mid(end + 4, length);
            // Bytes beyond the body are dropped, since each connection carries a single request
            // before it is closed.
            buffer->clear();
            m_requests.append(request);
            const Reply reply = m_handler ? m_handler(request) : Reply::json("{}");
            if (reply.hang) {
                return;
            }
            QByteArray out =
                "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reply.reason + "\r\n";
            for (const auto& [name, value] : reply.headers) {
                out += name + ": " + value + "\r\n";
            }
            // Added from the body size on top of any headers the handler set, and also for HEAD,
            // where the body itself is left out.
            out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
            out += "Connection: close\r\n\r\n";
            if (request.method != "HEAD") {
                out += reply.body;
            }
            socket->write(out);
            socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    Handler m_handler;
    QList<Request> m_requests;
};

// The fields of a multipart/form-data body, in order.
struct MultipartField {
    QByteArray name;
    std::optional<QByteArray> fileName;
    QByteArray contentType;
    QByteArray data;
};

inline QList<MultipartField> parseMultipart(const QByteArray& body, const QByteArray& contentType) {
    QList<MultipartField> fields;
    // Accepts the boundary with or without quotes and stops at a quote or semicolon.
    const QRegularExpression boundaryPattern(QStringLiteral("boundary=\"?([^\";]+)\"?"));
    const auto match = boundaryPattern.match(QString::fromLatin1(contentType));
    if (!match.hasMatch()) {
        return fields;
    }
    const QByteArray delimiter = "--" + match.captured(1).toLatin1();
    qsizetype at = body.indexOf(delimiter);
    while (at >= 0) {
        const qsizetype start = at + delimiter.size();
        // Two dashes right after a delimiter mark the closing boundary.
        if (body.mid(start, 2) == "--") {
            break;
        }
        const qsizetype next = body.indexOf(delimiter, start);
        if (next < 0) {
            break;
        }
        // Drops the CRLF after the opening delimiter and the one before the next; with start = 10
        // and next = 50, the part is the 36 bytes from offset 12.
        const QByteArray part = body.mid(start + 2, next - start - 2 - 2); // CRLF around
        const qsizetype split = part.indexOf("\r\n\r\n");
        MultipartField field;
        for (const QByteArray& rawLine : part.left(split).split('\n')) {
            const QByteArray line = rawLine.trimmed();
            if (line.toLower().startsWith("content-disposition:")) {
                const QRegularExpression name(QStringLiteral("name=\"([^\"]*)\""));
                const QRegularExpression file(QStringLiteral("filename=\"([^\"]*)\""));
                const QString text = QString::fromUtf8(line);
                field.name = name.match(text).captured(1).toUtf8();
                const auto fileMatch = file.match(text);
                if (fileMatch.hasMatch()) {
                    field.fileName = fileMatch.captured(1).toUtf8();
                }
            } else if (line.toLower().startsWith("content-type:")) {
                // 13 is the length of "content-type:".
                field.contentType = line.mid(13).trimmed();
            }
        }
        // The data is everything after the blank line that ends the part's headers.
        field.data = part.mid(split + 4);
        fields.append(field);
        at = next;
    }
    return fields;
}
