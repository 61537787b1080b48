// The HTTP client against real peers on 127.0.0.1: a Python socket server that
// records the raw request and plays back a reply byte for byte, `openssl
// s_server` with certificates made here, and silent peers for the time-outs.
#include "httpclient.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

using http::Error;
using http::HttpClient;

namespace {

// The peer script runs under this interpreter. When it cannot start, no port line appears,
// waitForPort gives 0 and Peer::start answers false, so the test stops at its ASSERT.
const QString Python = QStringLiteral("/usr/bin/python3");
// HTTP_PEER_SCRIPT is a macro defined outside this file, and QStringLiteral needs it to expand to
// a string literal.
const QString PeerScript = QStringLiteral(HTTP_PEER_SCRIPT);

// True only when the file opens and every byte lands. A short write counts as failure, so callers
// can ASSERT on it before the client reads the file.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The port a child tells in its output file: the children pick a free port
// themselves, so two tests never race for one.
quint16 waitForPort(QProcess& process, const QString& outFile, const QRegularExpression& pattern) {
    // The first capture group becomes the port. A capture that is missing or not a number gives 0
    // from toUInt, and both peers treat 0 as a failed start.
    return quint16(testsupport::waitForOutput(process, outFile, pattern).toUInt());
}

// Only a running child is killed. The wait of up to 3 s lets it end before the caller's temporary
// directory, which holds its files, is removed.
void stop(QProcess& process) {
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(3000);
    }
}

// The Python peer: one connection, the request recorded, the reply played back.
class Peer {
public:
    // This runs in the destructor body, before the members are destroyed, so the child is gone
    // before dir_ deletes the files it writes.
    ~Peer() { stop(process_); }

    // The reply is written to reply.bin for the child to play back. split, silent and drip are
    // passed on only when set, so start(reply) runs the plain one-connection peer. Returns false
    // on an invalid directory, a failed write or no port.
    bool start(const QByteArray& reply, int split = 0, bool silent = false, double drip = 0) {
        if (!dir_.isValid() || !writeFile(dir_.filePath("reply.bin"), reply))
            return false;
        QStringList args{PeerScript, "--request-out", dir_.filePath("request.bin"), "--reply",
                         dir_.filePath("reply.bin")};
        if (split)
            args << "--split" << QString::number(split);
        if (silent)
            args << "--silent";
        if (drip > 0)
            args << "--drip" << QString::number(drip);
        // waitForPort reads the "PORT n" line from out.txt. err.txt keeps the child's error output
        // next to it.
        process_.setStandardOutputFile(dir_.filePath("out.txt"));
        process_.setStandardErrorFile(dir_.filePath("err.txt"));
        process_.start(Python, args);
        port_ = waitForPort(process_, dir_.filePath("out.txt"), QRegularExpression("PORT (\\d+)"));
        return port_ != 0;
    }

    QString url(const QString& pathAndQuery = {}) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(pathAndQuery);
    }
    quint16 port() const { return port_; }
    // The raw bytes the peer recorded. Tests read them only after the client's call has returned.
    QByteArray request() const { return testsupport::readFile(dir_.filePath("request.bin")); }

private:
    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
};

// The fixed head every request starts with, after its request line.
QByteArray fixedHead(quint16 port) {
    return "Host: 127.0.0.1:" + QByteArray::number(port) +
           "\r\nUser-agent: Mozilla/3.0 compatible\r\nConnection: close\r\n";
}

// A two-byte body, so a successful readAll in the wire cases returns "ok" and is never empty.
const QByteArray SmallReply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

}  // namespace

// ---------------------------------------------------------------------------
// Query encoding

