#pragma once

// The handshake between instances of the program: a per-process local socket
// that exists only while the main window answers handshakes. A handshake is
// one request of three little-endian u32 (message, wParam, lParam), answered
// by one little-endian u32 (the result), after which the receiver closes the
// connection. Only the OPEN and KILL handshakes reach the receiver's handler;
// any other request is answered 0; a short request or a peer that says nothing
// is dropped after the idle time-out, unanswered. Nothing blocks the
// receiver's event loop.

#include "platform/handshakecodec.h"

#include <QObject>
#include <QString>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

class QLocalServer;
class QLocalSocket;

namespace tesmarin::platform {

// The receiving end, living on the thread of its event loop (the UI thread).
class HandshakeServer : public QObject
{
    Q_OBJECT

public:
    // Runs on this object's thread for each OPEN or KILL received; its result
    // is the answer. The peer waits for it up to its own reply time-out, so a
    // handler that needs long (a modal box) should post its work instead.
    using Handler = std::function<std::uint32_t(const WindowMessage&)>;

    static constexpr std::chrono::milliseconds kDefaultIdleTimeout{2000};

    explicit HandshakeServer(Handler handler, QObject* parent = nullptr);
    ~HandshakeServer() override;

    // Starts answering at the endpoint (see handshakeEndpointName); a leftover
    // endpoint of the same name is removed first. The endpoint is open to this
    // user only. False when it cannot listen.
    bool listen(const QString& endpointName);
    // Stops answering and removes the endpoint. Safe inside the handler.
    void close();
    bool isListening() const;

    // How long a connected peer may take to send its whole request.
    void setIdleTimeout(std::chrono::milliseconds timeout) { m_idleTimeout = timeout; }

private:
    void acceptPeers();
    void readRequest(QLocalSocket* peer);

    Handler m_handler;
    QLocalServer* m_server = nullptr;
    std::chrono::milliseconds m_idleTimeout = kDefaultIdleTimeout;
};

struct HandshakeTimeouts
{
    std::chrono::milliseconds connect{1000};
    std::chrono::milliseconds reply{5000};
};

// Sends a request to the endpoint and waits for the answer (blocking; no event
// loop needed). nullopt when there is no endpoint (the instance does not
// answer handshakes yet) or no answer came in time.
std::optional<std::uint32_t> sendHandshake(const QString& endpointName, const WindowMessage& message,
                                           HandshakeTimeouts timeouts = {});

} // namespace tesmarin::platform
