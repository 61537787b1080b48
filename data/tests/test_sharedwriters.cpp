// Every writer of the data layer and the table tool, at work in a program folder
// shared by a group (setgid, group-writable, umask 022) where another member puts a
// link, a FIFO or a folder under each name the writer uses, before it starts or
// while it runs. A private file outside the folder keeps its mode, its bytes and its
// name, and the writer either puts its own regular files in place (the group's to
// write) or fails with a reason, in Spanish, that names the file.

#include "conversion.h"
#include "engine/cdx.h"
#include "engine/error.h"
#include "engine/fileio.h"
#include "engine/table.h"
#include "indexbuild.h"
#include "messages.h"
#include "registros.h"
#include "testsupport.h"

#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <set>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace engine;
using testsupport::field;

namespace {

QByteArray enc(const QString& s) { return QFile::encodeName(s); }

struct stat lstatOf(const QString& path) {
    struct stat st {};
    if (::lstat(enc(path).constData(), &st) != 0) st.st_mode = 0;
    return st;
}

struct Umask022 {
    mode_t before = ::umask(022);
    ~Umask022() { ::umask(before); }
};

// A file of another member's, outside the shared folder.
struct Private {
    QTemporaryDir home;
    QString path;
    QByteArray bytes;
    ino_t inode = 0;
    explicit Private(const char* name = "privado", const char* content = "secreto")
        : path(home.filePath(name)), bytes(content) {
        testsupport::writeFile(path, bytes);
        ::chmod(enc(path).constData(), 0600);
        inode = lstatOf(path).st_ino;
    }
    void expectUntouched() const {
        const struct stat st = lstatOf(path);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << path.toStdString();
        EXPECT_EQ(st.st_ino, inode) << "renamed or replaced";
        EXPECT_EQ(QString::number(st.st_mode & 07777, 8), QStringLiteral("600"));
        EXPECT_EQ(testsupport::readFile(path), bytes);
    }
};

// The program folder, shared by a group.
struct GroupFolder {
    QTemporaryDir base;
    QString path = base.filePath("programa");
    GroupFolder() {
        ::mkdir(enc(path).constData(), 0775);
        ::chmod(enc(path).constData(), 02775);
    }
    QString operator()(const QString& name) const { return QDir(path).filePath(name); }
};

enum class Planted { Link, Fifo, Folder };
const Planted kPlanted[] = {Planted::Link, Planted::Fifo, Planted::Folder};
const char* nameOf(Planted p) { return p == Planted::Link ? "link" : p == Planted::Fifo ? "FIFO" : "folder"; }

bool plant(Planted p, const QString& at, const Private& victim) {
    const QByteArray a = enc(at);
    switch (p) {
        case Planted::Link: return ::symlink(enc(victim.path).constData(), a.constData()) == 0;
        case Planted::Fifo: return ::mkfifo(a.constData(), 0666) == 0;
        case Planted::Folder: return ::mkdir(a.constData(), 0777) == 0;
    }
    return false;
}

// Does `name` fall under one of `patterns` (a name, or a beginning followed by '*')?
bool matches(const QStringList& patterns, const QString& name) {
    for (const QString& p : patterns)
        if (p.endsWith('*') ? name.startsWith(p.chopped(1)) : name == p) return true;
    return false;
}

// Another member at work while a writer runs, told by inotify of every name made in
// the folder: a regular file appearing under one of `patterns` is moved aside and
// `what` put in its place; a name of `keep` left free gets `what` again. It acts a
// bounded number of times.
class Member {
public:
    static constexpr int kMaxActs = 300;

