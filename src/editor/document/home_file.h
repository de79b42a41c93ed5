#pragma once
// The card file a card belongs to: its path, the bytes last read from or written to it,
// and a watch on the file and its folder that tells other programs' changes from the
// card's own writes.

#include <QByteArray>
#include <QObject>
#include <QString>

#include "card/json.h"

class QFileSystemWatcher;

class HomeFile final : public QObject {
    Q_OBJECT
public:
    explicit HomeFile(QObject* parent = nullptr);

    // Absolute path; empty when the card's home is not a file.
    const QString& path() const { return m_path; }
    // Moves the watch to file (empty: no file). False when file is the path already.
    bool setPath(const QString& file);

    // The bytes of a card file. Throws CardFileError.
    static QByteArray read(const QString& path);
    // The bytes the card was just loaded from: the file's known state.
    void loaded(const QByteArray& bytes) { m_bytes = bytes; }
    // Writes the card to path in the canonical layout, whole, and takes the bytes as the
    // file's known state. Throws CardFileError (the old file stays as it was).
    void write(const QString& path, const Json& card);

    // What a touch of the file or its folder turned out to be.
    struct Change {
        enum Kind { None, Gone, Changed } kind = None;
        // Changed: the file's bytes now. They become the known state, so one change is
        // reported once.
        QByteArray bytes;
    };
    // The file on disk against its known state. The card's own writes are None.
    Change examine();

    // Puts the file first among the recent files, without waiting.
    void addToRecent() const;

signals:
    // The file or its folder changed on disk; examine() tells what it was.
    void touched();

private:
    QString m_path;
    QByteArray m_bytes;
    QFileSystemWatcher* m_watcher = nullptr;
};
