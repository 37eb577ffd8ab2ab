#include "formats/PictureIO.h"
#include "ocr/OcrEngine.h"
#include "tests/support/Patience.h"
#include "tests/support/RenderedWords.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <functional>
#include <gtest/gtest.h>
#include <omp.h>

namespace {

QByteArray procFile(qint64 pid, const char* name) {
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The program started through a link of another name, as a user's launcher or shell alias
// would: once its platform plugin is loaded it is past any new start it could make.
struct Started {
    QByteArray name;
    QList<QByteArray> environment;
};

Started startThroughLink(const QProcessEnvironment& env, const QString& folder) {
    const QString link = QDir(folder).filePath(QStringLiteral("gs"));
    EXPECT_TRUE(QFile::link(QStringLiteral(GS_EXECUTABLE), link));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(link, {});
    EXPECT_TRUE(program.waitForStarted(testsupport::kEventBoundMs));
    Started seen;
    for (const QDeadlineTimer deadline(testsupport::kEventBoundMs);
         !deadline.hasExpired() && program.state() == QProcess::Running;) {
        if (procFile(program.processId(), "maps").contains("libqoffscreen")) {
            seen.name = procFile(program.processId(), "comm").trimmed();
            seen.environment = procFile(program.processId(), "environ").split('\0');
            break;
        }
        program.waitForFinished(100);
    }
    program.kill();
    program.waitForFinished();
    return seen;
}

TEST(OneStart, TheProgramKeepsTheNameItWasStartedByAndTheEnvironmentItWasGiven) {
    for (const char* limit : {"", "64"}) {
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("OMP_THREAD_LIMIT"));
        env.remove(QStringLiteral("OMP_WAIT_POLICY"));
        if (*limit)
            env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QString::fromLatin1(limit));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("GLYPHSCOUT_WEB_HOST"), QStringLiteral("http://127.0.0.1:9"));

        const Started seen = startThroughLink(env, home.path());
        EXPECT_EQ(seen.name, "gs") << "OMP_THREAD_LIMIT=" << limit;
        // What programs started from it inherit: the user's own variables, none added or taken.
        QStringList given = env.toStringList(), has;
        for (const QByteArray& entry : seen.environment)
            if (!entry.isEmpty())
                has << QString::fromLocal8Bit(entry);
        given.sort();
        has.sort();
        EXPECT_EQ(has, given) << "OMP_THREAD_LIMIT=" << limit;
    }
}

// Threads of this process, the OpenMP runtime's among them.
int threadCount() {
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Runs `job` on a worker that already exists, and says how many threads the process gained.
// One worker for every job: a pool's thread that has been waited for can still be leaving the
// process a moment later, and would count as a thread lost by the next job.
int threadsGainedBy(const std::function<void()>& job) {
    static QThreadPool* const worker = [] {
        auto* pool = new QThreadPool;
        pool->setMaxThreadCount(1);
        pool->setExpiryTimeout(-1);
        QtConcurrent::run(pool, [] {}).waitForFinished();
        return pool;
    }();
    const int before = threadCount();
    QtConcurrent::run(worker, job).waitForFinished();
    return threadCount() - before;
}

// CTest sets OMP_THREAD_LIMIT=64 for this suite, as a user may have it for other programs.
TEST(OneTeam, LibraryWorkOnAWorkerRunsAloneWhateverTheUsersLimit) {
    ASSERT_EQ(qgetenv("OMP_THREAD_LIMIT"), "64");
    ASSERT_EQ(omp_get_thread_limit(), 64);

    const auto engine =
        platform::OcrEngine::create(QStringLiteral(GS_BUNDLE_DIR "/tessdata"), QStringLiteral("eng"));
    ASSERT_TRUE(engine);
    const auto word = testsupport::renderWord(QStringLiteral("Quartz"), QStringLiteral("DejaVu Serif"), 48,
                                              QSize(360, 120), QPoint(20, 80));
    const struct {
        const char* work;
        std::function<void()> job;
    } rows[] = {
        {"OCR of a word", [&] { EXPECT_FALSE(engine->recognize(word.image).empty()); }},
        {"a Photoshop document through ImageMagick",
         [] { EXPECT_TRUE(platform::openPicture(QStringLiteral(GS_FIXTURES_DIR "/pictures/cmyk.psd"))); }},
        {"a PICT through ImageMagick",
         [] {
             EXPECT_TRUE(platform::openPicture(QStringLiteral(GS_FIXTURES_DIR "/pictures/picture.pict")));
         }},
    };
    for (const auto& row : rows)
        EXPECT_EQ(threadsGainedBy(row.job), 0) << row.work;
}

} // namespace
