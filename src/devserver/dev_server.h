#pragma once

#include "credential_issuer.h"
#include "message_store.h"
#include "object_store.h"
#include "press_relay.h"
#include "request_guard.h"
#include "server_config.h"

#include <httplib.h>

#include <atomic>
#include <memory>

namespace hv::devserver {

namespace platform {
class LockedFile;
}

// Holds the data folder for one server for as long as it runs.
class DataFolderLock {
public:
    explicit DataFolderLock(const std::filesystem::path& dataDir);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

private:
    std::unique_ptr<platform::LockedFile> m_file;
};

// The stand-in for the Hivora platform: the signed API ("/api/..."), the bot service
// ("/webapi/bot/...") and the object storage ("/storage..."), on 127.0.0.1 only; presses
// of buttons in the messages it holds are relayed to the bot under development.
class DevServer {
public:
    explicit DevServer(ServerOptions options);

    // Binds 127.0.0.1 to the configured port (0: any free one) and returns the port;
    // throws std::runtime_error when the port cannot be bound.
    int bind();
    // Serves until stop(); returns false when serving failed.
    bool listen();
    void stop();

private:
    void installRoutes();
    void handleCredentials(const httplib::Request& req, httplib::Response& res);
    void handleCtk(const httplib::Request& req, httplib::Response& res);
    void handleSendMessage(const httplib::Request& req, httplib::Response& res);
    void handleListMessages(const httplib::Request& req, httplib::Response& res);
    void handlePress(const httplib::Request& req, httplib::Response& res);
    void handleObjectRead(const httplib::Request& req, httplib::Response& res);
    void handleUpload(const httplib::Request& req, httplib::Response& res);

    std::optional<Refusal> checkSigned(const httplib::Request& req);
    std::string storageBase() const;

    ServerOptions m_options;
    DataFolderLock m_lock;
    RequestGuard m_guard;
    MessageStore m_messages;
    PressRelay m_presses;
    ObjectStore m_objects;
    CredentialIssuer m_credentials;
    httplib::Server m_server;
    std::atomic<int> m_port{0};
    socket_t m_listenSocket = INVALID_SOCKET;
};

} // namespace hv::devserver
