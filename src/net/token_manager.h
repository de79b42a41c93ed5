#pragma once

#include <QString>

#include <optional>

// Keeps the access token and persists it (protected) with the time of its last change.
class TokenManager {
public:
    const std::optional<QString>& token() const { return m_token; }
    // Absent removes the stored token and its change time; a value that differs from the
    // stored one is stored with the current time; an unchanged value writes nothing.
    void setToken(const std::optional<QString>& value);
    void retrieveTokenFromLocal();

private:
    std::optional<QString> m_token;
};
