/*
 * Checks how access to a resource is read from device entries, and which settings program is
 * chosen for a desktop. The first test gives the backend a temporary tree in place of the system's
 * folders and adds entries step by step. The second passes in the desktop's name and a check for
 * installed programs, so the result does not depend on the machine.
 */
#include "Platform/Privacy/PrivacyBackend.h"

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace Platform::Privacy;

TEST(PrivacyBackend, DevicesDecideWhatIsUsable)
{
    QTemporaryDir root;
    const std::filesystem::path base = root.path().toStdString();
    // Neither folder exists yet, which must read as denied and not fail. The same object is asked
    // again later, so an early answer must not be kept.
    SystemBackend backend({(base / "dev").string(), (base / "sys").string()});
    EXPECT_EQ(backend.access(Resource::camera), Access::denied);
    EXPECT_EQ(backend.access(Resource::microphone), Access::denied);
    EXPECT_EQ(backend.access(Resource::bluetooth), Access::denied);

    std::filesystem::create_directories(base / "dev" / "snd");
    std::filesystem::create_directories(base / "sys" / "bluetooth" / "hci0");
    std::ofstream(base / "dev" / "video0") << "";
    std::ofstream(base / "dev" / "snd" / "pcmC0D0p") << ""; // playback only
    EXPECT_EQ(backend.access(Resource::camera), Access::granted);
    EXPECT_EQ(backend.access(Resource::microphone), Access::denied);
    // Plain files are enough here. ALSA ends the name of a capture device in c and of a playback
    // device in p, so this one makes the microphone usable.
    std::ofstream(base / "dev" / "snd" / "pcmC0D0c") << "";
    EXPECT_EQ(backend.access(Resource::microphone), Access::granted);
    EXPECT_EQ(backend.access(Resource::bluetooth), Access::granted);
    for (auto r : {Resource::calendar, Resource::reminders, Resource::contacts, Resource::location})
        EXPECT_EQ(backend.access(r), Access::denied);
}

TEST(PrivacyBackend, SettingsProgramPerDesktop)
{
    auto all = [](const std::string&) { return true; };
    auto none = [](const std::string&) { return false; };
    struct Case {
        Resource resource;
        std::string desktop;
        std::function<bool(const std::string&)> exists;
        std::vector<std::string> command;
    };
    // The desktop may be one name in a list split by colons. An absent program or an unknown
    // desktop gives an empty command.
    const Case cases[] = {
        {Resource::camera, "ubuntu:GNOME", all, {"gnome-control-center", "camera"}},
        {Resource::contacts, "GNOME", all, {"gnome-control-center", "privacy"}},
        {Resource::bluetooth, "GNOME", none, {}},
        {Resource::bluetooth, "KDE", all, {"systemsettings"}},
        {Resource::location, "", all, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SystemBackend::settingsCommand(c.resource, c.desktop, c.exists), c.command) << c.desktop;
}
