/*
 * Shows that one Logi object keeps working while a Qt application object is absent, present and
 * gone again, the last time from another thread. The three messages are read back from the file in
 * the order they were logged.
 */
#include "Halvana_Tessaro/Log/Logi.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

TEST(LogiWithoutApplication, WritesBeforeDuringAndAfterTheQtApplication)
{
    // Holds only if nothing in this process, such as the test program's main, has created an
    // application object before.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    std::string pattern = (fs::temp_directory_path() / "logi-noapp-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    {
        Logi log(fs::path(pattern) / "HalvanaOne");
        log.log("before");
        {
            int argc = 1;
            // Qt keeps referring to argc and argv while the application object exists, so they are
            // declared before it in the same block and outlive it.
            char name[] = "test";
            char* argv[] = {name, nullptr};
            QCoreApplication app(argc, argv);
            log.log("during");
        }
        // Joined at once, so the line is in the file before it is read below.
        std::thread([&] { log.log("after, elsewhere"); }).join();

        std::ifstream in(log.logFileURL());
        std::vector<std::string> messages;
        for (std::string line; std::getline(in, line);)
            messages.push_back(line.substr(line.find("] ") + 2));
        EXPECT_EQ(messages, (std::vector<std::string>{"before", "during", "after, elsewhere"}));
    }
    fs::remove_all(pattern);
}

} // namespace
