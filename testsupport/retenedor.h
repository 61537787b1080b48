// Another workstation written without the program's code: testsupport/retenedor.py
// holds one lock byte kind of a table (an exclusive open, the file lock, the index
// lock, the header lock) from when hold() returns until release(), or the
// destructor, closes its standard input.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

class Retenedor {
public:
    // script: retenedor.py; kind: abierta, archivo, indice or cabecera.
    explicit Retenedor(QString script) : script_(std::move(script)) {}
    Retenedor(const Retenedor&) = delete;
    Retenedor& operator=(const Retenedor&) = delete;
    ~Retenedor() { release(); }

    // True once the holder says it holds the lock of `dbf`.
    bool hold(const QString& dbf, const QString& kind) {
        proc_.start(QStringLiteral("/usr/bin/python3"), {script_, dbf, kind});
        if (!proc_.waitForStarted(10000)) return false;
        while (!proc_.canReadLine())
            if (!proc_.waitForReadyRead(20000)) return false;
        return proc_.readLine().trimmed() == "tomado";
    }
    void release() {
        if (proc_.state() == QProcess::NotRunning) return;
        proc_.closeWriteChannel();
        if (!proc_.waitForFinished(10000)) proc_.kill(), proc_.waitForFinished();
    }

private:
    QString script_;
    QProcess proc_;
};

}  // namespace testsupport
