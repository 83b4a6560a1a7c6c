// The loopback HTTP server that the stand-in backends build on, spoken to with raw bytes over a socket.

#include "support/LoopbackHttpServer.h"
#include "support/Wait.h"

#include <QPointer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

// How many whole responses (head and Content-Length body) `bytes` holds.
int completeResponses(const QByteArray& bytes)
{
    int count = 0;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype headEnd = bytes.indexOf("\r\n\r\n", pos);
        if (headEnd < 0)
            return count;
        // Lower case makes the header search independent of how the server spells the name. The
        // offsets found below are relative to head, not to bytes.
        const QByteArray head = bytes.mid(pos, headEnd - pos).toLower();
        const qsizetype at = head.indexOf("content-length:");
        // 15 is the length of "content-length:". When this is the last header, head holds no line
        // end after it, the computed length is negative and mid() takes the rest. A response
        // without the header counts as having no body.
        const qsizetype length =
            at < 0 ? 0 : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
        // A body that is still arriving does not count. With the head ending at 60 and a length of
        // 5, 69 bytes are needed.
        if (bytes.size() < headEnd + 4 + length)
            return count;
        ++count;
        pos = headEnd + 4 + length;
    }
}

// The handler stores each request it is given in m_seen and echoes the body, so a test can check
// both what the server parsed and whether a request got as far as the handler at all.
class LoopbackHttpServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.listen());
        m_server.setHandler([this](HttpExchange* exchange) {
            m_seen.push_back(exchange->request());
            exchange->respond(200, "text/plain", "echo:" + exchange->request().body);
        });
    }

    // Sends `bytes` on a fresh connection and returns everything read until the server closes it or
    // `expectedResponses` responses have arrived.
    QByteArray exchange(const QByteArray& bytes, int expectedResponses = 1)
    {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), m_server.port());
        EXPECT_TRUE(socket.waitForConnected(TestWait::defaultTimeoutMs));
        socket.write(bytes);
        QByteArray received;
        // The result of the wait is not checked here. After a timeout the caller gets the bytes
        // that did arrive, and its own assertions fail on them.
        TestWait::until([&] {
            received += socket.readAll();
            return completeResponses(received) >= expectedResponses ||
                   socket.state() == QAbstractSocket::UnconnectedState;
        });
        // One more read picks up bytes that came in between the last poll and the end of the wait.
        received += socket.readAll();
        return received;
    }

    LoopbackHttpServer m_server;
    std::vector<HttpRequest> m_seen;
};

TEST_F(LoopbackHttpServerTest, ListensOnLoopbackOnly)
{
    EXPECT_EQ(m_server.baseUrl(), QStringLiteral("http://127.0.0.1:%1").arg(m_server.port()));
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.2"), m_server.port());
    EXPECT_FALSE(socket.waitForConnected(500)) << "reachable on an address other than 127.0.0.1";
}

TEST_F(LoopbackHttpServerTest, ReadsLengthAndChunkedBodiesAndKeepsTheConnectionForTheNextRequest)
{
    // Both requests go out in one write, so the server must find where the first body ends. The
    // second body is made of the chunks "abc" and "de", the latter with an extension after its
    // size, and the 0 chunk closes it, giving "abcde". The spaces around Value and the lower-case
    // lookup check trimming and case.
    const QByteArray reply =
        exchange("POST /v1/a?x=1 HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\nhello"
                 "POST /v1/b HTTP/1.1\r\nTransfer-Encoding: chunked\r\nX-Name:  Value \r\n\r\n"
                 "3\r\nabc\r\n2;ext=1\r\nde\r\n0\r\n\r\n",
                 2);
    ASSERT_EQ(m_seen.size(), 2u);
    EXPECT_EQ(m_seen[0].path(), QStringLiteral("/v1/a"));
    EXPECT_EQ(m_seen[0].query(), QStringLiteral("x=1"));
    EXPECT_EQ(m_seen[0].body, QByteArray("hello"));
    EXPECT_EQ(m_seen[1].body, QByteArray("abcde"));
    EXPECT_EQ(m_seen[1].header("x-name"), QByteArray("Value"));
    EXPECT_TRUE(reply.contains("echo:hello"));
    EXPECT_TRUE(reply.endsWith("echo:abcde"));
}

