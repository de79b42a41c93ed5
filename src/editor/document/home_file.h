#pragma once
// The card file a card belongs to: its path, the bytes last read from or written to it and
// to the data sets file beside it, and a watch on both and their folder that tells other
// programs' changes from the card's own writes.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <string>

#include "card/json.h"
#include "editor/document/dynamic_widget_content.h"
#include "editor/document/saved_state.h"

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

    // What a card file's bytes open as. A file that holds no card the editor can show still
    // opens, as an empty column, with the file's text kept for the JSON pane (where its
    // error shows); nothing is lost.
    struct Card {
        Json map;
        DynamicWidgetContent content;
        // The file's text when the card is not what it holds; null otherwise.
        std::shared_ptr<const std::string> text;
    };
    static Card cardOf(const QByteArray& bytes);
    // The card file and its data file hold what saved says the home holds (a session's
    // home, after the editor did not run): their bytes become the known state. False when
    // they do not, or cannot be read.
    bool holds(const SavedState& saved);
    // The bytes the card and its data sets (none: no data file) were just loaded from: the
    // files' known state.
    void loaded(const QByteArray& bytes, const std::optional<std::string>& data) {
        m_bytes = bytes;
        m_data = data;
    }
    // Writes the card to path in the canonical layout, whole, and takes the bytes, and the
    // data file beside it as it is now, as the files' known state. Throws CardFileError (the
    // old file stays as it was).
    void write(const QString& path, const Json& card);

    // What a touch of the file or its folder turned out to be.
    struct Change {
        enum Kind { None, Gone, Changed } kind = None;
        // Changed (the card file, its data file or both): the card file's bytes and the data
        // file's text now. They become the known state, so one change is reported once.
        QByteArray bytes;
        std::optional<std::string> data;
    };
    // The files on disk against their known state. The card's own writes are None.
    Change examine();

    // Puts the file first among the recent files, without waiting.
    void addToRecent() const;

signals:
    // The file or its folder changed on disk; examine() tells what it was.
    void touched();

private:
    // Watches the card file and its data file where they exist (a file replaced whole
    // leaves the watch).
    void watchFiles();

    QString m_path;
    QByteArray m_bytes;
    std::optional<std::string> m_data;
    QFileSystemWatcher* m_watcher = nullptr;
};
