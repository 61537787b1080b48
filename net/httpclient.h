// The HTTP/1.1 client behind the error report, the price-index download and the
// drive, notice and update requests.
//
// One object makes one request over one connection ("Connection: close"), and
// does it synchronously: every call blocks until the request is written and the
// reply is read, failed or timed out. No event loop is needed by the caller. A
// window that must go on painting meanwhile makes its requests through runAside.
//
// What goes on the wire, in this order (every line ends with CR LF):
//
//   VERB /path?query HTTP/1.1
//   Host: host                      (":port" only when it is not the scheme's own)
//   User-agent: Mozilla/3.0 compatible
//   Connection: close
//   <caller fields, in insertion order, spelled as set>
//   Content-Type: ...               (POST, PATCH, multipart: unless the caller set one)
//   Content-Length: n               (POST, PATCH, multipart)
//   <empty line>
//   <body>
//
// Rules that keep the client safe whatever its callers pass in:
//  - "https" always verifies the server certificate against the system's trusted
//    authorities (plus any the caller adds) and the host name, and sends the host
//    name (SNI). There is deliberately no way to turn verification off.
//  - Query pairs are percent-encoded in full, so a value can never split a pair,
//    add a parameter or end the request line.
//  - A caller field whose name is not a token or whose value holds CR, LF or NUL
//    refuses the request before a single byte is sent; so do fields that would
//    change the framing (Host, Connection, Content-Length, Transfer-Encoding).
//  - The reply is capped (64 MiB by default, headers at 256 KiB): a longer reply,
//    or one that announces a longer body, fails instead of filling memory.
//  - Looking the host up, connecting, the TLS handshake, each write and each
//    wait for reply data time out after 5000 ms. A request may also be given
//    one deadline for the whole of it (setDeadlineMs): a peer that sends a byte
//    now and then passes every single wait, and only a deadline ends such a
//    request.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <QVector>
#include <functional>
#include <memory>

class QTcpSocket;

namespace http {

// Header fields keyed by text, kept in insertion order. Setting a name that is
// already there replaces its value in place; names compare exactly, as set.
class HeaderFields {
public:
    void set(const QString& name, const QString& value);
    void remove(const QString& name);
    void clear() { fields_.clear(); }
    bool contains(const QString& name) const;
    QString value(const QString& name) const;
    bool isEmpty() const { return fields_.isEmpty(); }
    const QVector<QPair<QString, QString>>& items() const { return fields_; }

private:
    QVector<QPair<QString, QString>> fields_;
};

using QueryPairs = QVector<QPair<QString, QString>>;

// Trims a query name or value as the maker's services expect (leading blanks,
// tabs and line breaks, trailing blanks) and percent-encodes it in full: only
// letters, digits and "-", ".", "_", "~" stay; a blank becomes "+"; every other
// byte of the UTF-8 text becomes "%" and two upper-case hex digits.
QByteArray encodeQueryItem(const QString& text);

// name=value pairs, each side encoded by encodeQueryItem, joined by "&". Also the
// body of an application/x-www-form-urlencoded POST.
QByteArray encodeQuery(const QueryPairs& pairs);

enum class Error {
    None,
    BadAddress,       // not an http/https address with a host
    Connect,          // the connection could not be made
    Tls,              // handshake failed or the certificate was refused
    Timeout,          // connecting, writing or waiting for reply data took too long,
                      // or the request passed its deadline
    HeaderRefused,    // a caller field would corrupt the request; nothing was sent
    File,             // an attached file could not be read; nothing was sent
    Write,            // the connection failed while the request was sent
    BadReply,         // the reply does not follow HTTP/1.x or is cut short
    ReplyTooLarge,    // the reply passes the cap
};

class HttpClient {
public:
    static constexpr int DefaultTimeoutMs = 5000;
    static constexpr qint64 DefaultMaxReplyBytes = 64ll * 1024 * 1024;
    static constexpr int MaxHeaderBytes = 256 * 1024;

    // The address's port is used when it has one, else 443 for "https" and 80.
    explicit HttpClient(const QString& address);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Connects (with the TLS handshake for "https"); sends nothing. A request
    // made while not connected opens the connection itself.
    bool open();
    bool isOpen() const;
    void close();

    // The caller's header fields; add to them or replace them before a request.
    HeaderFields& headers() { return headers_; }
    void setHeaders(const HeaderFields& fields) { headers_ = fields; }

    // Appends encoded name=value pairs to the address's query (after "&" when it
    // already has one). A query written into the address is sent as written,
    // except that bytes which cannot appear in a request line are percent-encoded.
    void addQuery(const QueryPairs& pairs);

    // Requests. Each answers true when the whole reply was read; reply code,
    // status line, headers and body are then available. The body is sent
    // unchanged; a form body is the caller's (see encodeQuery).
    bool get();
    bool post(const QByteArray& body);
    // PATCH with the POST rules; pathAndQuery, when given, replaces the address's
    // path and query for this request (it must start with "/").
    bool patch(const QByteArray& body, const QString& pathAndQuery = {});

    // PUT with the POST rules (the body as given, the form type unless the caller
    // set one); pathAndQuery as for patch.
    bool put(const QByteArray& body, const QString& pathAndQuery = {});