TEST(QueryEncoding, EncodesEverythingButUnreservedBytesAndTrimsLikeTheServicesExpect) {
    // Each text is paired with the exact bytes expected. The cases cover unreserved bytes, blanks,
    // reserved signs, "%", two-byte UTF-8, trimming at each end and the empty string.
    const struct {
        QString text;
        QByteArray encoded;
    } cases[] = {
        {"abcXYZ019-._~", "abcXYZ019-._~"},
        {"a b", "a+b"},
        {"1+1", "1%2B1"},
        {"a&b=c", "a%26b%3Dc"},  // a value can never add a pair
        {"x/y;z,w?#", "x%2Fy%3Bz%2Cw%3F%23"},
        {"100%", "100%25"},
        {QString::fromUtf8("ñandú"), "%C3%B1and%C3%BA"},
        {" \t\r\n lead", "lead"},
        {"trail  ", "trail"},
        // Only blanks are trimmed at the end: the Base64 report keeps its last line end.
        {"QUJD\r\n", "QUJD%0D%0A"},
        {"a\r\nb", "a%0D%0Ab"},
        {"", ""},
    };
    // The input text is streamed with a failure so the failing case can be named.
    for (const auto& c : cases)
        EXPECT_EQ(http::encodeQueryItem(c.text), c.encoded) << c.text.toStdString();

    // " A 1" loses its leading blank and becomes "A+1". The name "men saje" becomes "men+saje" and
    // "x&y" becomes "x%26y". The pairs are joined by "&" in their given order.
    EXPECT_EQ(http::encodeQuery({{"serie", " A 1"}, {"men saje", "x&y"}}), "serie=A+1&men+saje=x%26y");
}

// ---------------------------------------------------------------------------
// The request on the wire

TEST(HttpRequest, GoesOnTheWireByteForByte) {
    // One client call per case. requestLine and rest surround the fixed head, so the whole request
    // is compared in one piece.
    struct Case {
        const char* name;
        QString pathAndQuery;
        std::function<bool(HttpClient&)> call;
        QByteArray requestLine;
        QByteArray rest;  // after the fixed head
    };
    // The form is encoded once and captured by value. Its size also gives the Content-Length the
    // post case expects.
    const QByteArray form = http::encodeQuery({{"client_id", "a b"}, {"redirect_uri", "urn:x&y"}});
    const Case cases[] = {
        {"get with address query, added pairs and fields replaced in place", "/reportes/error?v=2",
         [](HttpClient& c) {
             // X-API-Key is set before Content-Type. Setting it again below replaces it in place,
             // so the request expects "X-API-Key: 7f3b" first, not a second field.
             c.headers().set("X-API-Key", "old");
             c.headers().set("Content-Type", "application/json");
             c.headers().set("X-API-Key", "7f3b");
             // " 12 34 " is trimmed to "12+34", while "QUJD\r\n" keeps its line end as "%0D%0A".
             // Both are joined after "&" because the address already has "?v=2".
             c.addQuery({{"serie", " 12 34 "}, {"mensaje", "QUJD\r\n"}});
             return c.get();
         },
         "GET /reportes/error?v=2&serie=12+34&mensaje=QUJD%0D%0A HTTP/1.1\r\n",
         "X-API-Key: 7f3b\r\nContent-Type: application/json\r\n\r\n"},
        {"opened first, empty path", "", [](HttpClient& c) { return c.open() && c.isOpen() && c.get(); },
         "GET / HTTP/1.1\r\n", "\r\n"},
        {"pairs on an address without query", "/a",
         [](HttpClient& c) {
             // "/a" has no query, so the added pair opens one with "?".
             c.addQuery({{"k", "v"}});
             return !c.readAll().isEmpty();  // reading without a request sends the GET
         },
         "GET /a?k=v HTTP/1.1\r\n", "\r\n"},
        {"post gets the form type", "/o/oauth2/token", [form](HttpClient& c) { return c.post(form); },
         "POST /o/oauth2/token HTTP/1.1\r\n",
         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + QByteArray::number(form.size()) +
             "\r\n\r\n" + form},
        {"post with the caller's type, in any spelling", "/drive/v3/files",
         [](HttpClient& c) {
             // Lower-case names still count as the caller's Content-Type, so no form type is
             // added. The names go out as spelled, ahead of the client's Content-Length.
             c.headers().set("content-type", "application/json");
             c.headers().set("authorization", "OAuth tok");
             return c.post("{}");
         },
         "POST /drive/v3/files HTTP/1.1\r\n",
         "content-type: application/json\r\nauthorization: OAuth tok\r\nContent-Length: 2\r\n\r\n{}"},
        {"patch on its own path", "/ignored",
         [](HttpClient& c) {
             c.headers().set("Content-Type", "application/json");
             // The override replaces "/ignored", and its query goes out as written.
             // {"name":"b.zip"} is 16 bytes, hence "Content-Length: 16".
             return c.patch("{\"name\":\"b.zip\"}", "/drive/v3/files/F1?removeParents=root&addParents=P2");
         },
         "PATCH /drive/v3/files/F1?removeParents=root&addParents=P2 HTTP/1.1\r\n",
         "Content-Type: application/json\r\nContent-Length: 16\r\n\r\n{\"name\":\"b.zip\"}"},
        {"a path cannot break the request line", "/ignored",
         [](HttpClient& c) { return c.patch("", "/x y\r\nEvil: 1#f"); },
         "PATCH /x%20y%0D%0AEvil:%201%23f HTTP/1.1\r\n",
         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 0\r\n\r\n"},
    };
    // Each case gets a fresh Peer, since a peer serves a single connection.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer;
        ASSERT_TRUE(peer.start(SmallReply));
        HttpClient client(peer.url(c.pathAndQuery));
        ASSERT_TRUE(c.call(client)) << client.errorString().toStdString();
        EXPECT_EQ(client.replyCode(), 200);
        // The whole request is compared byte for byte, so any extra, missing or reordered field
        // fails.
        EXPECT_EQ(peer.request(), c.requestLine + fixedHead(peer.port()) + c.rest);
    }
}

