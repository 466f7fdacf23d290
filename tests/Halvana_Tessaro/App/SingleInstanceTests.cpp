#include "Platform/SingleInstance/SingleInstance.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Platform::SingleInstance;

TEST(SingleInstance, SecondStartHandsItsPathsToTheFirstAndIsToldToExit)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("instance"));
    SingleInstance first(path);
    ASSERT_EQ(first.start({}), SingleInstance::Role::primary);
    QSignalSpy received(&first, &SingleInstance::messagesReceived);

    SingleInstance second(path);
    const QStringList paths{QStringLiteral("/home/u/Timer.halvanaplugin"), QStringLiteral("/tmp/ä b.halvanaplugin")};
    EXPECT_EQ(second.start(paths), SingleInstance::Role::secondary);
    ASSERT_TRUE(received.wait(5000));
    // One start, one list, in order: the caller picks the first package of it.
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).toStringList(), paths);
}

TEST(SingleInstance, LeftoverSocketFileOfACrashedInstanceDoesNotBlockTheStart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("instance"));
    {
        QFile stale(path);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    SingleInstance first(path);
    EXPECT_EQ(first.start({}), SingleInstance::Role::primary);
}

TEST(SingleInstance, NoSafeFolderMeansRunningAlone)
{
    SingleInstance instance(QStringLiteral("/nonexistent-folder/for/sure/instance"));
    EXPECT_EQ(instance.start({}), SingleInstance::Role::failed);
}

TEST(SingleInstance, OversizedInputIsDropped)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("instance"));
    SingleInstance first(path);
    ASSERT_EQ(first.start({}), SingleInstance::Role::primary);
    QSignalSpy received(&first, &SingleInstance::messagesReceived);
    SingleInstance second(path);
    const QString huge(int(SingleInstance::maximumMessageBytes) + 10, QLatin1Char('x'));
    EXPECT_EQ(second.start({huge}), SingleInstance::Role::secondary);
    SingleInstance third(path);
    EXPECT_EQ(third.start({QStringLiteral("/a.halvanaplugin")}), SingleInstance::Role::secondary);
    ASSERT_TRUE(received.wait(5000));
    EXPECT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).toStringList(), QStringList{QStringLiteral("/a.halvanaplugin")});
}

} // namespace
