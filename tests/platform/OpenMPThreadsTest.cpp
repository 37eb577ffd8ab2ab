#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

// The probe starts as the program does; its line: the limit its OpenMP runtime read, then
// OMP_THREAD_LIMIT and OMP_WAIT_POLICY as a program it starts would inherit them.
QString probe(const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(GS_OPENMP_PROBE), {});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

struct Row {
    const char* rule;
    const char* limit;  // OMP_THREAD_LIMIT set by the user, or null
    const char* policy; // OMP_WAIT_POLICY set by the user, or null
    const char* line;
};

TEST(OneOpenMPThread, TheRuntimeReadsOneThreadAndProgramsStartedLaterGetTheUsersOwn) {
    const Row rows[] = {
        {"unset: one thread, sleeping, and nothing handed on", nullptr, nullptr, "1 - - 1"},
        {"the user's wait policy is kept and handed on", nullptr, "ACTIVE", "1 - ACTIVE 1"},
        {"the user's own limit stands, with no new start", "3", nullptr, "3 3 - 3"},
    };
    for (const Row& row : rows) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("OMP_THREAD_LIMIT"));
        env.remove(QStringLiteral("OMP_WAIT_POLICY"));
        env.remove(QStringLiteral("GLYPHSCOUT_OMP_RESTARTED"));
        if (row.limit)
            env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QString::fromLatin1(row.limit));
        if (row.policy)
            env.insert(QStringLiteral("OMP_WAIT_POLICY"), QString::fromLatin1(row.policy));
        EXPECT_EQ(probe(env), QString::fromLatin1(row.line)) << row.rule;
    }
}

} // namespace