TEST(HttpRequest, MultipartBodyCarriesEachFileBetweenBoundaries) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString zip = dir.filePath("20240305_143012.zip");
    const QString odd = dir.filePath("q\"uote.txt");
    // The length is passed explicitly so the bytes after the embedded NUL are kept. The CR LF and
    // "--" inside show that file bytes are copied unchanged, even where they look like a
    // delimiter.
    const QByteArray zipBytes("PK\x03\x04\r\n--binary\0bytes", 22);
    ASSERT_TRUE(writeFile(zip, zipBytes));
    ASSERT_TRUE(writeFile(odd, "text"));

    Peer peer;
    ASSERT_TRUE(peer.start(SmallReply));
    HttpClient client(peer.url("/upload/drive/v3/files"));
    client.headers().set("Authorization", "OAuth tok");
    client.attachFile("file", zip, "application/zip");
    // The quote and CR LF in the field name, like the quote in the file name, are expected
    // percent-encoded inside the quoted parameters below.
    client.attachFile("x\"y\r\n", odd, "text/plain");
    ASSERT_TRUE(client.postMultipart()) << client.errorString().toStdString();

    const QByteArray request = peer.request();
    // The boundary is found in the request itself, as 27 hyphens and 11 digits, because it is not
    // fixed in advance.
    const auto match = QRegularExpression("boundary=(-{27}\\d{11})\r\n").match(QString::fromLatin1(request));
    ASSERT_TRUE(match.hasMatch()) << request.toStdString();
    const QByteArray boundary = match.captured(1).toLatin1();

    // Each part opens with "--" and the boundary, then its two fields, an empty line and the file
    // bytes, then CR LF. The last delimiter ends in "--".
    const QByteArray body = "--" + boundary + "\r\n" +
                            "Content-Disposition: form-data; name=\"file\"; filename=\"20240305_143012.zip\"\r\n"
                            "Content-Type: application/zip\r\n\r\n" +
                            zipBytes + "\r\n--" + boundary + "\r\n" +
                            "Content-Disposition: form-data; name=\"x%22y%0D%0A\"; filename=\"q%22uote.txt\"\r\n"
                            "Content-Type: text/plain\r\n\r\ntext\r\n--" +
                            boundary + "--\r\n";
    // The client places its multipart Content-Type after the caller's Authorization field.
    // Content-Length counts the whole body built above.
    EXPECT_EQ(request, "POST /upload/drive/v3/files HTTP/1.1\r\n" + fixedHead(peer.port()) +
                           "Authorization: OAuth tok\r\n"
                           "Content-Type: multipart/form-data; boundary=" +
                           boundary + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
}