    Member(const QString& folder, const QStringList& patterns, Planted what, const Private& victim,
           const QStringList& keep = {})
        : folder_(folder), patterns_(patterns), keep_(keep), what_(what), victim_(victim) {
        inotify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        EXPECT_GE(inotify_, 0);
        EXPECT_GE(::inotify_add_watch(inotify_, enc(folder).constData(),
                                      IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM),
                  0);
        EXPECT_EQ(::pipe2(stop_, O_CLOEXEC), 0);
        thread_ = std::thread([this] { run(); });
    }
    ~Member() {
        stop();
        ::close(inotify_);
        ::close(stop_[0]);
        ::close(stop_[1]);
    }
    void stop() {
        if (!thread_.joinable()) return;
        (void)!::write(stop_[1], "x", 1);
        thread_.join();
    }
    int acts() const { return acts_; }
    // Whether it moved away what lay under `name` (a writer's file it took).
    bool tookFrom(const QString& name) const { return taken_.contains(name); }

private:
    void act(const QString& name) {
        const QString at = QDir(folder_).filePath(name);
        const struct stat st = lstatOf(at);
        if ((S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) && !planted_.count(st.st_ino)) {
            const QString aside = at + QStringLiteral(".movido%1").arg(acts_);
            if (::rename(enc(at).constData(), enc(aside).constData()) != 0) return;
            taken_ << name;
        } else if (st.st_mode != 0 || !keep_.contains(name)) {
            return;
        }
        plant(what_, at, victim_);
        planted_.insert(lstatOf(at).st_ino);
        ++acts_;
    }
    void run() {
        for (const QString& name : keep_) act(name);
        alignas(struct inotify_event) char buf[8192];
        while (acts_ < kMaxActs) {
            pollfd fds[2] = {{inotify_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents) return;
            const ssize_t n = ::read(inotify_, buf, sizeof buf);
            for (ssize_t i = 0; i < n && acts_ < kMaxActs;) {
                const auto* e = reinterpret_cast<const struct inotify_event*>(buf + i);
                i += ssize_t(sizeof(struct inotify_event) + e->len);
                if (e->len == 0) continue;
                const QString name = QFile::decodeName(e->name);
                if (matches(patterns_, name)) act(name);
            }
        }
    }

    QString folder_;
    QStringList patterns_, keep_;
    Planted what_;
    const Private& victim_;
    int inotify_ = -1;
    int stop_[2] = {-1, -1};
    std::atomic<int> acts_{0};
    QStringList taken_;
    std::set<ino_t> planted_;
    std::thread thread_;
};

// What a writer did: done, or the reason the user is told.
struct Outcome {
    bool done = false;
    QString told;
};

// The engine's notices (a record refused and set aside, told in Spanish), for the
// outcome of the writer that met them.
QStringList& notices() {
    static QStringList n;
    return n;
}

Outcome fromError(const std::function<void()>& op) {
    try {
        op();
        return {true, {}};
    } catch (const AppError& e) {
        // What the error box shows of it.
        return {false, e.description + QStringLiteral(": ") + e.fileName};
    }
}

// usuario's key fields and a memo: the conversion builds usuario's tags on them.
const FieldList& conMemo() {
    static const FieldList f{field("ID", 'N', 8), field("CODIGO", 'C', 6), field("NOMBRE", 'C', 20),
                             field("CUIT", 'C', 13), field("NOTA", 'M')};
    return f;
}

void makeTable(const QString& path, const FieldList& fields, int rows) {
    Table::create(path, fields);
    Table t;
    ASSERT_TRUE(t.open(path, OpenMode::Exclusive));
    for (int i = 1; i <= rows; ++i) {
        ASSERT_TRUE(t.append());
        t.setValue("ID", i);
        if (t.fieldPos("NOMBRE")) t.setValue("NOMBRE", QStringLiteral("Nombre %1").arg(i));
    }
}

// One writer: the names it uses in the folder (fixed ones, planted before it starts;
// patterns for the temporaries it makes), the files it leaves in place when done,
// what must be there before it runs, and the run.
struct Writer {
    const char* what;
    QStringList fixed;
    QStringList temporaries;
    QStringList results;  // a name ending in '/' is a folder
    std::function<void(const GroupFolder&)> prepare;
    std::function<Outcome(const GroupFolder&)> run;
};

QVector<Writer> writers() {
    QVector<Writer> w;
    w.push_back({"Table::create", {"t.dbf", "t.fpt"}, {}, {"t.dbf", "t.fpt"}, [](const GroupFolder&) {},
                 [](const GroupFolder& g) { return fromError([&] { Table::create(g("t.dbf"), conMemo()); }); }});
    w.push_back({"Table::create over an old table",
                 {"t.dbf", "t.fpt"},
                 {".t.dbf.*", ".t.fpt.*"},
                 {"t.dbf", "t.fpt"},
                 [](const GroupFolder& g) { makeTable(g("t.dbf"), conMemo(), 2); },
                 [](const GroupFolder& g) { return fromError([&] { Table::create(g("t.dbf"), conMemo(), true); }); }});
    w.push_back({"numerova-db create", {"t.dbf", "t.fpt"}, {}, {"t.dbf", "t.fpt"}, [](const GroupFolder&) {},
                 [](const GroupFolder& g) {
                     const auto r = testsupport::run(testsupport::binaryDir() + "/tools/numerova-db",
                                                     {"create", g("t.dbf"), "ID:N:6", "NOTA:M"});
                     return Outcome{r.exitCode == 0, QString::fromLocal8Bit(r.err)};
                 }});
    w.push_back({"createTags, a new index file",
                 {"t.cdx.new", "t.cdx"},
                 {},
                 {"t.cdx"},
                 [](const GroupFolder& g) { makeTable(g("t.dbf"), conMemo(), 3); },
                 [](const GroupFolder& g) {
                     return fromError([&] {
                         Table t;
                         t.open(g("t.dbf"), OpenMode::Exclusive);
                         t.createTags(QVector<TagDefinition>{{"nombre", "NOMBRE"}});
                     });
                 }});
    w.push_back({"indexbuild, an index file rebuilt",
                 {"t.cdx.new", "t.cdx"},
                 {},
                 {"t.cdx"},
                 [](const GroupFolder& g) {
                     makeTable(g("t.dbf"), conMemo(), 3);
                     Table t;
                     t.open(g("t.dbf"), OpenMode::Exclusive);
                     t.createTags(QVector<TagDefinition>{{"id", "Str(ID,6)"}});
                 },
                 [](const GroupFolder& g) {
                     return fromError([&] {
                         indexbuild::buildIndex(g("t.dbf"), catalog::TagList{{"nombre", "NOMBRE"}}, indexbuild::WhenPresent::Replace);
                     });
                 }});
    w.push_back({"redo file of a shared write",
                 {"t.rdo"},
                 {},
                 {"t.rdo", "t.dbf"},
                 [](const GroupFolder& g) {
                     makeTable(g("t.dbf"), conMemo(), 3);
                     Table t;
                     t.open(g("t.dbf"), OpenMode::Exclusive);
                     t.createTags(QVector<TagDefinition>{{"nombre", "NOMBRE"}});
                 },
                 [](const GroupFolder& g) {
                     return fromError([&] {
                         Table t;
                         t.open(g("t.dbf"), OpenMode::Shared);
                         if (!t.append()) throw AppError(KindWrite, "TEST", 1, "append refused", g("t.dbf"), "append");
                         t.setValue("NOMBRE", QStringLiteral("otro"));
                         t.close();
                     });
                 }});
    w.push_back({"registros::escribir",
                 {"x.pendiente.tmp", "x.pendiente"},
                 {".x.pendiente.*"},
                 {"x.pendiente"},
                 [](const GroupFolder&) {},
                 [](const GroupFolder& g) {
                     const registros::Fallo f = registros::escribir(g("x.pendiente"), "{\"a\":1}", true);
                     // What cambios and the journal tell of it.
                     return Outcome{!f, f ? QStringLiteral("No se pudo escribir el registro del cambio en curso: %1")
                                                .arg(f.archivo)
                                          : QString()};
                 }});
    w.push_back({"conversion of usuario",
                 {"usuario_conv.dbf", "usuario_conv.fpt", "usuario_conv.cdx", "usuario_conv.listo", "usuario.fpt",
                  "usuario.cdx"},
                 {},
                 {"usuario.dbf", "usuario.fpt", "usuario.cdx"},
                 [](const GroupFolder& g) {
                     makeTable(g("usuario.dbf"), conMemo(), 3);
                     Table::create(g("_suario.dbf"), conMemo());
                 },
                 [](const GroupFolder& g) {
                     const conversion::Result r = conversion::ACTUBASE("usuario", 2, QString(), g.path);
                     return Outcome{r.completed, r.error};
                 }});
    w.push_back({"copyNew", {"copia.dbf"}, {}, {"copia.dbf"},
                 [](const GroupFolder& g) { makeTable(g("origen.dbf"), {field("ID", 'N', 6)}, 1); },
                 [](const GroupFolder& g) {
                     const bool ok = io::copyNew(g("origen.dbf"), g("copia.dbf"));
                     // What the callers tell of it.
                     return Outcome{ok, ok ? QString() : QStringLiteral("No se pudo copiar %1").arg(g("copia.dbf"))};
                 }});
    w.push_back({"makePath", {"sub"}, {}, {"sub/"}, [](const GroupFolder&) {},
                 [](const GroupFolder& g) {
                     const bool ok = io::makePath(g("sub/2024"));
                     return Outcome{ok, ok ? QString() : QStringLiteral("No se pudo crear la carpeta %1").arg(g("sub/2024"))};
                 }});
    return w;
}

// A writer's outcome, as the rule of the shared folder asks it.
// `planted`: the name a member put something under before the writer started.
void expectOwnFilesOrTold(const Writer& w, const GroupFolder& g, const Outcome& o, const Member* member,
                          const QString& planted = {}) {
    if (o.done) {
        for (const QString& r : w.results) {
            const bool folder = r.endsWith('/');
            const QString name = folder ? r.chopped(1) : r;
            if (member && member->tookFrom(name)) continue;  // taken after it was in place
            const struct stat st = lstatOf(g(name));
            EXPECT_TRUE(folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)) << name.toStdString();
            // What it made (a folder the member made serves as it is).
            if (!member && name != planted) {
                EXPECT_EQ(st.st_mode & 060, mode_t(060)) << name.toStdString() << " is not the group's";
            }
        }
        return;
    }
    // Told by the failure itself or by the notice of what was set aside.
    const QString told = (QStringList{o.told} + notices()).join('\n');
    EXPECT_TRUE(told.contains(QStringLiteral("No se pud")) || told.contains(QStringLiteral("no se aplicó")))
        << told.toStdString();
    EXPECT_TRUE(told.contains(g.path)) << told.toStdString();
    bool named = false;
    for (const QString& n : w.fixed + w.temporaries + w.results)
        named = named || told.contains(n.chopped(n.endsWith('*') || n.endsWith('/') ? 1 : 0));
    EXPECT_TRUE(named) << "names none of its files: " << told.toStdString();
}

class SharedWriters : public ::testing::Test {
protected:
    void SetUp() override { notices().clear(); }
    void TearDown() override { engine::setNoticeHandler(previous); }
    engine::NoticeHandler previous = engine::setNoticeHandler([](const QString& t) { notices() << t; });
    Umask022 mask;
    QStringList told;
    messages::ScopedHook hook{messages::MessageHook{[this](const QString& t, const QString&) { told << t; }, {}, {}}};
};

}  // namespace

