// The zip backup over small program folders, read back by `unzip -t` and by
// Python's zipfile; a second process holds a table mid-write or is killed
// half-way through a backup.
#include "testsupport.h"
#include "zipcopia.h"

#include "dbserver.h"
#include "engine/table.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <sys/stat.h>


namespace {

// nombreCopia turns this moment into yyyyMMdd_HHmmss: 2024-03-05 14:30:12 becomes
// "copias/20240305_143012.zip", which is Nombre.
const QDateTime Momento(QDate(2024, 3, 5), QTime(14, 30, 12));
const QString Nombre = "copias/20240305_143012.zip";

// Creates the parent folders first, so a nested path such as "12/2024/asientos.dbf" takes one
// call. It is true only when every byte was written.
bool escribir(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Returns an empty array when the file cannot be opened, so a missing file compares like an empty
// one.
QByteArray leer(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Salida {
    int code = -1;
    QByteArray out;
};

// After four minutes with no exit the child is killed and code stays -1 with no output. A crash
// also gives -1. Output is stdout followed by stderr, for failure messages.
Salida correr(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    Salida s;
    if (!p.waitForFinished(240000)) {
        p.kill();
        p.waitForFinished();
        return s;
    }
    s.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    s.out = p.readAllStandardOutput() + p.readAllStandardError();
    return s;
}

// What Python's zipfile reads: every entry with its flags, method, time, mode and
// bytes (hex), or only the count and the Zip64 end record for large archives.
QJsonObject zipfile(const QString& zip, bool resumen = false) {
    // argv[2] "0" asks for every entry in detail, "1" only for the count. "bad" is None when every
    // entry's CRC checks. "zip64end" searches the raw bytes for the Zip64 end record's signature.
    const char* script = R"(
import json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
bad = z.testzip()
data = open(sys.argv[1], 'rb').read()
out = {"bad": bad, "count": len(z.infolist()), "zip64end": data.rfind(b"PK\x06\x06") >= 0}
if sys.argv[2] == "0":
    out["entries"] = [{"name": i.filename, "flags": i.flag_bits, "method": i.compress_type,
                       "time": list(i.date_time), "mode": i.external_attr >> 16,
                       "hex": z.read(i).hex()} for i in z.infolist()]
print(json.dumps(out))
)";
    const Salida s = correr("/usr/bin/python3", {"-c", script, zip, resumen ? "1" : "0"});
    EXPECT_EQ(s.code, 0) << s.out.toStdString();
    // Output that is not JSON yields an empty object, so later lookups read as null or 0 and fail
    // their checks.
    return QJsonDocument::fromJson(s.out).object();
}

void unzipT(const QString& zip) {
    const Salida s = correr("unzip", {"-t", "-qq", zip});
    EXPECT_EQ(s.code, 0) << s.out.toStdString();
}

QStringList zipsEn(const QString& carpeta) {
    return QDir(carpeta).entryList({"*.zip"}, QDir::Files);
}

// Unlike zipsEn, this lists every file, so a leftover temporary shows up.
QStringList todoEn(const QString& carpeta) { return QDir(carpeta).entryList(QDir::Files); }

// A second process of the tests, spoken to line by line.
class Hijo {
public:
    // A failed assertion can leave the child running while it holds a record lock; killing it here
    // keeps the next test from waiting on it.
    ~Hijo() {
        if (p_.state() != QProcess::NotRunning) {
            p_.kill();
            p_.waitForFinished();
        }
    }
    bool iniciar(const QStringList& args) {
        p_.start(ZIP_CHILD, args);
        return p_.waitForStarted();
    }
    // Blocks until a whole line arrives. After 60 s without data it returns empty, so an expected
    // "HELD" or "DONE" fails instead of hanging.
    QByteArray linea() {
        while (!p_.canReadLine())
            if (!p_.waitForReadyRead(60000)) return {};
        return p_.readLine().trimmed();
    }
    // The child reads with getline, so each message needs its newline.
    void decir(const QByteArray& l) {
        p_.write(l + "\n");
        p_.waitForBytesWritten();
    }
    void matar() {
        p_.kill();
        p_.waitForFinished();
    }

private:
    QProcess p_;
};

// programa and afuera are siblings inside the temporary folder, so afuera is outside the program
// folder. They are declared after tmp because their initializers use tmp.path().
class ZipCopia : public ::testing::Test {
public:
    QString p(const QString& rel) const { return QDir(programa).filePath(rel); }

    QTemporaryDir tmp;
    QString programa = QDir(tmp.path()).filePath("programa");
    QString afuera = QDir(tmp.path()).filePath("afuera");
};

}  // namespace

// Names, order, methods, times and bytes as an independent reader sees them;
// index files, earlier archives, other files and links out of the folder stay out.
TEST_F(ZipCopia, ArchiveHoldsEveryTableFileInOrder) {
    // Mixed-case extensions, nested folders and papelera must be stored. The .cdx, .txt and
    // earlier .zip match neither *.dbf nor *.fpt.
    const QStringList archivos{"PLANCTAS.DBF",         "config.dbf",     "config.cdx",
                               "usuario.dbf",          "usuario.FPT",    "notas.txt",
                               "0/planctas.dbf",       "12/periodo.dbf", "12/2024/asientos.dbf",
                               "12/2024/asientos.fpt", "papelera/3/periodo.dbf",
                               "copias/20240101_000000.zip"};
    // Each file holds "bytes of <name>", so an entry's content can be checked against its name.
    for (const QString& a : archivos) ASSERT_TRUE(escribir(p(a), "bytes of " + a.toUtf8()));
    ASSERT_TRUE(escribir(QDir(afuera).filePath("secreto.dbf"), "outside"));
    // A link to a file outside and a link to a folder outside; recorrer skips links, so neither is
    // stored.
    ASSERT_TRUE(QFile::link(QDir(afuera).filePath("secreto.dbf"), p("enlace.dbf")));
    ASSERT_TRUE(QFile::link(afuera, p("12/afuera")));
    // A 0600 mode to show the stored mode is the file's own.
    QFile::setPermissions(p("usuario.dbf"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QDateTime cuando(QDate(2023, 11, 2), QTime(9, 8, 6));
    QFile f(p("config.dbf"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.setFileTime(cuando, QFileDevice::FileModificationTime));
    f.close();

    const copias::Resultado r = copias::crearCopia(programa, Momento);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.nombre, Nombre);
    EXPECT_EQ(r.archivo, p(Nombre));
    EXPECT_EQ(todoEn(p("copias")), QStringList({"20240101_000000.zip", "20240305_143012.zip"}));

    unzipT(r.archivo);
    const QJsonObject z = zipfile(r.archivo);
    EXPECT_TRUE(z["bad"].isNull());
    // All .dbf files come before all .fpt files because patterns are searched one after the other.
    // Within one pattern, folders are walked depth-first by name ignoring case: "0" < "12" <
    // "config.dbf" < "papelera" < "PLANCTAS.DBF" < "usuario.dbf".
    const QStringList esperados{"0/planctas.dbf",     "12/2024/asientos.dbf",   "12/periodo.dbf",
                                "config.dbf",         "papelera/3/periodo.dbf", "PLANCTAS.DBF",
                                "usuario.dbf",        "12/2024/asientos.fpt",   "usuario.FPT"};
    QStringList nombres;
    for (const auto& v : z["entries"].toArray()) {
        const QJsonObject e = v.toObject();
        const QString n = e["name"].toString();
        nombres << n;
        SCOPED_TRACE(n.toStdString());
        EXPECT_EQ(e["flags"].toInt() & 0x800, 0);  // no UTF-8 flag
        EXPECT_EQ(e["method"].toInt(), 8);         // deflated
        EXPECT_EQ(QByteArray::fromHex(e["hex"].toString().toLatin1()), "bytes of " + n.toUtf8());
        const QDateTime m = QFileInfo(p(n)).lastModified();
        const QJsonArray t = e["time"].toArray();
        // Zip times have 2-second resolution. An mtime of 10:15:37.420 is expected back as
        // 10:15:36.000.
        EXPECT_EQ(QDateTime(QDate(t[0].toInt(), t[1].toInt(), t[2].toInt()), QTime(t[3].toInt(), t[4].toInt(), t[5].toInt())),
                  m.addSecs(-(m.time().second() % 2)).addMSecs(-m.time().msec()));
        struct stat st {};
        ::stat(QFile::encodeName(p(n)).constData(), &st);
        // The mode carries the file type bits as well as the permissions.
        EXPECT_EQ(e["mode"].toInt(), int(st.st_mode & 0xFFFF));
    }
    EXPECT_EQ(nombres, esperados);
    EXPECT_EQ(r.entradas, esperados.size());
}

// A record another workstation is writing is copied only once its writer is
// through: the archive holds the whole new record, never half of it.
TEST_F(ZipCopia, TableBeingWrittenIsCopiedOnceTheRecordIsWhole) {
    const QString tabla = p("datos.dbf");
    QDir().mkpath(programa);
    engine::Table::create(tabla, {{"NOMBRE", 'C', 8, 0}});
    {
        engine::Table t;
        ASSERT_TRUE(t.open(tabla));
        ASSERT_TRUE(t.append());
        t.setValue("NOMBRE", "AAAAAAAA");
    }
    const QByteArray antes = leer(tabla);
    // The record's bytes come after the header, so a real match is never at offset 0.
    const int offset = antes.indexOf("AAAAAAAA");
    ASSERT_GT(offset, 0);

    Hijo hijo;
    // The child locks record 1 and writes "BBBB" at the offset, leaving the record half new when
    // it says HELD.
    ASSERT_TRUE(hijo.iniciar({"hold", tabla, QString::number(offset), "BBBBBBBB"}));
    ASSERT_EQ(hijo.linea(), "HELD");

    int esperas = 0;
    copias::Opciones o;
    // On the first wait only, the child is told to finish. It writes "BBBB", unlocks and says
    // DONE, so the backup's next try gets the lock.
    o.avance = [&](const QString& texto) {
        if (!texto.startsWith("Esperando") || esperas++) return;
        hijo.decir("go");
        EXPECT_EQ(hijo.linea(), "DONE");
    };
    const copias::Resultado r = copias::crearCopia(programa, Momento, o);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_GE(esperas, 1);  // it did wait for the writer
    const QJsonObject z = zipfile(r.archivo);
    // datos.dbf is the only file stored, so it is the first entry.
    const QByteArray copiada = QByteArray::fromHex(z["entries"][0]["hex"].toString().toLatin1());
    EXPECT_EQ(copiada.mid(offset, 8), "BBBBBBBB");
    EXPECT_EQ(copiada, leer(tabla));
}

// Every failure is told with its reason, removes its own archive and leaves an
// earlier archive of the same name (a backup in the same second) as it was.
TEST_F(ZipCopia, FailuresAreToldAndLeaveNoArchiveBehind) {
    struct Caso {
        const char* nombre;
        std::function<void(ZipCopia&, copias::Opciones&, Hijo&)> preparar;
        QString enElError;
    };
    // Each case starts from a fresh folder holding usuario.dbf and an earlier archive under
    // Nombre.
    const Caso casos[] = {
        {"table held longer than the wait",
         [](ZipCopia& t, copias::Opciones& o, Hijo& h) {
             QDir().mkpath(t.p("12"));
             engine::Table::create(t.p("12/asientos.dbf"), {{"DETALLE", 'C', 4, 0}});
             {
                 engine::Table tb;
                 ASSERT_TRUE(tb.open(t.p("12/asientos.dbf")));
                 ASSERT_TRUE(tb.append());
             }
             // Offset 0 with a 1-byte text writes nothing; the child is there only to hold record
             // 1's lock.
             ASSERT_TRUE(h.iniciar({"hold", t.p("12/asientos.dbf"), "0", "x"}));
             ASSERT_EQ(h.linea(), "HELD");
             // A short wait, so the backup gives up on the held table.
             o.esperaMs = 200;
         },
         "asientos.dbf está en uso en otra estación"},
        {"file gone before it is read",
         [](ZipCopia& t, copias::Opciones& o, Hijo&) {
             ASSERT_TRUE(escribir(t.p("12/balance.dbf"), "b"));
             o.avance = [&t](const QString& texto) {
                 // agregar reports the name before opening the file, so it is removed just in time
                 // to fail the open with ENOENT.
                 if (texto == "12/balance.dbf") QFile::remove(t.p("12/balance.dbf"));
             };
         },
         "No se pudo leer " + QString("%1: No such file or directory")},
        {"no folder for the archive",
         [](ZipCopia& t, copias::Opciones&, Hijo&) {
             ASSERT_TRUE(QDir(t.p("copias")).removeRecursively());
             // A plain file under "copias" makes crearCopia fail before any archive is opened.
             ASSERT_TRUE(escribir(t.p("copias"), "a file where the folder goes"));
         },
         "No se pudo crear la carpeta"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        ASSERT_TRUE(QDir(programa).removeRecursively() || !QDir(programa).exists());
        ASSERT_TRUE(escribir(p("usuario.dbf"), "u"));
        ASSERT_TRUE(escribir(p(Nombre), "the earlier archive"));
        Hijo hijo;
        copias::Opciones o;
        c.preparar(*this, o, hijo);
        // An ASSERT inside the lambda only leaves the lambda, so the test stops here instead.
        if (::testing::Test::HasFatalFailure()) return;

        const copias::Resultado r = copias::crearCopia(programa, Momento, o);
        EXPECT_FALSE(r.ok());
        QString esperado = c.enElError;
        // Only the vanished-file case has a path to fill in.
        if (esperado.contains("%1")) esperado = esperado.arg(p("12/balance.dbf"));
        EXPECT_TRUE(r.error.contains(esperado)) << r.error.toStdString();
        // The third case has no copias folder, so there is nothing to check there.
        if (QFileInfo(p("copias")).isDir()) {
            EXPECT_EQ(todoEn(p("copias")), QStringList{"20240305_143012.zip"});
            EXPECT_EQ(leer(p(Nombre)), "the earlier archive");
        }
    }
}

// A writer killed half-way leaves only its temporary file, never a file under a
// backup's name; the next backup clears it away.
TEST_F(ZipCopia, KilledWriterNeverLeavesAnArchiveUnderABackupsName) {
    // 40 files of 200 KiB spread over folders 1-3 and years 2020-2023, enough for the child to
    // stop part-way.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(escribir(p(QString("%1/%2/tabla%3.dbf").arg(i % 3 + 1).arg(2020 + i % 4).arg(i)),
                             QByteArray(200 * 1024, char('a' + i % 26))));
    Hijo hijo;
    // The child stops once it has started its 21st file. The moment string parses to Momento, so
    // its archive would have Nombre.
    ASSERT_TRUE(hijo.iniciar({"backup", programa, "20240305143012", "20"}));
    ASSERT_EQ(hijo.linea(), "MID");
    hijo.matar();

    EXPECT_TRUE(zipsEn(p("copias")).isEmpty()) << todoEn(p("copias")).join(' ').toStdString();
    EXPECT_EQ(todoEn(p("copias")).size(), 1);  // the dead writer's temporary file

    // A backup in the same second replaces the earlier archive, once complete.
    ASSERT_TRUE(escribir(p(Nombre), "the earlier archive"));
    const copias::Resultado r = copias::crearCopia(programa, Momento);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(todoEn(p("copias")), QStringList{"20240305_143012.zip"});
    unzipT(r.archivo);
    EXPECT_EQ(zipfile(r.archivo, true)["count"].toInt(), 40);
}

// 70,000 entries overflow the classic 16-bit counts (65,535), so the Zip64 end records must have
// been added by completarZip64.
TEST_F(ZipCopia, SeventyThousandFilesMakeAValidZip64Archive) {
    const int n = 70000;
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(escribir(p(QString("%1/t%2.dbf").arg(i / 1000).arg(i)), QByteArray::number(i)));
    const copias::Resultado r = copias::crearCopia(programa, Momento);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.entradas, n);
    unzipT(r.archivo);
    const QJsonObject z = zipfile(r.archivo, true);
    EXPECT_EQ(z["count"].toInt(), n);
    EXPECT_TRUE(z["zip64end"].toBool());
}

// The date of the backup lands in datos, read back by the program's own reader.
TEST_F(ZipCopia, DateOfTheBackupIsKeptInDatos) {
    ASSERT_TRUE(QDir().mkpath(programa));
    for (const char* f : {"datos.dbf", "datos.fpt"})
        ASSERT_TRUE(QFile::copy(testsupport::shippedProgramFolder() + "/" + f, p(f)));
    // An empty text means the date was written.
    EXPECT_EQ(copias::registrarCopia(programa, QDate(2024, 3, 5)), "");
    dbserver d(p("datos"));
    ASSERT_TRUE(d.isOpen());
    d.goTop();
    EXPECT_EQ(d.get("ULTCOPIA").toDate(), QDate(2024, 3, 5));
}
