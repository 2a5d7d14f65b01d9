/*
 * Checks the local-socket handshake. encodeHandshake and decodeHandshake turn a WindowMessage into
 * 12 bytes and back. HandshakeServer listens on a socket path, passes only the open and kill
 * messages to its handler and answers with the handler's 32-bit result in four bytes.
 * sendHandshake connects, sends and gives back that answer, or nothing. The server runs on the
 * test's event loop, so each peer runs on its own thread while the test thread processes events.
 */
#include "platform/handshake.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace tesmarin::platform;
using namespace std::chrono_literals;

namespace {

TEST(HandshakeCodec, ThreeLittleEndianWords)
{
    // Each of the three words is 32-bit little-endian; the second word of the kill message holds
    // the bytes K, I, L, L.
    const auto bytes = encodeHandshake(kKillHandshake);
    const std::array<std::uint8_t, 12> expected{0x4B, 0x4D, 0, 0, 'K', 'I', 'L', 'L', 0, 0, 0, 0};
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(decodeHandshake(bytes), kKillHandshake);
    EXPECT_EQ(decodeHandshake(encodeHandshake(kOpenHandshake)), kOpenHandshake);
    // Fewer than 12 bytes decode to nothing.
    EXPECT_EQ(decodeHandshake(std::span(bytes).first(11)), std::nullopt);
}

// A server on the test's event loop; peers run on threads of their own, as
// they would in another process.
class HandshakeServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        // A short idle timeout lets the tests with silent peers finish quickly.
        m_server.setIdleTimeout(100ms);
        ASSERT_TRUE(m_server.listen(endpoint()));
    }

    // The socket path lies in a fresh temporary folder, so no test meets another server.
    QString endpoint() const { return m_folder.filePath("tesmarin-1"); }

    // Runs peer on a thread while this thread serves, until the peer is done.
    void whileServing(const std::function<void()>& peer)
    {
        // The server answers only while this thread processes events, so a blocking peer on this
        // same thread would wait forever. The loop spins in 10 ms slices until the peer sets done,
        // then joins.
        std::atomic<bool> done = false;
        std::thread thread([&] {
            peer();
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        thread.join();
    }

    std::optional<std::uint32_t> send(const WindowMessage& message)
    {
        std::optional<std::uint32_t> reply;
        whileServing([&] { reply = sendHandshake(endpoint(), message); });
        return reply;
    }

    QTemporaryDir m_folder;
    std::vector<WindowMessage> m_received;
    // The default answer; tests change it to check that the reply follows the handler.
    std::uint32_t m_result = 0x600D;
    // Records every message the server delivers, in order.
    HandshakeServer m_server{[this](const WindowMessage& message) {
        m_received.push_back(message);
        return m_result;
    }};
};

TEST_F(HandshakeServerTest, OpenAndKillReachTheHandlerWhoseResultIsTheAnswer)
{
    EXPECT_EQ(send(kOpenHandshake), 0x600Du);
    m_result = 0;
    EXPECT_EQ(send(kKillHandshake), 0u);
    EXPECT_EQ(m_received, (std::vector{kOpenHandshake, kKillHandshake}));
}

TEST_F(HandshakeServerTest, AnythingElseIsAnsweredZeroAndNotDelivered)
{
    // Near misses: the right message with the wrong tag or third word, swapped tags, other known
    // messages, and all bits set. Each one must be answered 0 without reaching the handler.
    const std::vector<WindowMessage> others{
        {kMsgOpen, 0, 0},
        {kMsgOpen, kTagOpen, 1},
        {kMsgKill, kTagOpen, 0},
        {kMsgOpen, kTagKill, 0},
        {kMsgKill, tagOf("KILL"), 0}, // the letters read the other way round
        {kMsgInit, kTagInit, 0},
        {kMsgLanguage, kTagLanguage, 2},
        {kMsgApply, 0, 0},
        {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (const WindowMessage& message : others)
        EXPECT_EQ(send(message), 0u) << std::hex << message.message << " " << message.wParam;
    EXPECT_TRUE(m_received.empty());
}

TEST_F(HandshakeServerTest, ShortAndSilentPeersAreDroppedUnanswered)
{
    // An empty request and one of only 7 of the 12 bytes: after the idle timeout the server closes
    // the connection without writing anything.
    for (const QByteArray& request : {QByteArray(), QByteArray("\x50\x53\0\0\x4E\x45\x50", 7)}) {
        QByteArray answer;
        bool dropped = false;
        whileServing([&] {
            QLocalSocket peer;
            peer.connectToServer(endpoint());
            ASSERT_TRUE(peer.waitForConnected(5000));
            peer.write(request);
            peer.waitForBytesWritten(5000);
            dropped = peer.waitForDisconnected(10000);
            answer = peer.readAll();
        });
        EXPECT_TRUE(dropped) << request.size();
        EXPECT_TRUE(answer.isEmpty()) << request.size();
    }
    EXPECT_TRUE(m_received.empty());
}

TEST_F(HandshakeServerTest, ASilentPeerDelaysNobodyElse)
{
    // Long enough that the handshake below could only be answered in time if
    // the server does not wait for the silent peer.
    m_server.setIdleTimeout(std::chrono::minutes(5));
    std::optional<std::uint32_t> reply;
    whileServing([&] {
        QLocalSocket silent;
        silent.connectToServer(endpoint());
        ASSERT_TRUE(silent.waitForConnected(5000));
        silent.write("\x50", 1);
        silent.waitForBytesWritten(5000);
        // The silent peer has sent one byte and stays connected, and this handshake has timeouts
        // of 1 s and 5 s against the 5-minute idle timeout, so it succeeds only if the server
        // serves it alongside the silent peer.
        reply = sendHandshake(endpoint(), kOpenHandshake, {1000ms, 5000ms});
    });
    EXPECT_EQ(reply, 0x600Du);
    EXPECT_EQ(m_received, std::vector{kOpenHandshake});
}

TEST_F(HandshakeServerTest, BytesAfterTheRequestAreIgnored)
{
    QByteArray answer;
    whileServing([&] {
        QLocalSocket peer;
        peer.connectToServer(endpoint());
        ASSERT_TRUE(peer.waitForConnected(5000));
        const auto request = encodeHandshake(kOpenHandshake);
        // The four extra bytes after the 12-byte request are neither read as a second request nor
        // answered.
        peer.write(QByteArray(reinterpret_cast<const char*>(request.data()), 12) + "more");
        peer.waitForBytesWritten(5000);
        peer.waitForDisconnected(10000);
        answer = peer.readAll();
    });
    // The answer is the handler's result as a 4-byte little-endian word.
    EXPECT_EQ(answer, QByteArray("\x0D\x60\0\0", 4));
    EXPECT_EQ(m_received, std::vector{kOpenHandshake});
}

TEST_F(HandshakeServerTest, AHandlerThatStopsTheServerStillAnswers)
{
    HandshakeServer* server = &m_server;
    // This handler closes its own server in the middle of a request. The reply 0 still arrives,
    // then the server stops listening and its socket file is gone, so a later send finds no
    // server.
    HandshakeServer closing([&server](const WindowMessage&) {
        server->close();
        return 0u;
    });
    // m_server is closed first so that the new server can take the same path.
    server->close();
    ASSERT_TRUE(closing.listen(endpoint()));
    server = &closing;
    EXPECT_EQ(send(kKillHandshake), 0u);
    EXPECT_FALSE(closing.isListening());
    EXPECT_FALSE(QFile::exists(endpoint()));
    EXPECT_EQ(send(kOpenHandshake), std::nullopt);
}

TEST_F(HandshakeServerTest, TheEndpointIsForThisUserOnlyAndReplacesALeftOver)
{
    struct stat info
    {
    };
    // The endpoint is a socket whose mode grants nothing to group or others.
    ASSERT_EQ(::stat(QFile::encodeName(endpoint()), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 077, 0u);

    // What an ended process with the same id left behind.
    m_server.close();
    {
        // A plain file at the path, such as an ended process leaves; listen must replace it.
        QFile leftOver(endpoint());
        ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(m_server.listen(endpoint()));
    EXPECT_EQ(send(kOpenHandshake), 0x600Du);
}

TEST(SendHandshake, NoEndpointMeansNoAnswer)
{
    QTemporaryDir folder;
    // A missing path, an empty path and a plain file with no listener all give no answer.
    EXPECT_EQ(sendHandshake(folder.filePath("tesmarin-999999"), kOpenHandshake), std::nullopt);
    EXPECT_EQ(sendHandshake(QString(), kOpenHandshake), std::nullopt);
    // An endpoint left by a process that ended: nobody listens.
    QFile leftOver(folder.filePath("tesmarin-1"));
    ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
    EXPECT_EQ(sendHandshake(leftOver.fileName(), kOpenHandshake), std::nullopt);
}

} // namespace
