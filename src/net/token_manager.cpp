/*
 * Keeps the token in memory and mirrors it into the settings store while that is open: clearing
 * removes both stored entries, and a changed value rewrites the token with its update time.
 */
#include "net/token_manager.h"

#include "base/sp_service.h"

#include <QDateTime>

void TokenManager::setToken(const std::optional<QString>& value) {
    m_token = value;
    SpService& store = SpService::instance();
    if (!store.isOpen()) {
        // Nothing to compare with yet; the store is read when it opens.
        return;
    }
    if (!value) {
        store.remove(SP::token);
        store.remove(SP::tokenUpdateTime);
        return;
    }
    // An unchanged token keeps its old update time.
    if (store.getString(SP::token) != value) {
        store.setString(SP::token, *value);
        store.setInt(SP::tokenUpdateTime, QDateTime::currentMSecsSinceEpoch());
    }
}

void TokenManager::retrieveTokenFromLocal() {
    SpService& store = SpService::instance();
    m_token = store.isOpen() ? store.getString(SP::token) : std::nullopt;
}