// A file body goes out as the bytes of the range asked for, read from the disk.
TEST(HttpRequest, FileBodyCarriesTheRangeAskedFor) {
    QTemporaryDir dir;
    QByteArray bytes;
    for (int i = 0; i < 700 * 1024; ++i)
        bytes += char('a' + i % 23);
    ASSERT_TRUE(writeFile(dir.filePath("20240305_143012.zip"), bytes));
    const struct {
        qint64 offset, length;
    } cases[] = {{0, bytes.size()}, {300 * 1024 + 5, 400 * 1024 - 5}, {bytes.size(), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        Peer peer;
        ASSERT_TRUE(peer.start(SmallReply));
        HttpClient client(peer.url("/ignored"));
        // The caller's Content-Range goes out unchanged among the caller fields, before the
        // Content-Type that sendFile adds.
        client.headers().set("Content-Range", QStringLiteral("bytes %1-%2/%3").arg(c.offset).arg(c.offset + c.length - 1).arg(bytes.size()));
        ASSERT_TRUE(client.sendFile("PUT", dir.filePath("20240305_143012.zip"), c.offset, c.length, "application/zip",
                                    "/upload?upload_id=X"))
            << client.errorString().toStdString();
        EXPECT_EQ(peer.request(), "PUT /upload?upload_id=X HTTP/1.1\r\n" + fixedHead(peer.port()) + "Content-Range: " +
                                      client.headers().value("Content-Range").toUtf8() +
                                      "\r\nContent-Type: application/zip\r\nContent-Length: " +
                                      QByteArray::number(c.length) + "\r\n\r\n" + bytes.mid(int(c.offset), int(c.length)));
    }
    // Offset 10 plus the full size runs 10 bytes past the end of the file, so the request fails
    // with Error::File rather than a connection error.
    HttpClient client("http://127.0.0.1:9/");
    EXPECT_FALSE(client.sendFile("PUT", dir.filePath("20240305_143012.zip"), 10, bytes.size(), "application/zip"));
    EXPECT_EQ(client.error(), Error::File);
}

// The server listens but never accepts. waitForNewConnection returning false then shows that the
// client never tried to connect.
TEST(HttpRequest, UnreadableAttachmentSendsNothing) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    HttpClient client(QStringLiteral("http://127.0.0.1:%1/up").arg(server.serverPort()));
    client.attachFile("file", "/nonexistent/backup.zip", "application/zip");
    EXPECT_FALSE(client.postMultipart());
    EXPECT_EQ(client.error(), Error::File);
    EXPECT_FALSE(server.waitForNewConnection(200));
}

