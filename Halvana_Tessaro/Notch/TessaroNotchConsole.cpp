#include "Halvana_Tessaro/Notch/TessaroNotchConsole.h"

#include <cstdio>

namespace {
std::function<void(const std::string&)>& sink()
{
    static std::function<void(const std::string&)> s;
    return s;
}
} // namespace

void tessaroNotchConsole(const std::string& line)
{
    if (sink()) {
        sink()(line);
        return;
    }
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

void setTessaroNotchConsoleSink(std::function<void(const std::string&)> s)
{
    sink() = std::move(s);
}
