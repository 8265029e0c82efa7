#include "services/parent_watch.hpp"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>


namespace tivra {
namespace {

TEST(ParentPidArgument, ReadsOnlyAPositiveNumber) {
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

// The real client, started as the service starts it, with a stand-in parent that is then killed.
TEST(ParentWatch, TheClientEndsItselfWithinTwoSecondsOfItsParentsDeath) {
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
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"})
        env.insert(QString::fromLatin1(name), home.path());
    env.remove(QStringLiteral("ORVANE_SETTINGS"));
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::SeparateChannels);
    const QString program = QStringLiteral(TIVRA_PROGRAM);
    client.start(program, {QStringLiteral("--port=8081"), QStringLiteral("--parent-pid=%1").arg(parentPid)});
    ASSERT_TRUE(client.waitForStarted());
    // Running on while its parent runs.
    EXPECT_FALSE(client.waitForFinished(2500));

    parent.kill();
    ASSERT_TRUE(parent.waitForFinished());
    EXPECT_FALSE(processRunning(parentPid));
    ASSERT_TRUE(client.waitForFinished(2000)) << "the client outlived its parent by two seconds";
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 0);
    const QString out = QString::fromUtf8(client.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("Parent process %1 is gone; tivra ends.\n").arg(parentPid)))
        << out.toStdString();
}

} // namespace
} // namespace tivra