// A field that would end its line early could smuggle headers or a second
// request; it is refused before the client even connects.
TEST(HttpRequest, UnsafeFieldsAreRefusedBeforeAnythingIsSent) {
    // Values with CR LF, a lone LF, a lone CR or a NUL; names that are not tokens (a blank, a
    // colon, empty); and the framing fields in any spelling.
    const struct {
        QString name;
        QString value;
    } fields[] = {
        {"X-Note", "a\r\nEvil: 1"}, {"X-Note", "a\nb"},      {"X-Note", "a\rb"},
        {"X-Note", QString("a") + QChar(0) + "b"},           {"Bad Name", "v"},
        {"Bad:Name", "v"},          {"", "v"},               {"Content-Length", "0"},
        {"transfer-encoding", "chunked"},                    {"Host", "other"},
    };
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    for (const auto& f : fields) {
        SCOPED_TRACE(f.name.toStdString() + ": " + f.value.toStdString());
        HttpClient client(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()));
        // A harmless field comes first, so the refusal is shown to come from the bad field alone.
        client.headers().set("Accept", "*/*");
        client.headers().set(f.name, f.value);
        EXPECT_FALSE(client.post("x"));
        EXPECT_EQ(client.error(), Error::HeaderRefused);
        // A request was already attempted, so readAll sends no GET and gives the empty body.
        EXPECT_TRUE(client.readAll().isEmpty());
    }
    {
        SCOPED_TRACE("attachment type");
        QTemporaryDir dir;
        ASSERT_TRUE(writeFile(dir.filePath("a.zip"), "z"));
        HttpClient client(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()));
        // An attachment's type ends up in a part's header, so a CR LF in it is refused too.
        client.attachFile("file", dir.filePath("a.zip"), "application/zip\r\nX-Evil: 1");
        EXPECT_FALSE(client.postMultipart());
        EXPECT_EQ(client.error(), Error::HeaderRefused);
    }
    // One check covers every case above: no client ever reached the server.
    EXPECT_FALSE(server.waitForNewConnection(200));
}

// ---------------------------------------------------------------------------
// Replies

TEST(HttpReply, IsFramedByLengthChunksOrClose) {
    // The chunked case decodes 4 bytes, "Wiki", then 0x0A = 10 bytes, "pedia in\r\n", and skips
    // the trailer. The close-delimited case reads until the peer closes. The interim 100 is
    // skipped for the 404. Leading blanks of a header value are dropped ("   spaced" becomes
    // "spaced").
    const struct {
        const char* name;
        QByteArray reply;
        int code;
        QString status;
        QString header;  // looked up in another spelling than the peer's
        QString headerValue;
        QByteArray body;
    } cases[] = {
        {"sized, extra bytes ignored", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-A:   spaced\r\n\r\nhelloEXTRA", 200,
         "HTTP/1.1 200 OK", "x-a", "spaced", "hello"},
        {"chunked with extensions and trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n4;ext=1\r\nWiki\r\n0A\r\npedia in\r\n\r\n"
         "0\r\nX-Trailer: t\r\n\r\n",
         200, "HTTP/1.1 200 OK", "TRANSFER-ENCODING", "Chunked", "Wikipedia in\r\n"},
        {"chunks win over a length",
         "HTTP/1.1 201 Created\r\nContent-Length: 3\r\nTransfer-Encoding: gzip, chunked\r\n\r\n5\r\nabcde\r\n0\r\n\r\n",
         201, "HTTP/1.1 201 Created", "content-length", "3", "abcde"},
        {"close-delimited", "HTTP/1.0 302 Found\r\nLocation: https://accounts.example/consent?x=1\r\n\r\nmoved\r\n",
         302, "HTTP/1.0 302 Found", "location", "https://accounts.example/consent?x=1", "moved\r\n"},
        {"interim reply skipped", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n",
         404, "HTTP/1.1 404 Not Found", "content-length", "0", ""},
        {"bare line feeds", "HTTP/1.1 200 OK\nContent-Length: 3\n\nabc", 200, "HTTP/1.1 200 OK", "Content-Length",
         "3", "abc"},
    };
    for (const auto& c : cases) {
        // Every reply is also sent in pieces, split 3, so the parsing cannot rely on one read
        // holding a whole line.
        for (int split : {0, 3}) {
            SCOPED_TRACE(std::string(c.name) + (split ? ", in pieces" : ""));
            Peer peer;
            ASSERT_TRUE(peer.start(c.reply, split));
            HttpClient client(peer.url("/"));
            ASSERT_TRUE(client.get()) << client.errorString().toStdString();
            EXPECT_EQ(client.replyCode(), c.code);
            EXPECT_EQ(client.statusLine(), c.status);
            EXPECT_EQ(client.replyHeader(c.header), c.headerValue);
            EXPECT_EQ(client.body(), c.body);
            // readAll after a request returns the stored body. The peer would not accept a second
            // connection.
            EXPECT_EQ(client.readAll(), c.body);  // no second request
        }
    }
}

