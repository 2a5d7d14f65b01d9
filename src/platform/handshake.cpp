/*
 * Carries handshakes over Qt local sockets. On the server side, listen() creates the QLocalServer
 * once. acceptPeers() gives each new connection a single-shot idle timer, a child of the socket
 * found again by its object name, and then waits for a whole request. readRequest() cancels the
 * timer, hands the bytes to answerHandshake() and writes back the reply before disconnecting.
 * sendHandshake() is the blocking client: it must connect within one time-out, then write the
 * request and read the four-byte answer against a single reply deadline.
 */
#include "platform/handshake.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace tesmarin::platform {

namespace {

const QString kIdleTimerName = QStringLiteral("handshakeIdle");

// Converts a duration to the int milliseconds that Qt's wait calls take.
int milliseconds(std::chrono::milliseconds duration)
{
    return int(duration.count());
}

// Views the array's bytes without copying, for the codec functions; the view is valid only while
// the QByteArray lives.
std::span<const std::uint8_t> bytesOf(const QByteArray& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}

} // namespace

HandshakeServer::HandshakeServer(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler))
{
}

HandshakeServer::~HandshakeServer()
{
    close();
}

bool HandshakeServer::listen(const QString& endpointName)
{
    if (isListening())
        return true;
    if (endpointName.isEmpty())
        return false;
    if (!m_server) {
        m_server = new QLocalServer(this);
        // UserAccessOption limits the endpoint to the current user.
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &HandshakeServer::acceptPeers);
    }
    // The name carries our process id: an endpoint already there was left by
    // an ended process that had the same id.
    QLocalServer::removeServer(endpointName);
    return m_server->listen(endpointName);
}

void HandshakeServer::close()
{
    if (m_server)
        m_server->close();
}

bool HandshakeServer::isListening() const
{
    return m_server && m_server->isListening();
}

void HandshakeServer::acceptPeers()
{
    // Takes every pending connection in one pass rather than one per signal.
    while (QLocalSocket* peer = m_server->nextPendingConnection()) {
        // A peer that never completes its request is dropped, whatever it does.
        auto* idle = new QTimer(peer);
        idle->setObjectName(kIdleTimerName);
        idle->setSingleShot(true);
        // On timeout the socket is aborted and deleted later; as the timer is the socket's child,
        // it goes with it.
        connect(idle, &QTimer::timeout, peer, [peer] {
            peer->abort();
            peer->deleteLater();
        });
        idle->start(m_idleTimeout);
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] { readRequest(peer); });
        // Any disconnect, including the one after the reply, deletes the socket later, and its
        // idle timer with it.
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        // Bytes already buffered are read at once instead of waiting for another readyRead.
        if (peer->bytesAvailable() > 0)
            readRequest(peer);
    }
}

void HandshakeServer::readRequest(QLocalSocket* peer)
{
    // A partial request returns here and is read again on the next readyRead, or the idle timer
    // ends it.
    if (peer->bytesAvailable() < qint64(kHandshakeRequestSize))
        return;
    // No more readyRead calls for this peer, so a peer sending two requests gets only one answer.
    disconnect(peer, &QLocalSocket::readyRead, this, nullptr);
    // From here the time is the handler's, not the peer's.
    delete peer->findChild<QTimer*>(kIdleTimerName, Qt::FindDirectChildrenOnly);
    const QByteArray bytes = peer->read(kHandshakeRequestSize);
    // The handler may end the program, closing or destroying this server.
    const QPointer<QLocalSocket> alive(peer);
    const auto reply = answerHandshake(bytesOf(bytes), m_handler);
    // Nothing is written when the handler has destroyed the socket.
    if (!alive || !reply)
        return;
    peer->write(reinterpret_cast<const char*>(reply->data()), qint64(reply->size()));
    peer->flush();
    // Closes once the reply is flushed; the disconnected signal then deletes the socket.
    peer->disconnectFromServer();
}

std::optional<std::uint32_t> sendHandshake(const QString& endpointName, const WindowMessage& message,
                                           HandshakeTimeouts timeouts)
{
    if (endpointName.isEmpty())
        return std::nullopt;
    QLocalSocket socket;
    socket.connectToServer(endpointName);
    // With no endpoint the connection fails here, giving nullopt just as for a silent instance.
    if (!socket.waitForConnected(milliseconds(timeouts.connect)))
        return std::nullopt;

    const auto request = encodeHandshake(message);
    socket.write(reinterpret_cast<const char*>(request.data()), qint64(request.size()));
    // One deadline covers both the writing and the wait for the answer, so the default 5000 ms is
    // the whole budget, not a budget per wait.
    const QDeadlineTimer deadline(timeouts.reply);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return std::nullopt;
    }
    // The answer may come in pieces; each wait gets only what is left of the deadline until four
    // bytes are buffered.
    while (socket.bytesAvailable() < qint64(kHandshakeReplySize)) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            return std::nullopt;
    }
    return decodeHandshakeReply(bytesOf(socket.read(qint64(kHandshakeReplySize))));
}

} // namespace tesmarin::platform
