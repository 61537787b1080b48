// The error report: its text, its form body and its sending.
//
// Reports leave the workstation only over HTTPS with the server's certificate
// checked, as a POST body (never in an address, where proxies and server logs
// keep it), and only when a report address has been configured. They are sent
// asynchronously: the error box is shown while the request is on its way, and
// only the end of the program after an Abort waits for it, for a bounded time.
#include "errorsys.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QSysInfo>
#include <QThread>

namespace errorsys {

namespace {

Installation& installation() {
    static Installation who;
    return who;
}

QUrl& address() {
    static QUrl url;
    return url;
}

// Connect plus reply: a report that takes longer is dropped.
constexpr int kReportTimeoutMs = 5000;

// Only the reply body's first bytes are of any interest (none, in fact).
constexpr qint64 kMaxReplyBytes = 64 * 1024;

QNetworkAccessManager* network() {
    static QPointer<QNetworkAccessManager> manager;
    if (!manager && QCoreApplication::instance()) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    return manager;
}

int& pendingReports() {
    static int n = 0;
    return n;
}

void sendOverNetwork(const QUrl& url, const QByteArray& body) {
    QNetworkAccessManager* manager = network();
    if (!manager) return;  // no application: nowhere to run the request
    QNetworkRequest request(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(kReportTimeoutMs);
    QNetworkReply* reply = manager->post(request, body);
    ++pendingReports();
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply] {
        if (reply->bytesAvailable() > kMaxReplyBytes) reply->abort();
        else reply->readAll();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply] {
        --pendingReports();
        reply->deleteLater();
    });
}

ReportSender& sender() {
    static ReportSender s;
    return s;
}

QByteArray formValue(const QString& value) {
    // Leading blanks, tabs and line breaks and trailing blanks go; the CR LF
    // that ends the Base64 text stays and is encoded like any other byte.
    int begin = 0;
    while (begin < value.size() && (value[begin] == ' ' || value[begin] == '\t' ||
                                    value[begin] == '\r' || value[begin] == '\n'))
        ++begin;
    int end = value.size();
    while (end > begin && value[end - 1] == ' ') --end;
    return value.mid(begin, end - begin).toUtf8().toPercentEncoding();
}

}  // namespace

QString reportText(const QString& line, const QStringList& callers) {
    QString text = QStringLiteral("\r\n") + line;
    for (const QString& caller : callers) text += QStringLiteral("\r\nCalled from ") + caller;
    return text;
}

QString reportText(const engine::AppError& error) {
    return reportText(messageLine(error), callerNames(error.callers));
}

QByteArray reportBase64(const QString& report) {
    QByteArray plain = report.toUtf8().toBase64();
    QByteArray wrapped;
    wrapped.reserve(plain.size() + plain.size() / 76 * 2 + 2);
    for (int i = 0; i < plain.size(); i += 76) {
        wrapped += plain.mid(i, 76);
        wrapped += "\r\n";
    }
    return wrapped;
}

void setInstallation(const Installation& who) { installation() = who; }

bool setReportAddress(const QUrl& url) {
    if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty()) {
        address() = url;
        return true;
    }
    address() = QUrl();
    return false;
}

QUrl reportAddress() { return address(); }

QByteArray reportBody(const Installation& who, const QString& workstation,
                      const QString& report) {
    return "serie=" + formValue(who.serie) + "&cuit=" + formValue(who.cuit) +
           "&nombre=" + formValue(who.nombre) + "&workstat=" + formValue(workstation) +
           "&mensaje=" + formValue(QString::fromLatin1(reportBase64(report)));
}

ReportSender setReportSender(ReportSender s) {
    ReportSender previous = std::move(sender());
    sender() = std::move(s);
    return previous;
}

void REGISTRARERROR(const QString& report) {
    if (address().isEmpty()) return;
    QByteArray body = reportBody(installation(), QSysInfo::machineHostName(), report);
    if (sender()) sender()(address(), body);
    else sendOverNetwork(address(), body);
}

void flushReports(int timeoutMs) {
    QElapsedTimer waited;
    waited.start();
    while (pendingReports() > 0 && waited.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
        QThread::msleep(5);
    }
}

}  // namespace errorsys
