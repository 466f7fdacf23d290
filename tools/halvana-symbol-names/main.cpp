// halvana-symbol-names OUTPUT.md
// Writes the symbol names plug-ins may use, from the kit's one name table, as
// the Markdown page the guides link; the build runs it so the page never drifts.
#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginSymbolNames.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: halvana-symbol-names OUTPUT.md\n");
        return 2;
    }
    std::ofstream out(argv[1], std::ios::trunc);
    out << "# Symbol names\n\n"
        << "The names a plug-in may give as `systemImage` (and a manifest as its lake glance's symbol), "
        << "each with the bootstrap-icons file that draws it. Written by the build from HalvanaKit's symbol table; "
        << "a name not listed here draws a dashed square with a question mark.\n\n"
        << "| Name | Icon |\n|---|---|\n";
    for (const auto& entry : HalvanaJSONPluginSymbolNames::all())
        out << "| `" << entry.name << "` | " << entry.icon << " |\n";
    out.close();
    return out ? 0 : 1;
}