    // A request whose body is `length` bytes of the file at `path` from `offset`,
    // read from the disk piece by piece while it is sent (never whole in memory).
    // contentType is sent unless the caller set a Content-Type field; pathAndQuery
    // as for patch. A file shorter than offset + length fails with Error::File.
    bool sendFile(const QByteArray& verb, const QString& path, qint64 offset, qint64 length,
                  const QByteArray& contentType, const QString& pathAndQuery = {});

    // Multipart POST of the attached files, read when the request is made.
    void attachFile(const QString& fieldName, const QString& path, const QString& contentType);
    bool postMultipart();

    // Sends a GET when no request was made yet; the reply body, or nothing when
    // the request failed.
    QByteArray readAll();

    int replyCode() const { return replyCode_; }       // 0 when the status line is not HTTP
    QString statusLine() const { return statusLine_; }  // without its line end
    // The value of a reply header; names are matched ignoring case, the first wins.
    QString replyHeader(const QString& name) const;
    bool hasReplyHeader(const QString& name) const;
    const QVector<QPair<QString, QString>>& replyHeaders() const { return replyHeaders_; }
    const QByteArray& body() const { return body_; }

    Error error() const { return error_; }
    QString errorString() const { return errorString_; }

    // Trust: an extra certificate authority for "https" on top of the system's.
    void addCaCertificate(const QSslCertificate& certificate);
    void addCaCertificates(const QList<QSslCertificate>& certificates);

    // Limits, for callers that know better and for tests.
    void setTimeoutMs(int ms) { timeoutMs_ = ms; }
    // The longest the request may take, from the start of connecting to the last
    // byte of the reply; 0 (the default) sets none, and then only each single
    // wait is limited. Set it before open() or the request.
    void setDeadlineMs(int ms) {
        deadlineMs_ = qMax(0, ms);
        deadlineArmed_ = false;
    }
    // The body is held in one QByteArray, so the cap cannot pass 1 GiB.
    void setMaxReplyBytes(qint64 bytes) { maxReplyBytes_ = qBound<qint64>(0, bytes, 1ll << 30); }

private:
    struct Attachment {
        QString fieldName;
        QString path;
        QString contentType;
    };

    struct FileBody {
        QString path;
        qint64 offset = 0;
        qint64 length = 0;
    };

    bool request(const QByteArray& verb, const QByteArray* body, const QByteArray& contentType,
                 const QString& pathOverride, const FileBody* file = nullptr);
    bool sendFileBody(const FileBody& file);
    bool buildMultipart(QByteArray& body, QByteArray& contentType);
    bool checkFields();
    bool sendAll(const QByteArray& bytes);
    bool readReply();
    bool readHead(bool& interim);
    bool readLine(QByteArray& line, int limit);
    bool fillAtLeast(qint64 count);
    bool waitForData();
    bool readChunked();
    bool readSized(qint64 length);
    bool readToClose();
    bool fail(Error error, const QString& text);
    bool failTimeout(const QString& text);
    int waitLimit(qint64 perWaitLeft) const;
    void resetReply();

    QUrl url_;
    bool https_ = false;
    QString host_;
    quint16 port_ = 0;
    QByteArray extraQuery_;
    HeaderFields headers_;
    QVector<Attachment> attachments_;
    QList<QSslCertificate> extraCas_;

    std::unique_ptr<QTcpSocket> socket_;
    QByteArray buffer_;  // reply bytes read from the socket and not yet parsed
    bool peerClosed_ = false;
    bool tlsClosed_ = false;  // the TLS peer sent close_notify
    bool requested_ = false;

    int replyCode_ = 0;
    QString statusLine_;
    QVector<QPair<QString, QString>> replyHeaders_;
    QByteArray body_;
    Error error_ = Error::None;
    QString errorString_;

    int timeoutMs_ = DefaultTimeoutMs;
    int deadlineMs_ = 0;
    bool deadlineArmed_ = false;
    QDeadlineTimer deadline_;
    qint64 maxReplyBytes_ = DefaultMaxReplyBytes;
};

// A service's address as the requests build on it: "https://host[:port]/path"
// without query, fragment or trailing slash; empty unless it is an https address
// with a host (the services are never asked over plain http).
QString httpsBase(const QString& address);

// Why a request failed, for the user: the reason in Spanish, then the client's own
// text in brackets for whoever has to look into it. Empty when it did not fail.
QString whyFailed(const HttpClient& client);

// Runs `work` on a thread of its own and returns when it ends, while the calling
// thread's event loop goes on: its timers fire and its windows paint, but user
// input is held back until `work` is over (a window that must not take it then
// either disables itself and lets it through while still disabled).
// `work` must make its requests, sockets included, within itself (a client made
// before may be used in it: each request opens and closes its own connection).
// Without an application object there is no event loop, and `work` simply runs.
void runAside(const std::function<void()>& work);

// The GET of the maker's services (the update check's notices, the price-index
// download): the reply body, whatever its code. A request that fails (no
// connection, a certificate refused, a reply cut short or malformed, or one that
// passed `deadlineMs` when that is above 0) gives an empty body and `error` set
// to "No se pudo conectar. " and why, for the user.
QByteArray JF_GET(const QString& address, QString& error, const HeaderFields& fields,
                  const QList<QSslCertificate>& authorities = {}, int deadlineMs = 0);

}  // namespace http
