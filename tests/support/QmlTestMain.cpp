#include "QmlTestSupport.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qgetenv("QT_QUICK_BACKEND").isEmpty())
        qputenv("QT_QUICK_BACKEND", "rhi");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    HalvanaTest::engine();
    return RUN_ALL_TESTS();
}