TEST_F(SharedWriters, ANamePlantedBeforeTheWriterStartsReachesNothingOutsideTheFolder) {
    for (const Writer& w : writers()) {
        for (Planted p : kPlanted) {
            for (const QString& name : w.fixed) {
                SCOPED_TRACE(QStringLiteral("%1, %2 at %3").arg(w.what, nameOf(p), name).toStdString());
                GroupFolder g;
                Private victim;
                w.prepare(g);
                notices().clear();
                ::unlink(enc(g(name)).constData());  // a file the preparation made goes first
                ASSERT_TRUE(plant(p, g(name), victim));
                const Outcome o = w.run(g);
                expectOwnFilesOrTold(w, g, o, nullptr, name);
                victim.expectUntouched();
            }
        }
    }
}

TEST_F(SharedWriters, NamesSwappedWhileTheWriterRunsReachNothingOutsideTheFolder) {
    for (const Writer& w : writers()) {
        for (Planted p : kPlanted) {
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(w.what, nameOf(p)).toStdString());
            int acts = 0;
            for (int run = 0; run < 4 && acts < Member::kMaxActs; ++run) {
                GroupFolder g;
                Private victim;
                w.prepare(g);
                notices().clear();
                Outcome o;
                {
                    Member member(g.path, w.fixed + w.temporaries, p, victim);
                    o = w.run(g);
                    member.stop();
                    acts += member.acts();
                    expectOwnFilesOrTold(w, g, o, &member);
                }
                victim.expectUntouched();
            }
        }
    }
}

