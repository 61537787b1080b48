// A file made in a folder that others write reaches nothing outside that folder,
// whatever is put under its names before or while it is written.

#include "engine/newfile.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

using namespace engine::io;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

QByteArray enc(const QString& s) { return QFile::encodeName(s); }

mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(enc(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// Another member's private file, which nothing of ours may open, change or rename.
struct Victim {
    QTemporaryDir home;
    QString path = home.filePath("privado");
    Victim() {
        writeFile(path, "secreto");
        ::chmod(enc(path).constData(), 0600);
    }
    void expectUntouched() const {
        EXPECT_EQ(readFile(path), QByteArray("secreto"));
        EXPECT_EQ(modeOf(path) & 07777, mode_t(0600));
    }
};

// What a member may put under a name.
enum class Planted { Link, Fifo, Folder };
const Planted kPlanted[] = {Planted::Link, Planted::Fifo, Planted::Folder};
const char* nameOf(Planted p) { return p == Planted::Link ? "link" : p == Planted::Fifo ? "FIFO" : "folder"; }

void plant(Planted p, const QString& at, const Victim& v) {
    const QByteArray a = enc(at);
    switch (p) {
        case Planted::Link: ASSERT_EQ(::symlink(enc(v.path).constData(), a.constData()), 0); break;
        case Planted::Fifo: ASSERT_EQ(::mkfifo(a.constData(), 0666), 0); break;
        case Planted::Folder: ASSERT_EQ(::mkdir(a.constData(), 0777), 0); break;
    }
}

}  // namespace

TEST(NewFile, IsMadeOnlyUnderAFreeNameAndReplacesOnlyARegularFile) {
    for (Planted p : kPlanted) {
        SCOPED_TRACE(nameOf(p));
        QTemporaryDir dir;
        Victim v;
        Folder folder(dir.path());
        ASSERT_TRUE(folder.isOpen());

        plant(p, dir.filePath("ocupado"), v);
        NewFile f = NewFile::create(folder, "ocupado");
        EXPECT_FALSE(f.isOpen());
        EXPECT_EQ(f.error(), EEXIST);

        // The final name a writer expects to replace holds something else.
        plant(p, dir.filePath("destino.pdf"), v);
        NewFile t = NewFile::temporary(folder, ".numerova-", ".pdf");
        ASSERT_TRUE(t.isOpen());
        // The name the leftovers' cleaning of an export looks for.
        EXPECT_TRUE(QRegularExpression("^\\.numerova-[0-9a-f]{16}\\.pdf$").match(t.name()).hasMatch())
            << t.name().toStdString();
        ASSERT_TRUE(t.write("nuevo"));
        QString why;
        EXPECT_FALSE(t.replace("destino.pdf", &why));
        EXPECT_TRUE(why.contains(dir.filePath("destino.pdf"))) << why.toStdString();
        EXPECT_EQ(modeOf(dir.filePath("destino.pdf")) & S_IFMT,
                  p == Planted::Link ? S_IFLNK : p == Planted::Fifo ? S_IFIFO : S_IFDIR);
        v.expectUntouched();
        // The refused temporary does not stay behind.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Hidden | QDir::System | QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);
    }
}

TEST(NewFile, ATemporarySwappedBeforeItsRenameNeverBecomesTheFinalName) {
    for (Planted p : kPlanted) {
        SCOPED_TRACE(nameOf(p));
        QTemporaryDir dir;
        Victim v;
        writeFile(dir.filePath("libro.xlsx"), "anterior");
        Folder folder(dir.path());
        NewFile t = NewFile::temporary(folder, ".numerova-", ".xlsx");
        ASSERT_TRUE(t.isOpen());
        // A library that opens by name is given the file itself: the swap below
        // does not redirect what it writes.
        const QString porProc = t.procPath();
        ASSERT_EQ(::rename(enc(t.path()).constData(), enc(dir.filePath("movido")).constData()), 0);
        plant(p, t.path(), v);
        FILE* out = std::fopen(enc(porProc).constData(), "wb");
        ASSERT_NE(out, nullptr);
        std::fputs("contenido", out);
        std::fclose(out);

        QString why;
        EXPECT_FALSE(t.replace("libro.xlsx", &why));
        EXPECT_TRUE(why.contains("libro.xlsx")) << why.toStdString();
        v.expectUntouched();
        EXPECT_EQ(readFile(dir.filePath("movido")), QByteArray("contenido"));
        // The final name holds no link and never the victim.
        EXPECT_NE(modeOf(dir.filePath("libro.xlsx")) & S_IFMT, mode_t(S_IFLNK));
    }
}

TEST(NewFile, TakesTheReplacedFilesModeAndTheGroupsShare) {
    struct Mascara {
        mode_t antes = ::umask(022);
        ~Mascara() { ::umask(antes); }
    } mascara;
    const struct {
        const char* what;
        mode_t folder;
        int before;  // mode of the file replaced, -1 for none
        mode_t after;
    } casos[] = {
        {"new, plain folder", 0755, -1, 0644},
        {"new, group folder", 02775, -1, 0664},
        {"over 0640, plain folder", 0755, 0640, 0640},
        {"over 0640, group folder", 02775, 0640, 0660},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_EQ(::chmod(enc(dir.path()).constData(), c.folder), 0);
        if (c.before >= 0) {
            writeFile(dir.filePath("t.dbf"), "viejo");
            ASSERT_EQ(::chmod(enc(dir.filePath("t.dbf")).constData(), mode_t(c.before)), 0);
        }
        Folder folder(dir.path());
        NewFile t = NewFile::temporary(folder, ".t.dbf.", ".tmp");
        ASSERT_TRUE(t.write("nuevo"));
        QString why;
        ASSERT_TRUE(t.replace("t.dbf", &why)) << why.toStdString();
        EXPECT_EQ(readFile(dir.filePath("t.dbf")), QByteArray("nuevo"));
        EXPECT_EQ(QString::number(modeOf(dir.filePath("t.dbf")) & 07777, 8), QString::number(c.after, 8));
    }
}

TEST(NewFile, PublishLeavesWhatIsThereAndAFolderIsNeverEnteredThroughALink) {
    QTemporaryDir dir;
    Victim v;
    Folder folder(dir.path());
    writeFile(dir.filePath("copia.zip"), "otra");
    NewFile t = NewFile::temporary(folder, ".copia.zip.", ".tmp");
    ASSERT_TRUE(t.write("zip"));
    QString why;
    EXPECT_FALSE(t.publish("copia.zip", &why));
    EXPECT_EQ(readFile(dir.filePath("copia.zip")), QByteArray("otra"));

    ASSERT_EQ(::symlink(enc(v.home.path()).constData(), enc(dir.filePath("enlace")).constData()), 0);
    Folder through(dir.filePath("enlace"));
    EXPECT_FALSE(through.isOpen());
    NewFile none = NewFile::create(through, "x");
    EXPECT_FALSE(none.isOpen());
    EXPECT_FALSE(QFile::exists(v.home.filePath("x")));
}

// A folder of the program's own removed on the way out of a failure, or as an
// import's leftover: a link anywhere in it, or in its place, goes as a link and
// what it points at stays whole.
TEST(NewFile, ATreeIsRemovedWithoutEnteringALink) {
    const struct {
        const char* what;
        bool topIsLink;
    } casos[] = {{"a folder holding links, a FIFO and a folder", false}, {"a link in the folder's place", true}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        Victim v;
        const QString tree = dir.filePath(".migrando-2024");
        if (c.topIsLink) {
            ASSERT_EQ(::symlink(enc(v.home.path()).constData(), enc(tree).constData()), 0);
        } else {
            ASSERT_TRUE(QDir().mkpath(tree + "/sub"));
            writeFile(tree + "/t.dbf", "tabla");
            writeFile(tree + "/sub/t.cdx", "indice");
            ASSERT_EQ(::symlink(enc(v.home.path()).constData(), enc(tree + "/sub/casa").constData()), 0);
            ASSERT_EQ(::symlink(enc(v.path).constData(), enc(tree + "/privado").constData()), 0);
            ASSERT_EQ(::mkfifo(enc(tree + "/fifo").constData(), 0666), 0);
        }
        EXPECT_TRUE(removeTree(tree));
        EXPECT_EQ(modeOf(tree), mode_t(0));
        v.expectUntouched();
        EXPECT_TRUE(QFileInfo::exists(v.path));
    }
    QTemporaryDir dir;
    EXPECT_TRUE(removeTree(dir.filePath("nada")));
}
