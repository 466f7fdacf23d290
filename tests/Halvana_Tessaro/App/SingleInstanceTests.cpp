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
    QSignalSpy received(&first, &SingleInstance::messageReceived);

    SingleInstance second(path);
    EXPECT_EQ(second.start({QStringLiteral("/home/u/Timer.halvanaplugin"), QStringLiteral("/tmp/ä b.halvanaplugin")}),
              SingleInstance::Role::secondary);
    while (received.count() < 2)
        ASSERT_TRUE(received.wait(5000));
    EXPECT_EQ(received.at(0).at(0).toString(), QStringLiteral("/home/u/Timer.halvanaplugin"));
    EXPECT_EQ(received.at(1).at(0).toString(), QStringLiteral("/tmp/ä b.halvanaplugin"));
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
    QSignalSpy received(&first, &SingleInstance::messageReceived);
    SingleInstance second(path);
    const QString huge(int(SingleInstance::maximumMessageBytes) + 10, QLatin1Char('x'));
    EXPECT_EQ(second.start({huge}), SingleInstance::Role::secondary);
    SingleInstance third(path);
    EXPECT_EQ(third.start({QStringLiteral("/a.halvanaplugin")}), SingleInstance::Role::secondary);
    ASSERT_TRUE(received.wait(5000));
    EXPECT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).toString(), QStringLiteral("/a.halvanaplugin"));
}

} // namespace