TEST(HttpReply, MalformedOrCutShortRepliesFail) {
    // code is what replyCode shows after the failure: 200 once a status line was parsed, 0 for
    // text that is not HTTP or no reply at all, and 100 when only interim replies came.
    const struct {
        const char* name;
        QByteArray reply;
        int code;
    } cases[] = {
        {"length not reached", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", 200},
        {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 200},
        {"length not a number", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", 200},
        {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n0\r\n\r\n", 200},
        {"chunk longer than its size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n", 200},
        {"chunks cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc", 200},
        {"head cut short", "HTTP/1.1 200 OK\r\nContent-Le", 200},
        {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", 0},
        {"no reply at all", "", 0},
        {"interim replies only", QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(20), 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer;
        ASSERT_TRUE(peer.start(c.reply));
        HttpClient client(peer.url("/"));
        EXPECT_FALSE(client.get());
        EXPECT_EQ(client.error(), Error::BadReply) << client.errorString().toStdString();
        // A parsed status line stays readable after the body fails, so the code is available when
        // the reply is not.
        EXPECT_EQ(client.replyCode(), c.code);
        EXPECT_TRUE(client.readAll().isEmpty());
    }
}

TEST(HttpReply, LargerThanTheCapIsRefused) {
    // 1.5 MiB, more than the 1 MiB cap that this case sets.
    const QByteArray big(1536 * 1024, 'x');
    QByteArray chunks;  // each well under the cap, together over it
    for (int i = 0; i < 6; ++i)
        chunks += "40000\r\n" + QByteArray(0x40000, 'c') + "\r\n";
    // 10737418240 is 10 GiB and FFFFFFFFFFFF is far above 64 MiB, so both fail on the announcement
    // alone. The 300 KiB header passes MaxHeaderBytes of 256 KiB.
    const struct {
        const char* name;
        QByteArray reply;
        qint64 cap;  // 0: the default
    } cases[] = {
        {"announced length", "HTTP/1.1 200 OK\r\nContent-Length: 10737418240\r\n\r\n", 0},
        {"announced chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFF\r\n", 0},
        {"chunks adding up", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks + "0\r\n\r\n", 1024 * 1024},
        {"sent until close", "HTTP/1.1 200 OK\r\n\r\n" + big, 1024 * 1024},
        {"endless head", "HTTP/1.1 200 OK\r\nX-Pad: " + QByteArray(300 * 1024, 'p') + "\r\n\r\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer;
        ASSERT_TRUE(peer.start(c.reply));
        HttpClient client(peer.url("/"));
        if (c.cap)
            client.setMaxReplyBytes(c.cap);
        EXPECT_FALSE(client.get());
        EXPECT_EQ(client.error(), Error::ReplyTooLarge) << client.errorString().toStdString();
        // A refused reply leaves no partial body behind.
        EXPECT_TRUE(client.body().isEmpty());
    }
}

TEST(HttpReply, ReplyUpToTheCapIsKept) {
    const QByteArray body(1024 * 1024, 'y');
    Peer peer;
    ASSERT_TRUE(peer.start("HTTP/1.1 200 OK\r\n\r\n" + body));
    HttpClient client(peer.url("/"));
    // A cap exactly equal to the body size still accepts it, so the cap is inclusive.
    client.setMaxReplyBytes(body.size());
    ASSERT_TRUE(client.get()) << client.errorString().toStdString();
    EXPECT_EQ(client.body(), body);
}

// ---------------------------------------------------------------------------
// Connections and time-outs

TEST(HttpConnection, RefusedConnectionFailsOpen) {
    // Listening and then closing at the end of the scope yields a local port where nothing
    // listens, so connecting is refused.
    quint16 port;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    HttpClient client(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    EXPECT_FALSE(client.open());
    EXPECT_EQ(client.error(), Error::Connect);
    // The request tries to connect again and fails again, and replyCode stays 0 without a status
    // line.
    EXPECT_FALSE(client.get());
    EXPECT_EQ(client.replyCode(), 0);
}

TEST(HttpConnection, AddressesOtherThanHttpAreRefused) {
    // A scheme other than http, no scheme at all, and an http address without a host: each is
    // refused by open before any connection.
    for (const char* address : {"ftp://127.0.0.1/x", "127.0.0.1/x", "http:///nohost"}) {
        SCOPED_TRACE(address);
        HttpClient client(address);
        EXPECT_FALSE(client.open());
        EXPECT_EQ(client.error(), Error::BadAddress);
    }
}

// Both schemes face a peer that sends nothing back. For https the wait that runs out comes before
// any reply can be read.
TEST(HttpConnection, SilentPeerTimesOut) {
    for (const char* scheme : {"http", "https"}) {
        SCOPED_TRACE(scheme);
        Peer peer;
        ASSERT_TRUE(peer.start({}, 0, /*silent=*/true));
        HttpClient client(QStringLiteral("%1://127.0.0.1:%2/").arg(scheme).arg(peer.port()));
        // 300 ms keeps the test short. The default would take about 5 s per scheme.
        client.setTimeoutMs(300);
        EXPECT_FALSE(client.get());
        EXPECT_EQ(client.error(), Error::Timeout) << client.errorString().toStdString();
    }
}

TEST(HttpConnection, WaitsAboutFiveSecondsByDefault) {
    Peer peer;
    ASSERT_TRUE(peer.start({}, 0, /*silent=*/true));
    HttpClient client(peer.url("/"));
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(client.get());
    EXPECT_EQ(client.error(), Error::Timeout);
    // 4000 ms leaves slack under the 5000 ms default. 30000 only catches a wait that never ends.
    EXPECT_GE(clock.elapsed(), 4000);
    EXPECT_LT(clock.elapsed(), 30000);
}

// A server that sends a byte now and then passes every single wait: only the
// request's deadline ends it, and a request without one (a drive transfer) is
// read to its end however slowly it comes.
TEST(HttpConnection, DeadlineEndsAReplyThatTrickles) {
    // The reply is 40 bytes. At one byte a second it would take about 40 s, yet each gap of 1 s
    // passes the 5000 ms single wait, so only the 3 s deadline can end it.
    const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    // At 0.01 s a byte the 40 bytes take about 0.4 s, inside 3 s. At 0.05 s they take about 2 s
    // with no deadline at all.
    const struct {
        const char* name;
        double drip;  // seconds between two bytes of the reply
        int deadlineMs;
        bool done;
        int atLeastMs, atMostMs;
    } cases[] = {
        {"one byte a second, 3 s deadline", 1.0, 3000, false, 2500, 6000},
        {"quick enough for its deadline", 0.01, 3000, true, 0, 3000},
        {"no deadline", 0.05, 0, true, 0, 30000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer;
        ASSERT_TRUE(peer.start(reply, 0, false, c.drip));
        HttpClient client(peer.url("/"));
        // 0 sets no deadline, so the third case is limited only by each single wait.
        client.setDeadlineMs(c.deadlineMs);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(client.get(), c.done) << client.errorString().toStdString();
        EXPECT_GE(clock.elapsed(), c.atLeastMs);
        EXPECT_LE(clock.elapsed(), c.atMostMs);
        if (c.done)
            EXPECT_EQ(client.body(), "ok");
        else
            EXPECT_EQ(client.error(), Error::Timeout);
    }
}

// ---------------------------------------------------------------------------
// TLS

namespace {

// `openssl s_server -www` answering with its status page, with certificates made
// for the test.
class TlsPeer {
public:
    ~TlsPeer() { stop(process_); }

    // Makes a self-signed P-256 certificate valid for 2 days, with the name as both CN and DNS
    // subjectAltName, and an unencrypted key (-nodes) that s_server can load without a pass
    // phrase.
    bool makeCertificate(const QString& name) {
        QProcess req;
        req.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                              "-keyout", dir_.filePath(name + ".key"), "-out", dir_.filePath(name + ".pem"), "-days",
                              "2", "-subj", "/CN=" + name, "-addext", "subjectAltName=DNS:" + name});
        // False when openssl does not finish within 20 s or exits with an error.
        return req.waitForFinished(20000) && req.exitCode() == 0;
    }
    // Read back from the PEM file. Being self-signed, it serves as its own authority when a test
    // adds it with addCaCertificates.
    QSslCertificate certificate(const QString& name) const {
        return QSslCertificate(testsupport::readFile(dir_.filePath(name + ".pem")));
    }

    // Serves `fallback`'s certificate, or `named`'s to a client that asks for
    // that name in its handshake.
    bool start(const QString& fallback, const QString& named) {
        process_.setStandardOutputFile(dir_.filePath("out.txt"));
        process_.setStandardErrorFile(QProcess::nullDevice());
        // Port 0 lets the system choose the port, which the ACCEPT line then reports. With
        // -servername, -cert2 and -key2, the second certificate goes to a client whose handshake
        // asks for `named`.
        process_.start("openssl", {"s_server", "-accept", "127.0.0.1:0", "-www", "-cert", dir_.filePath(fallback + ".pem"),
                                   "-key", dir_.filePath(fallback + ".key"), "-servername", named, "-cert2",
                                   dir_.filePath(named + ".pem"), "-key2", dir_.filePath(named + ".key")});
        port_ = waitForPort(process_, dir_.filePath("out.txt"), QRegularExpression("ACCEPT 127\\.0\\.0\\.1:(\\d+)"));
        return port_ != 0;
    }
    quint16 port() const { return port_; }

private:
    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
};

}  // namespace

// SetUp makes two certificates and starts a server that presents "other.invalid" by default and
// "localhost" to a handshake naming it. A missing TLS backend or openssl tool stops each test at
// its ASSERT.
class Tls : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QSslSocket::supportsSsl());
        ASSERT_TRUE(peer.makeCertificate("localhost"));
        ASSERT_TRUE(peer.makeCertificate("other.invalid"));
        ASSERT_TRUE(peer.start("other.invalid", "localhost"));
    }
    QString url(const QString& host) const { return QStringLiteral("https://%1:%2/").arg(host).arg(peer.port()); }

    TlsPeer peer;
};

// No authority is added, and the freshly made certificate cannot be among the system's, so open
// fails with Error::Tls. The get that follows reconnects and fails the same way.
TEST_F(Tls, UntrustedCertificateIsRefused) {
    HttpClient client(url("localhost"));
    EXPECT_FALSE(client.open());
    EXPECT_EQ(client.error(), Error::Tls);
    EXPECT_FALSE(client.get());
    EXPECT_EQ(client.error(), Error::Tls);
    EXPECT_EQ(client.replyCode(), 0);
}

// Both certificates are trusted, but only the one for "localhost" names the
// host; the server hands it out only when the handshake asks for that name.
TEST_F(Tls, TrustedCertificateWithTheServerNameIsAccepted) {
    HttpClient client(url("localhost"));
    client.addCaCertificates({peer.certificate("localhost"), peer.certificate("other.invalid")});
    ASSERT_TRUE(client.get()) << client.errorString().toStdString();
    EXPECT_EQ(client.replyCode(), 200);
    // s_server -www answers with its own status page, whose text names it.
    EXPECT_TRUE(client.body().contains("s_server")) << client.body().toStdString();
}

TEST_F(Tls, TrustedCertificateForAnotherHostIsRefused) {
    HttpClient client(url("127.0.0.1"));  // no name is sent for an address: the fallback answers
    client.addCaCertificates({peer.certificate("localhost"), peer.certificate("other.invalid")});
    EXPECT_FALSE(client.get());
    EXPECT_EQ(client.error(), Error::Tls) << client.errorString().toStdString();
}