// A member drops an upgrade template of usuario in the program folder and keeps
// links under the conversion's scratch names to two files of another member's; that
// member starts the program there. Neither file changes, and usuario's memo file is
// never a link.
TEST_F(SharedWriters, TheStartUpConversionNeverWritesThroughTheScratchNames) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        SCOPED_TRACE(attempt);
        GroupFolder g;
        Private memo("memo", "privado uno"), marker("marca", "privado dos");
        makeTable(g("usuario.dbf"), conMemo(), 3);
        ASSERT_TRUE(QFile::copy(g("usuario.dbf"), g("_suario.dbf")));
        ASSERT_TRUE(QFile::copy(g("usuario.fpt"), g("_suario.fpt")));
        ASSERT_EQ(::symlink(enc(memo.path).constData(), enc(g("usuario_conv.fpt")).constData()), 0);
        ASSERT_EQ(::symlink(enc(marker.path).constData(), enc(g("usuario_conv.listo")).constData()), 0);
        {
            // Whatever the conversion makes under either name is moved aside and the
            // link put back; the marker's link is put back whenever it goes.
            Member keepsMemo(g.path, {"usuario_conv.fpt"}, Planted::Link, memo);
            Member keepsMarker(g.path, {"usuario_conv.listo"}, Planted::Link, marker, {"usuario_conv.listo"});
            conversion::runStartupConversions(g.path);
        }
        memo.expectUntouched();
        marker.expectUntouched();
        EXPECT_TRUE(S_ISREG(lstatOf(g("usuario.fpt")).st_mode)) << "usuario.fpt is not a regular file";
        EXPECT_TRUE(S_ISREG(lstatOf(g("usuario.dbf")).st_mode));
        Table t;
        ASSERT_TRUE(t.open(g("usuario.dbf"), OpenMode::ReadOnly));
        EXPECT_EQ(t.recCount(), 3u);
        // Converted, or stopped telling which name is in the way.
        if (told.isEmpty()) {
            EXPECT_FALSE(QFile::exists(g("_suario.dbf")));
        } else {
            EXPECT_TRUE(told.last().contains(g("usuario_conv."))) << told.last().toStdString();
        }
        told.clear();
    }
}
