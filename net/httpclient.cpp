/*
 * Implements a blocking HTTP/1.1 client over Qt sockets, with helpers for header lists, query
 * encoding, error texts and a one-shot GET. For each request, request() checks the caller's
 * fields, builds the request head and then calls open(). open() resolves the host on a
 * time-limited thread, tries each address in turn, and does the TLS handshake for https. The head
 * and body are then sent with sendAll() or streamed from a file, and readReply() parses the status
 * line, headers and a chunked, sized or read-to-close body before the connection is closed. All
 * reads go through buffer_, filled by fillAtLeast() and waitForData(), which share peerClosed_,
 * tlsClosed_, error_ and the per-wait and whole-request time limits.
 */
#include "httpclient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <netdb.h>
#include <sys/socket.h>

namespace http {

namespace {

// Ends every request line and header, and frames multipart parts and chunk data.
const QByteArray CrLf("\r\n");

// The RFC 3986 unreserved set: these bytes go into a query item as they are, and every other byte
// is escaped.
bool isUnreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.' || c == '_' || c == '~';
}

// RFC 9110 token characters: what a field name may be made of.
bool isToken(const QString& name) {
    if (name.isEmpty())
        return false;
    for (QChar qc : name) {
        const ushort c = qc.unicode();
        // The c < 0x80 test keeps char(c) from truncating a non-ASCII character onto a punctuation
        // byte: U+0121 would otherwise become 0x21, "!", and pass.
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        (c < 0x80 && QByteArray("!#$%&'*+-.^_`|~").contains(char(c)));
        if (!ok)
            return false;
    }
    return true;
}

// High nibble first, then low: 0xC3 gives "%C3" and 0x20 gives "%20".
QByteArray hexByte(uchar b) {
    static const char digits[] = "0123456789ABCDEF";
    QByteArray out("%");
    out += digits[b >> 4];
    out += digits[b & 0xF];
    return out;
}

// A path or query the caller wrote as text goes on the request line as written,
// but a blank, a control character, "#" or a non-ASCII byte there would end the
// line, start a fragment or be no HTTP at all; those bytes are percent-encoded.
QByteArray encodeTarget(const QString& text) {
    QByteArray out;
    for (char c : text.toUtf8()) {
        const uchar b = uchar(c);
        // For example, "a b#c" becomes "a%20b%23c" and "é" becomes "%C3%A9". "%" itself passes
        // unchanged, so escapes already present are not doubled.
        if (b <= 0x20 || b >= 0x7F || c == '#')
            out += hexByte(b);
        else
            out += c;
    }
    return out;
}

// Multipart names go between double quotes in a part header; encode what would
// end the quoted string or the header line, as browsers do.
QByteArray quotedPartName(const QString& name) {
    QByteArray out;
    for (char c : name.toUtf8()) {
        // Only these three bytes are escaped, so a name like a"b becomes a%22b, while non-ASCII
        // text stays as raw UTF-8.
        if (c == '"' || c == '\r' || c == '\n')
            out += hexByte(uchar(c));
        else
            out += c;
    }
    return out;
}

// Used to refuse header values and content types that could end a header line early or add another
// one.
bool hasLineBreakOrNul(const QString& value) {
    return value.contains(QChar('\r')) || value.contains(QChar('\n')) || value.contains(QChar(0));
}

// The addresses of a host name, IPv4 first as the socket itself would try them.
// The socket's own lookup waits for the resolver however long that takes, outside
// every limit; here the resolver works on a thread of its own and is waited for
// at most limitMs (timedOut set when that ran out). The thread touches nothing
// but what it shares with this call, so one left behind does no harm.
QList<QHostAddress> lookUp(const QString& host, int limitMs, bool& timedOut) {
    // Cleared first so that only the expired wait below reports a time-out.
    timedOut = false;
    QHostAddress literal;
    // An IP literal needs no resolver and is returned at once.
    if (literal.setAddress(host))
        return {literal};
    // Held through a shared_ptr that both this call and the detached thread own, so whichever
    // finishes last frees it.
    struct Lookup {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::vector<sockaddr_storage> found;
    };
    auto lookup = std::make_shared<Lookup>();
    // toAce gives the ASCII form of an internationalised name for getaddrinfo. The lambda captures
    // it by value, so the thread keeps its own copy.
    const QByteArray name = QUrl::toAce(host);
    try {
        std::thread([lookup, name] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            // AI_ADDRCONFIG returns only families the machine has addresses for, and SOCK_STREAM
            // avoids one entry per socket type.
            hints.ai_flags = AI_ADDRCONFIG;
            addrinfo* list = nullptr;
            std::vector<sockaddr_storage> found;
            if (::getaddrinfo(name.constData(), nullptr, &hints, &list) == 0) {
                for (addrinfo* a = list; a; a = a->ai_next) {
                    sockaddr_storage address{};
                    // The copy is bounded by both sizes, so an ai_addrlen larger than
                    // sockaddr_storage cannot overrun it.
                    std::memcpy(&address, a->ai_addr, qMin<size_t>(a->ai_addrlen, sizeof address));
                    found.push_back(address);
                }
                ::freeaddrinfo(list);
            }
            // The results and finished are published under the lock before notifying, so the
            // waiter's predicate sees them together.
            const std::lock_guard<std::mutex> hold(lookup->mutex);
            lookup->found = std::move(found);
            lookup->finished = true;
            lookup->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return {};
    }
    std::unique_lock<std::mutex> hold(lookup->mutex);
    // The predicate covers spurious wake-ups and a lookup that finished before the wait began. A
    // limit of 0 checks once and returns.
    if (!lookup->done.wait_for(hold, std::chrono::milliseconds(limitMs), [&] { return lookup->finished; })) {
        timedOut = true;
        return {};
    }
    QList<QHostAddress> v4, v6;
    for (const sockaddr_storage& s : lookup->found) {
        const QHostAddress address(reinterpret_cast<const sockaddr*>(&s));
        QList<QHostAddress>& list = address.protocol() == QAbstractSocket::IPv4Protocol ? v4 : v6;
        // Drops null results and repeats, since getaddrinfo can list the same address more than
        // once.
        if (!address.isNull() && !list.contains(address))
            list.append(address);
    }
    return v4 + v6;
}

}  // namespace

// ---------------------------------------------------------------------------
// Header fields

void HeaderFields::set(const QString& name, const QString& value) {
    // Replaces the value of the first field whose name matches exactly (case-sensitively) and
    // keeps its place; otherwise appends. The list order is the order the fields are sent in.
    for (auto& field : fields_) {
        if (field.first == name) {
            field.second = value;
            return;
        }
    }
    fields_.append({name, value});
}

void HeaderFields::remove(const QString& name) {
    // Walks backwards, so removing index i does not shift the entries still to be visited; every
    // match is removed.
    for (int i = fields_.size() - 1; i >= 0; --i) {
        if (fields_[i].first == name)
            fields_.remove(i);
    }
}

bool HeaderFields::contains(const QString& name) const {
    for (const auto& field : fields_) {
        if (field.first == name)
            return true;
    }
    return false;
}

// Returns the first match, or an empty string when there is none, so an empty value cannot be told
// from an absent field without contains().
QString HeaderFields::value(const QString& name) const {
    for (const auto& field : fields_) {
        if (field.first == name)
            return field.second;
    }
    return {};
}

// ---------------------------------------------------------------------------
// Query encoding

QByteArray encodeQueryItem(const QString& text) {
    // Leading blanks, tabs, CRs and LFs are skipped, but only trailing blanks are dropped: " a b\t
    // " becomes "a b\t", which encodes as "a+b%09".
    int start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t' || text[start] == '\r' ||
                                   text[start] == '\n'))
        ++start;
    int end = text.size();
    while (end > start && text[end - 1] == ' ')
        --end;

    QByteArray out;
    // Works on UTF-8 bytes: "é" becomes "%C3%A9" and a blank becomes "+". "&" and "=" are escaped,
    // so they cannot split pairs.
    for (char c : text.mid(start, end - start).toUtf8()) {
        if (isUnreserved(c))
            out += c;
        else if (c == ' ')
            out += '+';
        else
            out += hexByte(uchar(c));
    }
    return out;
}

