#pragma once
// The data sets kept with a card: the text of the "数据" tab exactly as the author wrote it
// (an object whose members are data sets by name), and the sets it holds. The text is what
// is kept everywhere (history, session, saved entries, the file beside a card file), so
// nothing the author wrote is lost, also text that does not read as data sets yet; the sets
// are the last that did, so the preview does not lose its data while the author types.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "card/fill/sample_data.h"

class CardData {
public:
    CardData() = default;
    // Data sets from their text; blank text is no data.
    explicit CardData(const std::string& text) { setText(text); }
    // The same, with the sets the text last read as (kept earlier) when it does not read.
    CardData(const std::string& text, std::shared_ptr<const std::vector<DataSet>> kept);

    // The text, or null when the card has no data.
    const std::shared_ptr<const std::string>& text() const { return m_text; }
    std::string textOrEmpty() const { return m_text ? *m_text : std::string(); }
    // The sets of the last text that read as data sets (none yet: empty).
    const std::shared_ptr<const std::vector<DataSet>>& sets() const { return m_sets; }
    // Why the text does not read as data sets: "PATH: MESSAGE" or a syntax error, with the
    // 1-based line and column of the latter; empty when it does.
    const std::string& error() const { return m_error; }
    // The names of the sets, in order.
    QStringList names() const;

    // Takes a new text; the sets follow when it reads as data sets. False when the text is
    // the one held already.
    bool setText(const std::string& text);
    // Puts back a state kept earlier (the history's): text and sets exactly as they were.
    void restore(std::shared_ptr<const std::string> text,
                 std::shared_ptr<const std::vector<DataSet>> sets);
    // Writes value at a JSON pointer inside the set of this name, and the text anew in the
    // canonical layout. Throws std::runtime_error, with a sentence for the author, when the
    // data cannot take it there.
    void write(const std::string& set, const std::string& pointer, const Json& value);

    // The data sets file beside a card file (NAME.data.json): its text, nothing when there
    // is none. Throws CardFileError when it is there but cannot be read.
    static std::optional<std::string> readBeside(const QString& cardPath);
    // Writes the text to the file beside the card file, whole (a failure leaves the old file
    // as it was). Nothing without data: a file already there is left alone. Throws
    // CardFileError.
    void writeBeside(const QString& cardPath) const;
    static QString pathBeside(const QString& cardPath);

private:
    std::shared_ptr<const std::string> m_text;
    std::shared_ptr<const std::vector<DataSet>> m_sets =
        std::make_shared<const std::vector<DataSet>>();
    std::string m_error;
};
