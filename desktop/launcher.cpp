// numerova-launcher: starts numerova, installed beside it, in a program folder.
//
// numerova takes the directory it starts in for its program folder. Started from
// the desktop's menu that would be the user's home, so this chooses the folder:
// the one given as argument (remembered for the next start), else the one
// remembered, else $XDG_DATA_HOME/numerova. A folder that does not exist yet is
// prepared from the installed program folder; an existing one is never touched,
// since its tables are the user's and a conversion may have removed the upgrade
// templates the installed folder still holds.
#include <version.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QString>
#include <QTranslator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

const char kAyuda[] =
    "Uso: numerova-launcher [CARPETA]\n"
    "     numerova-launcher --help | --version\n"
    "\n"
    "Inicia numerova en su carpeta del programa:\n"
    "  - CARPETA, cuando se indica; se recuerda para los inicios siguientes;\n"
    "  - si no, la última carpeta indicada;\n"
    "  - si no, $XDG_DATA_HOME/numerova (~/.local/share/numerova).\n"
    "Una carpeta que todavía no existe se prepara con las tablas, imágenes y\n"
    "traducciones instaladas; una carpeta existente se usa tal como está.\n";

struct Falla {
    QString mensaje;
};

// The settings of this user, beside the cloud copy's authorisations.
QSettings ajustes() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("numerova"),
                     QStringLiteral("numerova"));
}
const QString kClaveCarpeta = QStringLiteral("carpeta");

QString carpetaPorOmision() {
    // A relative XDG_DATA_HOME is to be ignored, as the XDG base directories say.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (!QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/numerova"));
}

// Copies the installed tree into `destino` (which exists). Files and folders are
// created anew, so they get the modes the user's umask gives: a folder shared by
// a group with umask 002 stays writable by the group.
void copiarArbol(const QString& origen, const QString& destino) {
    QDirIterator it(origen, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString ruta = it.next();
        const QFileInfo info = it.fileInfo();
        const QString copia = destino + QLatin1Char('/') + QDir(origen).relativeFilePath(ruta);
        if (info.isDir()) {
            if (!QDir().mkdir(copia)) throw Falla{QStringLiteral("No se pudo crear la carpeta %1.").arg(copia)};
            continue;
        }
        QFile in(ruta), out(copia);
        if (!in.open(QIODevice::ReadOnly))
            throw Falla{QStringLiteral("No se pudo leer %1: %2.").arg(ruta, in.errorString())};
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw Falla{QStringLiteral("No se pudo crear %1: %2.").arg(copia, out.errorString())};
        const QByteArray datos = in.readAll();
        // On disk before the folder takes its name: a folder that exists counts as
        // prepared, so it must never hold a table cut short by a crash.
        if (in.error() != QFileDevice::NoError || out.write(datos) != datos.size() || !out.flush() ||
            ::fsync(out.handle()) != 0)
            throw Falla{QStringLiteral("No se pudo copiar %1 en %2.").arg(ruta, copia)};
    }
}

// Prepares `carpeta` from the installed folder when it does not exist. The copy
// is made under a hidden name beside it and renamed when whole, so a start that
// dies half-way leaves no half-prepared folder, and two starts at once end in
// one folder.
void preparar(const QString& carpeta, const QString& instalada) {
    if (QFileInfo(carpeta).isDir()) return;
    if (QFileInfo::exists(carpeta))
        throw Falla{QStringLiteral("%1 existe y no es una carpeta.").arg(carpeta)};
    if (!QFileInfo(instalada).isDir())
        throw Falla{QStringLiteral("Falta la carpeta instalada %1.").arg(instalada)};

    const QFileInfo destino(carpeta);
    const QString padre = destino.absolutePath();
    if (!QDir().mkpath(padre)) throw Falla{QStringLiteral("No se pudo crear la carpeta %1.").arg(padre)};
    // Named by the process, so a leftover of one that died can only be ours to
    // clear once its id comes round again.
    const QString temporal =
        QStringLiteral("%1/.%2.preparando.%3").arg(padre, destino.fileName()).arg(::getpid());
    QDir(temporal).removeRecursively();
    if (!QDir().mkdir(temporal)) throw Falla{QStringLiteral("No se pudo crear la carpeta %1.").arg(temporal)};
    try {
        copiarArbol(instalada, temporal);
    } catch (...) {
        QDir(temporal).removeRecursively();
        throw;
    }
    if (::rename(QFile::encodeName(temporal).constData(), QFile::encodeName(carpeta).constData()) != 0) {
        const int error = errno;
        QDir(temporal).removeRecursively();
        // Another start prepared it meanwhile: that folder is the one to use.
        if (!QFileInfo(carpeta).isDir())
            throw Falla{QStringLiteral("No se pudo crear la carpeta %1: %2.")
                            .arg(carpeta, QString::fromLocal8Bit(std::strerror(error)))};
    }
}

