#include "services/parent_watch.hpp"
#include "services/service_restart.hpp"

#include <QDir>
#include <QFile>
#include <QThread>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>


namespace tivra {
namespace {

TEST(ParentPidArgument, ReadsOnlyAPositiveNumber) {
    // The argument may stand anywhere in the list. An absent one and an unusable value (empty, 0,
    // negative, or digits with a letter after them) both give nullopt, so a caller cannot tell
    // them apart.
    const std::pair<QStringList, std::optional<qint64>> cases[] = {
        {{"tivra", "--port=8081", "--parent-pid=4242"}, 4242},
        {{"tivra", "--parent-pid=4242", "--port=8081"}, 4242},
        {{"tivra"}, std::nullopt},
        {{"tivra", "--parent-pid="}, std::nullopt},
        {{"tivra", "--parent-pid=0"}, std::nullopt},
        {{"tivra", "--parent-pid=-5"}, std::nullopt},
        {{"tivra", "--parent-pid=12x"}, std::nullopt},
    };
    for (const auto& [arguments, want] : cases) EXPECT_EQ(parentPidArgument(arguments), want) << arguments.join(' ').toStdString();
}

// The real client, started as the service starts it, with a stand-in parent that is then killed: it
// stays, says the service stopped, and closes by itself once its (here shortened) wait is over.
TEST(ParentWatch, TheClientOutlivesItsParentForAWhileAndThenEndsItself) {
    QProcess parent;
    parent.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(parent.waitForStarted());
    const qint64 parentPid = parent.processId(); // answered as 0 once the process has finished
    EXPECT_TRUE(processRunning(parentPid));

    // The client's preference store and settings go to a folder of the test's own.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess client;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TIVRA_STOPPED_LINGER_SECONDS"), QStringLiteral("4"));
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"})
        env.insert(QString::fromLatin1(name), home.path());
    // The environment began as a copy of this process's own, so an inherited value would reach the
    // client.
    env.remove(QStringLiteral("ORVANE_SETTINGS"));
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::SeparateChannels);
    const QString program = QStringLiteral(TIVRA_PROGRAM);
    client.start(program, {QStringLiteral("--port=8081"), QStringLiteral("--parent-pid=%1").arg(parentPid)});
    ASSERT_TRUE(client.waitForStarted());
    // Running on while its parent runs.
    EXPECT_FALSE(client.waitForFinished(2500));

    parent.kill();
    // Besides waiting, this reaps the child. A killed process that nobody has reaped keeps its
    // pid, and the check below could still take it for running.
    ASSERT_TRUE(parent.waitForFinished());
    EXPECT_FALSE(processRunning(parentPid));
    // Each read empties the process's buffer, so the text is gathered here and the later checks
    // search all of it.
    QString out;
    auto saidSo = [&] {
        // At most 100 rounds of up to 100 ms, about 10 s; the loop ends as soon as the line has
        // come.
        for (int i = 0; i < 100 && !out.contains(QStringLiteral("[TAVEN] 서비스가 멈췄습니다\n")); ++i) {
            client.waitForReadyRead(100);
            out += QString::fromUtf8(client.readAllStandardOutput());
        }
        return out.contains(QStringLiteral("[TAVEN] 서비스가 멈췄습니다\n"));
    };
    ASSERT_TRUE(saidSo()) << out.toStdString();
    EXPECT_TRUE(out.contains(
        QStringLiteral("Parent process %1 is gone; tivra closes in 4 s unless the service is started again.\n").arg(parentPid)))
        << out.toStdString();
    EXPECT_EQ(client.state(), QProcess::Running) << "the client closed at once, with no word why";

    // Left alone, it ends and leaves nothing running.
    ASSERT_TRUE(client.waitForFinished(30000)) << "the client never ended";
    // The client must leave by itself with code 0; a crash or a signal would give another exit
    // status.
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 0);
    out += QString::fromUtf8(client.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("Parent process %1 is gone; tivra ends.\n").arg(parentPid))) << out.toStdString();
}

TEST(ServiceRestart, StartsTheProgramDetachedInThisWorkingFolderOrSaysWhyNot) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("orvane"));
    {
        // The inner scope closes the file before it is run: that flushes the script to disk, and
        // Linux refuses to execute a file still open for writing.
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script writes its working folder into `started` beside itself. `pwd -P` resolves
        // links, to compare with QDir::currentPath().
        script.write("#!/bin/sh\npwd -P > \"$(dirname \"$0\")/started\"\n");
    }
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(restartService(program).has_value());
    const QString marker = dir.filePath(QStringLiteral("started"));
    // A detached process leaves no QProcess to wait on, so the marker is polled for, up to 100
    // times 50 ms, or 5 s.
    for (int i = 0; i < 100 && !QFile::exists(marker); ++i) QThread::msleep(50);
    QFile started(marker);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly)) << "the service was not started";
    EXPECT_EQ(QString::fromUtf8(started.readAll()).trimmed(), QDir::currentPath());

    struct Case {
        const char* name;
        QString program;
    };
    const QString notExecutable = dir.filePath(QStringLiteral("plain"));
    // Opening for writing creates an empty file without the execute permission; the temporary
    // QFile closes it at the end of the statement.
    QFile(notExecutable).open(QIODevice::WriteOnly);
    for (const Case& c : {Case{"missing", dir.filePath(QStringLiteral("missing"))}, Case{"not executable", notExecutable},
                          Case{"a folder", dir.path()}}) {
        SCOPED_TRACE(c.name);
        auto refused = restartService(c.program);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), QStringLiteral("no service program at ") + c.program);
    }
}

} // namespace
} // namespace tivra