TEST_F(LoopbackHttpServerTest, AnExchangeAnsweredFromTheTestBodyFreesItsConnectionForTheNextRequest)
{
    // A QPointer turns null once its exchange is deleted, which is why the entries are checked
    // before they are answered.
    std::vector<QPointer<HttpExchange>> held;
    m_server.setHandler([&](HttpExchange* exchange) { held.emplace_back(exchange); });
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), m_server.port());
    ASSERT_TRUE(socket.waitForConnected(2000));
    const QByteArray request = "GET /a HTTP/1.1\r\nHost: h\r\n\r\n";
    QByteArray received;
    // received keeps growing over the calls, so count is the total since the connection opened,
    // not the number of new responses.
    auto responses = [&](int count) {
        return TestWait::until([&] {
            received += socket.readAll();
            return completeResponses(received) >= count;
        });
    };

    // The second request is already waiting in the buffer when the first is answered.
    socket.write(request + request);
    // The comparison is exact on purpose: had both requests been handed over together, the size
    // would jump to 2 and this wait would fail.
    ASSERT_TRUE(TestWait::until([&] { return held.size() == 1; }));
    ASSERT_TRUE(held[0]);
    held[0]->respond(200, "text/plain", "one"); // not from inside event processing
    ASSERT_TRUE(responses(1));
    ASSERT_TRUE(TestWait::until([&] { return held.size() == 2; })) << "the pipelined request was never read";

    // A request that arrives after the answer is read too, and only one exchange is open at a time.
    ASSERT_TRUE(held[1]);
    held[1]->respond(200, "text/plain", "two");
    ASSERT_TRUE(responses(2));
    socket.write(request + request);
    ASSERT_TRUE(TestWait::until([&] { return held.size() == 3; })) << "the next request was never read";
    // Gives a fourth exchange time to show up wrongly while the third is still unanswered.
    TestWait::spin(50);
    EXPECT_EQ(held.size(), 3u);
    held[2]->respond(200, "text/plain", "three");
    ASSERT_TRUE(TestWait::until([&] { return held.size() == 4; }));
    held[3]->respond(200, "text/plain", "four");
    ASSERT_TRUE(responses(4));
    EXPECT_TRUE(received.endsWith("four"));
}

// status is compared with the start of the status line only, so the reason phrase is free.
// proxyAttempt tells whether the server must also record the request as an attempt to reach
// another host.
struct RefusedCase {
    const char* name;
    QByteArray request;
    QByteArray status;
    bool proxyAttempt;
};

class RefusedRequestTest : public LoopbackHttpServerTest,
                           public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedRequestTest, IsAnsweredWithAnErrorAndNeverReachesTheHandler)
{
    const RefusedCase& c = GetParam();
    const QByteArray reply = exchange(c.request);
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 " + c.status)) << reply.left(200).toStdString();
    EXPECT_TRUE(m_seen.empty());
    EXPECT_EQ(m_server.proxyAttempts().size(), c.proxyAttempt ? 1u : 0u);
}

// The two length cases need no complete input: body_too_large announces a body but sends none, and
// endless_header sends 70000 bytes without the blank line that would end the head. Both must be
// refused from what has arrived so far. In bad_chunk_size, zz is no hexadecimal number.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedRequestTest,
    ::testing::Values(
        RefusedCase{"connect_tunnel", "CONNECT api.example.com:443 HTTP/1.1\r\n\r\n", "403", true},
        RefusedCase{"absolute_target", "GET http://example.com/ HTTP/1.1\r\n\r\n", "403", true},
        RefusedCase{"garbage_request_line", "hello there\r\n\r\n", "400", false},
        RefusedCase{"header_without_colon", "GET / HTTP/1.1\r\nnonsense\r\n\r\n", "400", false},
        RefusedCase{"negative_length", "POST / HTTP/1.1\r\nContent-Length: -4\r\n\r\n", "400", false},
        RefusedCase{"bad_chunk_size", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", "400",
                    false},
        RefusedCase{"body_too_large", "POST / HTTP/1.1\r\nContent-Length: 999999999999\r\n\r\n", "413",
                    false},
        RefusedCase{"endless_header", "GET / HTTP/1.1\r\nX: " + QByteArray(70000, 'a'), "431", false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
