#pragma once

// What the extension desktop tests share: the program under a private home on
// a white desktop, with the sample extension in a developer folder there
// (approved on first sight), and what the program printed, which must hold
// no warning of the program's own QML.

#include "tests/support/DesktopTestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

#include <filesystem>

class SampleExtensionDesktop : public ::testing::Test {
protected:
    QTemporaryDir home;
    QProcess app;
    QString output;

    void SetUp() override
    {
        if (const auto why = DesktopTest::unavailable(true))
            GTEST_SKIP() << why->toStdString();
        DesktopTest::movePointerAway();
        // A white desktop, so the notch's dark run can be measured.
        DesktopTest::run(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QStringLiteral("white")});
        std::filesystem::create_directories(developerFolder());
        std::filesystem::copy(std::filesystem::path(HALVANA_SAMPLE_EXTENSION_BUNDLE), developerFolder() / "HalvanaClock.appex",
                              std::filesystem::copy_options::recursive);
    }
    void TearDown() override
    {
        DesktopTest::stop(app);
        // All the program wrote up to its quit: not one warning of its own QML.
        printed(QString());
        if (app.processChannelMode() == QProcess::SeparateChannels)
            output += QString::fromUtf8(app.readAllStandardError());
        const QStringList warnings = DesktopTest::ownQmlWarnings(output);
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
        // The desktop is shared with the later desktop tests: give it back as it was.
        DesktopTest::run(QStringLiteral("xsetroot"), {QStringLiteral("-def")});
    }
    std::filesystem::path developerFolder() const { return std::filesystem::path(home.path().toStdString()) / "dev"; }
    QString sampleExecutable() const
    {
        return QString::fromStdString((developerFolder() / "HalvanaClock.appex/Contents/bin/halvana-clock-extension").string());
    }
    // The program's environment: no system data folders, the developer folder named.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = DesktopTest::applicationEnvironment(home.path());
        env.insert(QStringLiteral("XDG_DATA_DIRS"), home.filePath(QStringLiteral("none")));
        env.insert(QStringLiteral("HALVANA_TESSARO_EXTENSION_DIRS"), QString::fromStdString(developerFolder().string()));
        return env;
    }
    // The dark run of the notch along a row near the top of the screen,
    // above the hosted scene's content.
    static int notchWidth()
    {
        const int width = QGuiApplication::primaryScreen()->geometry().width();
        const QImage row = DesktopTest::grab(QRect(0, 4, width, 1));
        int left = width / 2, right = width / 2;
        while (left > 0 && qRed(row.pixel(left - 1, 0)) < 60)
            --left;
        while (right < width - 1 && qRed(row.pixel(right + 1, 0)) < 60)
            ++right;
        return right - left + 1;
    }
    // The notch's width once it has stopped changing: measured while the pill
    // still grows, a later width never matches it. 0 if it keeps changing.
    static int settledNotchWidth(int timeoutMs = 5000)
    {
        int last = -1;
        int settled = 0;
        const bool stopped = QTest::qWaitFor(
            [&] {
                const int now = notchWidth();
                if (now == last)
                    settled = now;
                last = now;
                QTest::qWait(200);
                return settled != 0;
            },
            timeoutMs);
        return stopped ? settled : 0;
    }
    static QImage notchArea()
    {
        const int width = QGuiApplication::primaryScreen()->geometry().width();
        return DesktopTest::grab(QRect(width / 2 - 200, 0, 400, 60));
    }
    // Bright pixels in the right half of the notch's dark run, where the
    // sample draws its time (its dot sits at the left).
    static int sceneInk()
    {
        const QImage area = notchArea();
        const int middle = area.width() / 2;
        // The run is measured above the scene's text.
        int left = middle, right = middle;
        while (left > 0 && qRed(area.pixel(left - 1, 5)) < 60)
            --left;
        while (right < area.width() - 1 && qRed(area.pixel(right + 1, 5)) < 60)
            ++right;
        int ink = 0;
        // Clear of the rounded ends, where the desktop shows.
        for (int y = 7; y < 23; ++y) {
            for (int x = (left + right) / 2; x <= right - 12; ++x) {
                const QRgb p = area.pixel(x, y);
                if (std::max(qRed(p), qGreen(p)) > 120)
                    ++ink;
            }
        }
        return ink;
    }
    // The orange of the sample's dot right of the notch: the extra capsule's scene.
    static int capsuleDot()
    {
        const QImage area = notchArea();
        int right = area.width() / 2;
        while (right < area.width() - 1 && qRed(area.pixel(right + 1, 5)) < 60)
            ++right;
        int dot = 0;
        for (int y = 0; y < area.height(); ++y) {
            for (int x = right + 4; x < area.width(); ++x) {
                const QRgb p = area.pixel(x, y);
                if (qRed(p) > 200 && qGreen(p) > 80 && qGreen(p) < 200 && qBlue(p) < 100)
                    ++dot;
            }
        }
        return dot;
    }
    bool printed(const QString& line)
    {
        output += QString::fromUtf8(app.readAllStandardOutput());
        return output.contains(line);
    }
    // The program's log file, where what a hosted extension prints lands.
    QString logText() const
    {
        QString text;
        QDirIterator files(home.path(), {QStringLiteral("hvta.txt")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }
    bool logged(const QString& line) const { return logText().contains(line); }
};