void avisar(int argc, char** argv, const QString& mensaje, const QString& instalada) {
    std::fprintf(stderr, "numerova-launcher: %s\n", mensaje.toLocal8Bit().constData());
    // Started from the menu nobody reads stderr: say it in a box too, when there
    // is a screen to show it on.
    const QByteArray plataforma = qgetenv("QT_QPA_PLATFORM");
    if (plataforma.startsWith("offscreen") || plataforma.startsWith("minimal")) return;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return;
    QApplication app(argc, argv);
    QTranslator traductor;
    if (traductor.load(instalada + QStringLiteral("/translation/qtbase_es.qm"))) app.installTranslator(&traductor);
    QMessageBox::critical(nullptr, QStringLiteral("Numerova"), mensaje);
}

}  // namespace

int main(int argc, char** argv) {
    QString elegida;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QFile::decodeName(argv[i]);
        if (arg == QLatin1String("--help")) {
            std::fputs(kAyuda, stdout);
            return 0;
        }
        if (arg == QLatin1String("--version")) {
            std::printf("numerova-launcher %s\n", NUMEROVA_VERSION);
            return 0;
        }
        if (arg.startsWith(QLatin1Char('-')) || !elegida.isEmpty() || arg.isEmpty()) {
            std::fprintf(stderr, "numerova-launcher: argumento no válido: %s\n%s", argv[i], kAyuda);
            return 2;
        }
        elegida = QDir::cleanPath(QDir::current().absoluteFilePath(arg));
    }

    // The program and the installed folder, found from where this one lies.
    const QString aqui = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    const QString programa = aqui + QStringLiteral("/numerova");
    const QString instalada = QDir::cleanPath(aqui + QStringLiteral("/" NUMEROVA_SHARE_RELATIVE));

    try {
        QString carpeta = elegida;
        if (carpeta.isEmpty()) {
            carpeta = ajustes().value(kClaveCarpeta).toString();
            // A remembered folder that is gone is most likely a shared one not
            // mounted now: a new folder in its place would split the practice's
            // books, so the user is told instead.
            if (!carpeta.isEmpty() && !QFileInfo(carpeta).isDir())
                throw Falla{QStringLiteral("No se encuentra la carpeta del programa %1. Si es una carpeta "
                                           "compartida, conéctela; para usar otra, inicie "
                                           "numerova-launcher CARPETA.")
                                .arg(carpeta)};
        }
        if (carpeta.isEmpty()) carpeta = carpetaPorOmision();
        preparar(carpeta, instalada);
        if (!elegida.isEmpty()) {
            QSettings s = ajustes();
            s.setValue(kClaveCarpeta, elegida);
            s.sync();
            if (s.status() != QSettings::NoError)
                std::fprintf(stderr, "numerova-launcher: no se pudo recordar la carpeta en %s\n",
                             s.fileName().toLocal8Bit().constData());
        }
        if (::chdir(QFile::encodeName(carpeta).constData()) != 0)
            throw Falla{QStringLiteral("No se pudo entrar en la carpeta %1: %2.")
                            .arg(carpeta, QString::fromLocal8Bit(std::strerror(errno)))};
        const QByteArray ruta = QFile::encodeName(programa);
        char* const args[] = {const_cast<char*>("numerova"), nullptr};
        ::execv(ruta.constData(), args);
        throw Falla{QStringLiteral("No se pudo iniciar %1: %2.")
                        .arg(programa, QString::fromLocal8Bit(std::strerror(errno)))};
    } catch (const Falla& f) {
        avisar(argc, argv, f.mensaje, instalada);
        return 1;
    }
}
