// The error report: its text, its form body and its sending.
//
// Reports leave the workstation only over HTTPS with the server's certificate
// checked (the HTTP client cannot do otherwise), as a POST body (never in an
// address, where proxies and server logs keep it), and only when a report
// address has been configured.
//
// The HTTP client blocks until its request is done, which may take several of
// its 5-second time-outs when the network is down. So that the error box never
// waits for that, each report is sent from a thread of its own; only the end of
// the program after an Abort waits for reports still on their way, and for a
// bounded time. Each report also has a deadline of its own, so a server that
// answers a byte now and then cannot keep its thread alive for ever.
#include "errorsys.h"

#include <campos.h>
#include <dbserver.h>
#include <httpclient.h>

#include <QDir>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>

#include <vector>

namespace errorsys {

namespace {

Installation& installation() {
    static Installation who;
    return who;
}

QString& programFolder() {
    static QString folder;
    return folder;
}

QUrl& address() {
    static QUrl url;
    return url;
}

// The service answers with a word or two; anything long is not its answer.
constexpr qint64 kMaxReplyBytes = 64 * 1024;

// A report is a few KB each way. Nobody waits for it (it runs beside the error
// box), so a slow line gets four of the client's 5-second waits before the
// report is given up as lost.
constexpr int kDeadlineMs = 20000;

std::vector<QThread*>& senders() {
    static std::vector<QThread*> threads;
    return threads;
}

void reapFinished() {
    auto& threads = senders();
    for (auto it = threads.begin(); it != threads.end();) {
        if ((*it)->isFinished()) {
            delete *it;
            it = threads.erase(it);
        } else {
            ++it;
        }
    }
}

void sendOverNetwork(const QUrl& url, const QByteArray& body) {
    reapFinished();
    QThread* thread = QThread::create([url, body] {
        http::HttpClient client(url.toString(QUrl::FullyEncoded));
        client.setMaxReplyBytes(kMaxReplyBytes);
        client.setDeadlineMs(kDeadlineMs);
        // The reply, its code and any failure are of no use: a report that
        // cannot be delivered is lost.
        client.post(body);
        client.close();
    });
    senders().push_back(thread);
    thread->start();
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

void setReportFolder(const QString& folder) { programFolder() = folder; }

Installation installationFrom(const QString& folder, const QString& workstation) {
    Installation who;
    // Opening a table sets the network-error flag afresh; the operation that
    // failed may still have to read it.
    const bool netErr = engine::netErr();
    struct Restore {
        bool value;
        ~Restore() { engine::setNetErr(value); }
    } restore{netErr};
    try {
        const QString usuarioPath = QDir(folder).filePath(QStringLiteral("usuario"));
        if (!QFileInfo::exists(usuarioPath + QStringLiteral(".dbf"))) return who;
        qlonglong client = 0;
        {
            dbserver config(QDir(folder).filePath(QStringLiteral("config")), {}, {}, {}, {}, {}, true);
            if (config.isOpen()) {
                for (config.goTop(); !config.Eof(); config.skip()) {
                    if (config.get(campos::config::WORKSTAT).toString().trimmed() == workstation.trimmed()) {
                        client = config.get(campos::config::ULTCLIENTE).toLongLong();
                        break;
                    }
                }
            }
        }
        dbserver usuario(usuarioPath, {}, {}, {}, {}, {}, true);
        if (!usuario.isOpen()) return who;
        usuario.setOrder(QStringLiteral("id"));
        usuario.setfilter([](const dbserver& u) { return u.get(campos::usuario::ID).toLongLong() > 0; },
                          QStringLiteral("id > 0"));
        if (client <= 0 || !usuario.seek(client)) usuario.goTop();
        if (usuario.Eof()) return who;
        who.serie = usuario.get(campos::usuario::CODIGO).toString().trimmed();
        who.cuit = usuario.get(campos::usuario::CUIT).toString().trimmed();
        who.nombre = usuario.get(campos::usuario::NOMBRE).toString().trimmed();
    } catch (...) {
        // The report goes without them; the error being reported may be this very table's.
        return Installation{};
    }
    return who;
}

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
    const QString workstation = QSysInfo::machineHostName();
    Installation who = installation();
    if (!programFolder().isEmpty()) {
        const Installation fromTables = installationFrom(programFolder(), workstation);
        if (!fromTables.serie.isEmpty() || !fromTables.nombre.isEmpty()) who = fromTables;
    }
    QByteArray body = reportBody(who, workstation, report);
    if (sender()) sender()(address(), body);
    else sendOverNetwork(address(), body);
}

bool flushReports(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    for (QThread* thread : senders()) thread->wait(deadline);
    reapFinished();
    return senders().empty();
}

}  // namespace errorsys