// Pairs are joined in order: {("q","a b"),("n","1")} gives "q=a+b&n=1". Each pair adds at least
// "=", so the separator test holds even for empty items.
QByteArray encodeQuery(const QueryPairs& pairs) {
    QByteArray out;
    for (const auto& pair : pairs) {
        if (!out.isEmpty())
            out += '&';
        out += encodeQueryItem(pair.first);
        out += '=';
        out += encodeQueryItem(pair.second);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Client

HttpClient::HttpClient(const QString& address) : url_(address, QUrl::TolerantMode) {
    // Tolerant parsing; the scheme decides https_, and a URL without a port gets 443 or 80 from
    // port()'s default argument.
    const QString scheme = url_.scheme().toLower();
    https_ = scheme == QLatin1String("https");
    host_ = url_.host();
    port_ = quint16(url_.port(https_ ? 443 : 80));
}

HttpClient::~HttpClient() {
    close();
}

bool HttpClient::isOpen() const {
    // For https a connected socket is not enough; the handshake must be finished. The cast holds
    // because open() creates a QSslSocket whenever https_ is set.
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState &&
           (!https_ || static_cast<QSslSocket*>(socket_.get())->isEncrypted());
}

void HttpClient::close() {
    if (socket_) {
        // abort drops the connection without flushing. The buffer and both close flags are reset
        // so the next connection starts clean.
        socket_->abort();
        socket_.reset();
    }
    buffer_.clear();
    peerClosed_ = false;
    tlsClosed_ = false;
}

void HttpClient::addCaCertificate(const QSslCertificate& certificate) {
    // Extra authorities are added to the system ones in open(); they do not replace them.
    extraCas_.append(certificate);
}

void HttpClient::addCaCertificates(const QList<QSslCertificate>& certificates) {
    extraCas_.append(certificates);
}

// Records the error and returns false, so callers can write return fail(...).
bool HttpClient::fail(Error error, const QString& text) {
    error_ = error;
    errorString_ = text;
    return false;
}

// A wait that ran out, told as the deadline's when that is what ended it.
bool HttpClient::failTimeout(const QString& text) {
    // With a deadline of 5000 ms and a per-wait limit of 30000 ms, a wait cut short at 5000 ms is
    // reported with the deadline's text.
    if (deadlineArmed_ && deadline_.hasExpired())
        return fail(Error::Timeout, QStringLiteral("the request took longer than its deadline of %1 ms").arg(deadlineMs_));
    return fail(Error::Timeout, text);
}

// How long the next wait may last: what is left of the per-wait limit, or less
// when the request's deadline comes first.
int HttpClient::waitLimit(qint64 perWaitLeft) const {
    // With 30000 ms of the per-wait limit left and 1200 ms to the deadline, the wait gets 1200 ms.
    qint64 left = perWaitLeft;
    if (deadlineArmed_)
        left = qMin(left, deadline_.remainingTime());
    // Clamped at zero, because a negative value reaching Qt's waitFor calls as -1 would wait
    // without limit.
    return int(qMax<qint64>(0, left));
}

bool HttpClient::open() {
    // An open connection is reused; otherwise close() clears any stale socket and buffer first.
    if (isOpen())
        return true;
    close();
    error_ = Error::None;
    errorString_.clear();
    // Armed only if not already armed, so reopening within the same request does not extend the
    // deadline.
    if (deadlineMs_ > 0 && !deadlineArmed_) {
        deadline_ = QDeadlineTimer(deadlineMs_);
        deadlineArmed_ = true;
    }

    const QString scheme = url_.scheme().toLower();
    if (!url_.isValid() || host_.isEmpty() || (scheme != QLatin1String("http") && !https_))
        return fail(Error::BadAddress, QStringLiteral("not an http or https address: %1")
                                           .arg(url_.toString(QUrl::RemoveUserInfo)));

    if (https_ && !QSslSocket::supportsSsl())
        return fail(Error::Tls, QStringLiteral("TLS is not available"));

    bool lookupTimedOut = false;
    // The lookup is bounded by the per-wait limit or the deadline, whichever comes first.
    const QList<QHostAddress> addresses = lookUp(host_, waitLimit(timeoutMs_), lookupTimedOut);
    if (addresses.isEmpty()) {
        const QString text = QStringLiteral("cannot find the address of %1").arg(host_);
        return lookupTimedOut ? failTimeout(text) : fail(Error::Connect, text);
    }

    // Each address in turn, all of them within the one limit for connecting.
    QElapsedTimer connecting;
    connecting.start();
    // The loop ends only by break on success or by return on failure.
    for (int i = 0;; ++i) {
        if (https_) {
            auto* ssl = new QSslSocket;
            socket_.reset(ssl);
            QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
            // The system authorities are named explicitly so that the extra ones add to them.
            if (!extraCas_.isEmpty())
                conf.setCaCertificates(QSslConfiguration::systemCaCertificates() + extraCas_);
            conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
            conf.setProtocol(QSsl::TlsV1_2OrLater);
            ssl->setSslConfiguration(conf);
            // The flag lets waitForData notice a TLS close. The connection lives only as long as
            // the socket, which the client owns.
            QObject::connect(ssl, &QAbstractSocket::errorOccurred, [this](QAbstractSocket::SocketError error) {
                if (error == QAbstractSocket::RemoteHostClosedError)
                    tlsClosed_ = true;
            });
            // The host's name, not the address connected to, is verified and sent
            // in the handshake (SNI).
            ssl->connectToHostEncrypted(addresses[i].toString(), port_, host_);
        } else {
            socket_.reset(new QTcpSocket);
            socket_->connectToHost(addresses[i], port_);
        }
        // All addresses share the connect budget: with 10000 ms and a first address failing after
        // 4000 ms, the second gets 6000 ms.
        if (socket_->waitForConnected(waitLimit(timeoutMs_ - connecting.elapsed())))
            break;
        const bool timedOut = socket_->error() == QAbstractSocket::SocketTimeoutError;
        // A refused address moves on to the next one; a time-out ends the attempt, because the
        // shared budget is spent.
        if (!timedOut && i + 1 < addresses.size())
            continue;
        const QString text = QStringLiteral("cannot connect to %1:%2: %3").arg(host_).arg(port_).arg(socket_->errorString());
        close();
        return timedOut ? failTimeout(text) : fail(Error::Connect, text);
    }
    // A close seen while connecting belongs to an attempt that already ended, so the flag starts
    // clear for the connection in use.
    tlsClosed_ = false;

    if (https_) {
        auto* ssl = static_cast<QSslSocket*>(socket_.get());
        // The handshake gets a fresh per-wait limit, not the rest of the connect budget; only the
        // deadline bounds the total.
        if (!ssl->waitForEncrypted(waitLimit(timeoutMs_))) {
            QStringList reasons;
            for (const QSslError& e : ssl->sslHandshakeErrors())
                reasons << e.errorString();
            // Counted as a time-out only if there were no certificate errors; verification
            // failures stay TLS errors.
            const bool timedOut = reasons.isEmpty() && ssl->error() == QAbstractSocket::SocketTimeoutError;
            if (reasons.isEmpty())
                reasons << ssl->errorString();
            const QString text = QStringLiteral("TLS with %1:%2 failed: %3")
                                     .arg(host_)
                                     .arg(port_)
                                     .arg(reasons.join(QStringLiteral("; ")));
            close();
            return timedOut ? failTimeout(text) : fail(Error::Tls, text);
        }
    }
    return true;
}

void HttpClient::addQuery(const QueryPairs& pairs) {
    // An empty list adds nothing. Encoded pairs build up in extraQuery_, which request() appends
    // to the target of each later request.
    const QByteArray encoded = encodeQuery(pairs);
    if (encoded.isEmpty())
        return;
    if (!extraQuery_.isEmpty())
        extraQuery_ += '&';
    extraQuery_ += encoded;
}

bool HttpClient::get() {
    // No body pointer, so the request carries no Content-Type or Content-Length.
    return request("GET", nullptr, {}, {});
}

bool HttpClient::post(const QByteArray& body) {
    // The form type is a default; a Content-Type field set by the caller replaces it in request().
    return request("POST", &body, "application/x-www-form-urlencoded", {});
}

bool HttpClient::patch(const QByteArray& body, const QString& pathAndQuery) {
    return request("PATCH", &body, "application/x-www-form-urlencoded", pathAndQuery);
}

bool HttpClient::put(const QByteArray& body, const QString& pathAndQuery) {
    return request("PUT", &body, "application/x-www-form-urlencoded", pathAndQuery);
}

bool HttpClient::sendFile(const QByteArray& verb, const QString& path, qint64 offset, qint64 length,
                          const QByteArray& contentType, const QString& pathAndQuery) {
    // The file slice is checked and its length becomes Content-Length before any byte is read; the
    // bytes are streamed after the head.
    const FileBody file{path, offset, length};
    return request(verb, nullptr, contentType, pathAndQuery, &file);
}

void HttpClient::attachFile(const QString& fieldName, const QString& path, const QString& contentType) {
    attachments_.append({fieldName, path, contentType});
}

bool HttpClient::postMultipart() {
    // Reset and marked here, so a failure while building the body stays visible in error() and
    // readAll() does not start a GET afterwards.
    resetReply();
    requested_ = true;
    QByteArray body;
    QByteArray contentType;
    if (!buildMultipart(body, contentType))
        return false;
    return request("POST", &body, contentType, {});
}

QByteArray HttpClient::readAll() {
    // Starts a GET on first use. After a failed request body_ is empty, so an empty result may
    // mean an error.
    if (!requested_ && !get())
        return {};
    return body_;
}

bool HttpClient::hasReplyHeader(const QString& name) const {
    for (const auto& header : replyHeaders_) {
        // Reply header names are matched case-insensitively, and the first match wins.
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString HttpClient::replyHeader(const QString& name) const {
    for (const auto& header : replyHeaders_) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return {};
}

void HttpClient::resetReply() {
    replyCode_ = 0;
    statusLine_.clear();
    replyHeaders_.clear();
    body_.clear();
    error_ = Error::None;
    errorString_.clear();
}

// Reads each attached file wholly into memory, so the whole body exists before sending. With no
// attachments the body is just the closing delimiter.
bool HttpClient::buildMultipart(QByteArray& body, QByteArray& contentType) {
    struct Part {
        QByteArray head;
        QByteArray data;
    };
    QVector<Part> parts;
    for (const Attachment& a : attachments_) {
        if (hasLineBreakOrNul(a.contentType))
            return fail(Error::HeaderRefused,
                        QStringLiteral("content type of %1 holds a line break").arg(a.path));
        QFile file(a.path);
        if (!file.open(QIODevice::ReadOnly))
            return fail(Error::File, QStringLiteral("cannot read %1: %2").arg(a.path, file.errorString()));
        Part part;
        part.data = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return fail(Error::File, QStringLiteral("cannot read %1: %2").arg(a.path, file.errorString()));
        part.head = "Content-Disposition: form-data; name=\"" + quotedPartName(a.fieldName) +
                    "\"; filename=\"" + quotedPartName(QFileInfo(a.path).fileName()) + "\"" + CrLf +
                    "Content-Type: " + a.contentType.toUtf8() + CrLf + CrLf;
        parts.append(part);
    }

    // A boundary that happens to occur inside a file would cut that file short at
    // the server; draw again until none of them holds it.
    QByteArray boundary;
    for (bool clash = true; clash;) {
        // 27 dashes followed by 11 random decimal digits, 38 bytes in all.
        boundary = QByteArray(27, '-');
        for (int i = 0; i < 11; ++i)
            boundary += char('0' + QRandomGenerator::system()->bounded(10));
        clash = false;
        for (const Part& part : parts)
            clash = clash || part.data.contains(boundary);
    }

    body.clear();
    for (const Part& part : parts)
        body += "--" + boundary + CrLf + part.head + part.data + CrLf;
    body += "--" + boundary + "--" + CrLf;
    contentType = "multipart/form-data; boundary=" + boundary;
    return true;
}

bool HttpClient::checkFields() {
    // The client writes Host, Connection and Content-Length itself, and frames every body by
    // length, so a caller's copy would duplicate or contradict them.
    static const char* const managed[] = {"Host", "Connection", "Content-Length", "Transfer-Encoding"};
    // Checked before anything is built or sent, so a refused field costs no connection.
    for (const auto& field : headers_.items()) {
        if (!isToken(field.first))
            return fail(Error::HeaderRefused,
                        QStringLiteral("header name \"%1\" is not a token").arg(field.first));
        if (hasLineBreakOrNul(field.second))
            return fail(Error::HeaderRefused,
                        QStringLiteral("value of header %1 holds a line break").arg(field.first));
        for (const char* name : managed) {
            if (field.first.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return fail(Error::HeaderRefused,
                            QStringLiteral("header %1 is set by the client itself").arg(field.first));
        }
    }
    return true;
}

bool HttpClient::request(const QByteArray& verb, const QByteArray* body, const QByteArray& contentType,
                         const QString& pathOverride, const FileBody* file) {
    resetReply();
    requested_ = true;
    if (!checkFields())
        return false;
    if (file) {
        QFileInfo info(file->path);
        // A 1000-byte file with offset 900 and length 200 needs 1100 bytes and is refused.
        // Content-Length is promised before the file is read.
        if (!info.isFile() || file->offset < 0 || file->length < 0 || info.size() < file->offset + file->length)
            return fail(Error::File, QStringLiteral("cannot read %1 bytes from %2 at %3")
                                         .arg(file->length)
                                         .arg(file->path)
                                         .arg(file->offset));
    }

    QByteArray path;
    QByteArray query;
    if (!pathOverride.isEmpty()) {
        if (!pathOverride.startsWith('/'))
            return fail(Error::BadAddress, QStringLiteral("path must start with \"/\": %1").arg(pathOverride));
        // Splits at the first "?". With none, left(-1) keeps the whole text and no query is taken.
        const int mark = pathOverride.indexOf('?');
        path = encodeTarget(pathOverride.left(mark));
        if (mark >= 0)
            query = encodeTarget(pathOverride.mid(mark + 1));
    } else {
        // FullyEncoded output is already escaped; encodeTarget leaves "%" alone, so the escapes
        // are not doubled.
        path = encodeTarget(url_.path(QUrl::FullyEncoded));
        query = encodeTarget(url_.query(QUrl::FullyEncoded));
    }
    if (!extraQuery_.isEmpty())
        query = query.isEmpty() ? extraQuery_ : query + '&' + extraQuery_;

    QByteArray target = path.isEmpty() ? QByteArray("/") : path;
    if (!query.isEmpty())
        target += '?' + query;

    QByteArray host = url_.host(QUrl::FullyEncoded).toUtf8();
    // An IPv6 literal's colons would read as a port separator, so it is bracketed, as in "[::1]".
    if (host.contains(':'))
        host = '[' + host + ']';
    // HTTP/1.1 wants the port in Host whenever it is not the scheme's own.
    if (url_.port() != -1 && url_.port() != (https_ ? 443 : 80))
        host += ':' + QByteArray::number(url_.port());

    QByteArray head = verb + ' ' + target + " HTTP/1.1" + CrLf;
    head += "Host: " + host + CrLf;
    head += "User-agent: Mozilla/3.0 compatible" + CrLf;
    // Each request uses its own connection, which is closed after the reply, so a body without
    // framing runs until the peer closes.
    head += "Connection: close" + CrLf;
    bool callerContentType = false;
    for (const auto& field : headers_.items()) {
        // Caller fields follow the client's own. isToken has already ensured the names are ASCII,
        // so Latin-1 conversion loses nothing.
        head += field.first.toLatin1() + ": " + field.second.toUtf8() + CrLf;
        callerContentType = callerContentType ||
                            field.first.compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0;
    }
    if (body || file) {
        if (!callerContentType)
            head += "Content-Type: " + contentType + CrLf;
        // The length of the in-memory body, or of the file slice that sendFileBody will stream.
        head += "Content-Length: " + QByteArray::number(body ? qint64(body->size()) : file->length) + CrLf;
    }
    head += CrLf;

    // Connects only after the head is built, so a request refused above never opens a connection.
    if (!open())
        return false;
    buffer_.clear();
    peerClosed_ = false;
    // The head and an in-memory body go out in one write; a file body follows the head in pieces.
    if (!sendAll(body ? head + *body : head) || (file && !sendFileBody(*file))) {
        close();
        return false;
    }
    const bool ok = readReply();
    close();
    // Cleared on failure, so a cut-short body is never handed out as the reply.
    if (!ok)
        body_.clear();
    return ok;
}

bool HttpClient::sendFileBody(const FileBody& file) {
    QFile f(file.path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(file.offset))
        return fail(Error::File, QStringLiteral("cannot read %1: %2").arg(file.path, f.errorString()));
    // Sends 256 KiB at a time and waits for each piece to be written, so memory use stays bounded
    // for large files.
    constexpr qint64 piece = 256 * 1024;
    for (qint64 left = file.length; left > 0;) {
        const QByteArray bytes = f.read(qMin(piece, left));
        // An empty read before the slice is done means the file shrank or could not be read.
        if (bytes.isEmpty())
            return fail(Error::File, QStringLiteral("cannot read %1: %2").arg(file.path, f.errorString()));
        if (!sendAll(bytes))
            return false;
        left -= bytes.size();
    }
    return true;
}

bool HttpClient::sendAll(const QByteArray& bytes) {
    // write() only queues bytes in the socket; the loop below waits until the queue is drained,
    // with each wait under the per-wait limit.
    if (socket_->write(bytes) != bytes.size())
        return fail(Error::Write, QStringLiteral("cannot send the request: %1").arg(socket_->errorString()));
    while (socket_->bytesToWrite() > 0) {
        if (!socket_->waitForBytesWritten(waitLimit(timeoutMs_))) {
            if (socket_->error() == QAbstractSocket::SocketTimeoutError)
                return failTimeout(QStringLiteral("sending the request timed out"));
            return fail(Error::Write, QStringLiteral("cannot send the request: %1").arg(socket_->errorString()));
        }
    }
    return true;
}

// Makes buffer_ hold at least count bytes. False either because the peer closed
// first (error_ stays None: the caller decides whether that ends the reply) or
// on a failure (error_ set).
bool HttpClient::fillAtLeast(qint64 count) {
    // With 4 bytes buffered, fillAtLeast(10) reads until at least 10 are held; it may hold more.
    while (buffer_.size() < count) {
        if (socket_->bytesAvailable() > 0) {
            buffer_ += socket_->readAll();
            // The parsers take at most the cap from the buffer; a peer that keeps
            // pouring beyond that is not allowed to fill memory meanwhile.
            if (buffer_.size() > maxReplyBytes_ + MaxHeaderBytes + 1024 * 1024)
                return fail(Error::ReplyTooLarge, QStringLiteral("the reply is larger than %1 bytes").arg(maxReplyBytes_));
            continue;
        }
        // Once the peer has closed, there is nothing left to wait for.
        if (peerClosed_ || !waitForData())
            return false;
    }
    return true;
}

// Waits until reply data is available (true), the peer closed (false, error_
// None) or the time-out passed (false, error_ set).
bool HttpClient::waitForData() {
    QElapsedTimer clock;
    // The clock starts on each call, so timeoutMs_ limits silence between pieces of data, not the
    // whole reply; the deadline bounds the total.
    clock.start();
    for (;;) {
        // Data is checked before the close, so bytes that arrived with the close are still read.
        if (socket_->bytesAvailable() > 0)
            return true;
        if (tlsClosed_ || socket_->state() != QAbstractSocket::ConnectedState) {
            peerClosed_ = true;
            return false;
        }
        const qint64 left = waitLimit(timeoutMs_ - clock.elapsed());
        if (left <= 0)
            return failTimeout(QStringLiteral("no reply data within %1 ms").arg(timeoutMs_));
        // A TLS peer may end with close_notify and leave the TCP connection open;
        // that does not wake waitForReadyRead, so look at the flag now and then.
        const int slice = int(https_ ? qMin<qint64>(left, 50) : left);
        if (socket_->waitForReadyRead(slice))
            continue;
        const auto error = socket_->error();
        // A slice that ran out, or a remote close, goes back to the checks above, where the close
        // is seen; any other error with no data left fails.
        if (error != QAbstractSocket::SocketTimeoutError && error != QAbstractSocket::RemoteHostClosedError &&
            socket_->bytesAvailable() == 0)
            return fail(Error::BadReply, QStringLiteral("the connection failed: %1").arg(socket_->errorString()));
    }
}

bool HttpClient::readLine(QByteArray& line, int limit) {
    int end;
    // A line ends at LF, and a CR before it is dropped.
    while ((end = buffer_.indexOf('\n')) < 0) {
        // The limit is tested before reading more, so a line with no LF fails once the buffer
        // passes it.
        if (buffer_.size() > limit)
            return fail(Error::ReplyTooLarge, QStringLiteral("a reply line is longer than %1 bytes").arg(limit));
        // Asks for at least one byte beyond what is buffered.
        if (!fillAtLeast(buffer_.size() + 1)) {
            if (error_ == Error::None)
                fail(Error::BadReply, QStringLiteral("the reply was cut short"));
            return false;
        }
    }
    // end is the index of the LF, so it equals the line's length including any CR.
    if (end > limit)
        return fail(Error::ReplyTooLarge, QStringLiteral("a reply line is longer than %1 bytes").arg(limit));
    line = buffer_.left(end);
    buffer_.remove(0, end + 1);
    if (line.endsWith('\r'))
        line.chop(1);
    return true;
}

bool HttpClient::readHead(bool& interim) {
    replyCode_ = 0;
    statusLine_.clear();
    replyHeaders_.clear();
    // One budget covers the status line and all header lines; each header costs its length plus 2
    // for CRLF, and the next line's limit is what remains.
    int budget = MaxHeaderBytes;

    QByteArray line;
    if (!readLine(line, budget))
        return false;
    budget -= line.size();
    statusLine_ = QString::fromUtf8(line);

    // "HTTP/x.y", a blank, three digits, then the reason text.
    const bool httpForm = line.size() >= 12 && line.startsWith("HTTP/") && line[5] >= '0' && line[5] <= '9' &&
                          line[6] == '.' && line[7] >= '0' && line[7] <= '9' && line[8] == ' ' &&
                          std::isdigit(uchar(line[9])) && std::isdigit(uchar(line[10])) &&
                          std::isdigit(uchar(line[11])) && (line.size() == 12 || line[12] == ' ');
    // "HTTP/1.1 200 OK" and "HTTP/1.1 200" give 200; "HTTP/1.1 2000" fails the shape test and
    // gives no code.
    if (httpForm)
        replyCode_ = line.mid(9, 3).toInt();

    // The headers are read even after a malformed status line, so the refusal below comes after
    // the whole head. Lines with no colon, or a colon first, are skipped.
    for (;;) {
        if (!readLine(line, budget))
            return false;
        budget -= line.size() + 2;
        if (line.isEmpty())
            break;
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QString name = QString::fromUtf8(line.left(colon)).trimmed();
        const QString value = QString::fromUtf8(line.mid(colon + 1)).trimmed();
        replyHeaders_.append({name, value});
    }

    if (!httpForm)
        return fail(Error::BadReply, QStringLiteral("not an HTTP reply: %1").arg(statusLine_.left(200)));
    // 100 and 103 are interim and make readReply read another head; 101 is final.
    interim = replyCode_ >= 100 && replyCode_ < 200 && replyCode_ != 101;
    return true;
}

bool HttpClient::readReply() {
    // Interim (1xx) replies precede the real one; a peer that sends nothing else
    // would keep the client busy for ever.
    bool interim = true;
    // At most eight heads are read, so seven interim replies can come before the final one.
    for (int heads = 0; interim; ++heads) {
        if (heads == 8)
            return fail(Error::BadReply, QStringLiteral("too many interim replies"));
        if (!readHead(interim))
            return false;
    }
    // These codes carry no body. After 101 the connection belongs to another protocol, and
    // request() closes it.
    if (replyCode_ == 101 || replyCode_ == 204 || replyCode_ == 304)
        return true;

    // Chunked framing wins over a length, as HTTP/1.1 requires: a reply that
    // carries both is read by its chunks.
    if (replyHeader(QStringLiteral("transfer-encoding")).toLower().contains(QLatin1String("chunked")))
        return readChunked();

    // Every Content-Length must repeat the same text: "10" and "10" give 10, while "10" and "12"
    // fail.
    if (hasReplyHeader(QStringLiteral("content-length"))) {
        QString declared;
        for (const auto& header : replyHeaders_) {
            if (header.first.compare(QLatin1String("content-length"), Qt::CaseInsensitive) != 0)
                continue;
            if (!declared.isNull() && header.second != declared)
                return fail(Error::BadReply, QStringLiteral("the reply declares two different lengths"));
            declared = header.second;
        }
        // Up to 18 digits always fit a qint64. The ASCII test is needed because isDigit also
        // accepts digits from other scripts.
        bool digits = !declared.isEmpty() && declared.size() <= 18;
        for (QChar c : declared)
            digits = digits && c.isDigit() && c.unicode() < 0x80;
        if (!digits)
            return fail(Error::BadReply, QStringLiteral("bad content-length: %1").arg(declared.left(40)));
        return readSized(declared.toLongLong());
    }
    return readToClose();
}

bool HttpClient::readSized(qint64 length) {
    // Checked before reading, so a huge announced length fails without any data being read.
    if (length > maxReplyBytes_)
        return fail(Error::ReplyTooLarge,
                    QStringLiteral("the reply announces %1 bytes, more than %2").arg(length).arg(maxReplyBytes_));
    if (!fillAtLeast(length)) {
        if (error_ == Error::None)
            fail(Error::BadReply, QStringLiteral("the reply ended after %1 of %2 bytes").arg(buffer_.size()).arg(length));
        return false;
    }
    // Bytes beyond the announced length are dropped along with the connection.
    body_ = buffer_.left(int(length));
    buffer_.clear();
    return true;
}

bool HttpClient::readChunked() {
    for (;;) {
        QByteArray line;
        if (!readLine(line, 4096))
            return false;
        const int ext = line.indexOf(';');
        // Chunk extensions after ";" are ignored: "1a;x=y" announces 26 bytes.
        const QByteArray digits = (ext >= 0 ? line.left(ext) : line).trimmed();
        // Up to 15 hex digits is at most 60 bits, which fits a qint64.
        bool hex = !digits.isEmpty() && digits.size() <= 15;
        for (char c : digits)
            hex = hex && std::isxdigit(uchar(c));
        if (!hex)
            return fail(Error::BadReply, QStringLiteral("bad chunk size: %1").arg(QString::fromLatin1(line.left(40))));
        const qint64 size = digits.toLongLong(nullptr, 16);

        if (size == 0) {
            // Trailer fields up to the empty line; a peer that closes right after
            // the last chunk has still sent the whole body.
            int budget = MaxHeaderBytes;
            for (;;) {
                if (buffer_.isEmpty() && !fillAtLeast(1))
                    return error_ == Error::None;
                if (!readLine(line, budget))
                    return false;
                if (line.isEmpty())
                    return true;
                budget -= line.size() + 2;
            }
        }

        // The cap covers all chunks together and is checked before each chunk is read.
        if (body_.size() + size > maxReplyBytes_)
            return fail(Error::ReplyTooLarge, QStringLiteral("the reply is larger than %1 bytes").arg(maxReplyBytes_));
        if (!fillAtLeast(size)) {
            if (error_ == Error::None)
                fail(Error::BadReply, QStringLiteral("the reply ended inside a chunk"));
            return false;
        }
        body_ += buffer_.left(int(size));
        buffer_.remove(0, int(size));
        // A peer close here is not an error yet; the CRLF test below then reports the truncated
        // chunk.
        if (!fillAtLeast(2) && error_ != Error::None)
            return false;
        if (!buffer_.startsWith(CrLf))
            return fail(Error::BadReply, QStringLiteral("a chunk does not end where its size says"));
        buffer_.remove(0, 2);
    }
}

bool HttpClient::readToClose() {
    for (;;) {
        // Everything up to the close is body, and the cap is checked on each round.
        body_ += buffer_;
        buffer_.clear();
        if (body_.size() > maxReplyBytes_)
            return fail(Error::ReplyTooLarge, QStringLiteral("the reply is larger than %1 bytes").arg(maxReplyBytes_));
        if (!fillAtLeast(1))
            return error_ == Error::None;
    }
}

namespace {

// Maps each error kind to a user-facing Spanish sentence; None gives an empty string.
QString porQue(Error e) {
    switch (e) {
    case Error::BadAddress: return QStringLiteral("La dirección del servicio no es válida");
    case Error::Connect: return QStringLiteral("El servidor no atiende");
    case Error::Tls: return QStringLiteral("No se pudo establecer la conexión segura con el servidor");
    case Error::Timeout: return QStringLiteral("El servidor no respondió a tiempo");
    case Error::HeaderRefused: return QStringLiteral("El pedido no es válido");
    case Error::File: return QStringLiteral("No se pudo leer el archivo a enviar");
    case Error::Write: return QStringLiteral("No se pudo enviar el pedido");
    case Error::BadReply: return QStringLiteral("La respuesta del servidor llegó incompleta o no es válida");
    case Error::ReplyTooLarge: return QStringLiteral("La respuesta del servidor es demasiado grande");
    case Error::None: break;
    }
    return {};
}

}  // namespace

QString whyFailed(const HttpClient& client) {
    if (client.error() == Error::None) return {};
    // Gives "<sentence> (<detail>)", or an empty string when the client has no error.
    return porQue(client.error()) + QStringLiteral(" (") + client.errorString() + QStringLiteral(")");
}

// Without an application object, the work runs inline. Otherwise it runs on its own thread while a
// local event loop keeps this thread serving events other than user input.
void runAside(const std::function<void()>& work) {
    if (!QCoreApplication::instance()) {
        work();
        return;
    }
    const std::unique_ptr<QThread> thread(QThread::create(work));
    QEventLoop loop;
    // Queued to this thread: work that ends before the loop starts still ends it.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // finished is emitted before the thread has fully ended; waiting makes deleting the thread
    // through unique_ptr safe.
    thread->wait();
}

QString httpsBase(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) return {};
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
}

QByteArray JF_GET(const QString& address, QString& error, const HeaderFields& fields,
                  const QList<QSslCertificate>& authorities, int deadlineMs) {
    // A one-shot GET. error is written only on failure, so after a success it keeps whatever it
    // held before.
    HttpClient c(address);
    c.addCaCertificates(authorities);
    c.setDeadlineMs(deadlineMs);
    if (!fields.isEmpty()) c.setHeaders(fields);
    QByteArray body;
    // A connection failure is reported from open(). readAll() then issues the GET, whose request()
    // reuses the open connection and closes it when done.
    if (c.open()) {
        body = c.readAll();
        c.close();
    }
    if (c.error() != Error::None) {
        // The client's own text says what exactly, for whoever has to look into it.
        error = QStringLiteral("No se pudo conectar. ") + whyFailed(c) + QStringLiteral(".");
        return {};
    }
    return body;
}

}  // namespace http
