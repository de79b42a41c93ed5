#pragma once
// Card files beside a bot's code: read whole, written whole in the canonical layout (the
// one `hv-card fmt` writes), and the list of files opened last.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <stdexcept>
#include <string>

#include "card/json.h"

// A card file that cannot be read or written; what() is the reason for the author.
class CardFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes of a file. Throws CardFileError.
QByteArray readCardFile(const QString& path);

// The text a card file holds: the canonical layout and one newline.
std::string cardFileText(const Json& card);

// Replaces the file as a whole with the card's text: a failure (permissions, a full disk,
// a folder that is gone) leaves the old file as it was. Throws CardFileError.
void writeCardFile(const QString& path, const QByteArray& bytes);

// The card files opened last, newest first, kept in the settings.
namespace recentfiles {
inline constexpr int kMax = 10;
QStringList load();
// Puts path first (once); the oldest beyond kMax go.
QCoro::Task<void> add(QString path);
QCoro::Task<void> remove(QString path);
} // namespace recentfiles
