#pragma once

#include "Halvana_Tessaro/Log/TessaroLogSink.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

// The application's file log: appends one time-stamped line per message to
// Application Support/HalvanaOne/hvta.txt. Write-only; nothing reads, rotates
// or truncates the file.
//
//     Logi log(Logi::standardFolder());
//     log.log("[HalvanaJSONPlugin] client connected");
//
// The application makes one at start-up, inside the `TessaroStandardLogSink`
// it installs; everything else logs through `tessaroLog` (TessaroLogSink.h).
//
// Callable from any thread, also before the Qt application exists or after it
// is gone: lines are written one at a time, in the order the calls reach the
// log, and each call returns once its line is written (or the write failed,
// which is reported on the console and never to the caller).
class Logi {
public:
    // Application Support/HalvanaOne: where the application's log lives.
    static std::filesystem::path standardFolder();
    // The log file in it, as the application writes it.
    static std::filesystem::path standardFileURL();
    static constexpr const char* fileName = "hvta.txt";

    // A log in `folder` (created when missing).
    explicit Logi(const std::filesystem::path& folder);
    Logi(const Logi&) = delete;
    Logi& operator=(const Logi&) = delete;

    // Appends "[" + time stamp + "] " + message + "\n". Line breaks inside the
    // message are written as "\n" and "\r" so that a message is always one line.
    void log(std::string_view message);

    const std::filesystem::path& logFileURL() const { return m_logFileURL; }

    // The date and time in the full date and full time style of a locale
    // (the user's when none is named) and a time zone (the user's when none).
    static std::string timeStamp(std::chrono::system_clock::time_point when, const char* localeName = nullptr,
                                 const char* timeZone = nullptr);
    // The message as it is written: line breaks, tabs and other control
    // characters escaped ("\n", "\x1b", "\u{202e}" for C1 and bidirectional
    // controls), and bytes that are not UTF-8 replaced by U+FFFD so that the
    // file stays UTF-8.
    static std::string lineText(std::string_view message);

private:
    void append(const std::string& line);

    std::filesystem::path m_folder;
    std::filesystem::path m_logFileURL;
    // The log's serial queue ("com.norvelle.HalvanaOne.Logi"). Every append is
    // synchronous, so the caller's thread runs it while holding the queue, as
    // a synchronous dispatch does; this needs no event loop.
    std::mutex m_queue;
};

// One line on the console (standard output), whole even when threads race,
// escaped as the log file's lines are.
void consoleLine(std::string_view line);

// The sink the application installs: console lines on standard output and in
// its log, file lines in its log only.
class TessaroStandardLogSink final : public TessaroLogSink {
public:
    explicit TessaroStandardLogSink(const std::filesystem::path& folder) : m_file(folder) {}
    void write(TessaroLogTarget target, std::string_view line) override;
    const Logi& file() const { return m_file; }

private:
    Logi m_file;
};

// The tagged event lines of the plug-in runtime and the package manager go to
// both places: `tag` + `message` on the console and in the log, e.g.
// logConsoleAndFile("[HalvanaJSONPlugin] ", "install selected url=" + path).
void logConsoleAndFile(std::string_view tag, std::string_view message);
