#pragma once
// The editor's session file ("hot exit"): what was on screen when the editor last ran,
// kept beside the settings file so a crash or a kill loses at most the last moments.

#include <QString>

#include "editor/document/session_codec.h"

// One session file. Safe to use from any thread; two objects (or two editors) on one path
// never tear the file.
class SessionFile {
public:
    explicit SessionFile(QString path);

    // <configuration folder>/session.json, a file of its own beside the settings file.
    static QString defaultPath();

    QString path() const { return m_path; }

    // Nothing when there is no file. A file that cannot be used (not JSON, cut short, not
    // an object, a member missing or of the wrong type, another format version) is moved
    // aside to "<name>.broken-YYYYMMDD-HHMMSS" and SessionError is thrown.
    std::optional<SessionState> load() const;

    // Replaces the file as a whole: a process killed at any moment leaves either the
    // previous file or the new one. Creates the folder when missing. False, with the
    // reason in why, when the state cannot be written (a map text that is not an object or
    // null, extra not an object) or the file cannot (folder, disk, another editor holding
    // the lock too long); any previous file then stays as it was.
    bool write(const SessionState& state, QString* why = nullptr) const;

private:
    QString m_path;
};
