#pragma once
// The session file's bytes and the state they hold, apart from the file itself: a reader
// of untrusted bytes that needs only Qt Core and the card layer (the fuzz build uses it).

#include <QByteArray>
#include <QString>

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "card/json.h"

// A session file that could not be used. It has been moved aside to movedTo() (empty
// when it could not be moved, or was not read at all) so the next run starts clean while
// the author can still recover its text by hand.
class SessionError : public std::runtime_error {
public:
    SessionError(const std::string& reason, QString movedTo)
        : std::runtime_error(reason), m_movedTo(std::move(movedTo)) {}
    QString movedTo() const { return m_movedTo; }

private:
    QString m_movedTo;
};

struct SessionState {
    // The JSON pane's text exactly as it stands, also text that does not parse.
    QString paneText;
    // The card map as compact JSON text (dumpCompact), "null" when there is no card. Read
    // back byte for byte; text that is not compact reads back in its compact form.
    std::string mapText = "null";
    int saveIndex = -1;
    // The selected left tab.
    int tab = 0;
    // Room for later members (the card's home, etc.): written and read back as is.
    Json extra = Json::object();

    bool operator==(const SessionState&) const = default;
};

// The state in a session file's bytes. Throws SessionError (with no movedTo) when they
// are not JSON, not an object, lack a member or hold one of the wrong type, or were
// written in another format version.
SessionState decodeSession(std::string_view bytes);

// The bytes of a session file holding state; mapText must be JSON (an object or null) and
// extra an object, which SessionFile::write checks first.
QByteArray encodeSession(const SessionState& state);
