#!/usr/bin/env bash
# The kit as an author outside this tree meets it: installed into a fresh
# prefix, an extension project configured and built against it with
# find_package(HalvanaKit), a program built with pkg-config, and the
# extension's preview shown by the installed simulator from the installed QML
# modules alone.
# Arguments: the build folder, the out-of-tree project, the cmake program.
set -euo pipefail
build=$1 project=$2 cmake=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

"$cmake" --install "$build" --prefix "$prefix" >/dev/null
for path in lib/cmake/HalvanaKit/HalvanaKitConfig.cmake lib/pkgconfig/halvanakit.pc \
            include/HalvanaKit/ExtensionKit/HalvanaActivityPoster.h include/HalvanaKit/HalvanaKitExport.h \
            lib/qml/HalvanaKit/Extensions/qmldir lib/qml/HalvanaKit/SlotViews/qmldir bin/halvana-simulator; do
  [ -e "$prefix/$path" ] || { echo "not installed: $path"; exit 1; }
done

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
"$cmake" -S "$project" -B "$work/hello" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" "${launcher[@]}" >/dev/null
"$cmake" --build "$work/hello" >/dev/null
named=$("$work/hello/Hello.appex/Contents/bin/hello-extension")
[ "$named" = com.example.hello ] || { echo "the extension named \"$named\""; exit 1; }

# pkg-config: a Qt-free program against the core library.
cat >"$work/symbols.cpp" <<'CPP'
#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginSymbolNames.h"
#include <cstdio>
int main() { return HalvanaJSONPluginSymbolNames::contains("play.fill") ? 0 : 1; }
CPP
flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs halvanakit)
PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --exists halvanakit-extensions
${CXX:-c++} -std=c++20 "$work/symbols.cpp" -o "$work/symbols" $flags -Wl,-rpath,"$prefix/lib"
"$work/symbols"

# The installed simulator shows the extension's preview with the installed modules.
status=0
QML_IMPORT_TRACE=1 QT_QPA_PLATFORM=offscreen timeout 8 "$prefix/bin/halvana-simulator" \
  "$work/hello/Hello.appex/Contents/Resources/HelloProvider.qml" --mode compact >"$work/simulator.log" 2>&1 || status=$?
if ! grep -q "hello provider shown" "$work/simulator.log"; then
  echo "the simulator did not show the preview (exit $status):"; cat "$work/simulator.log"; exit 1
fi
if ! grep -q "$prefix/lib/qml/HalvanaKit/Simulators" "$work/simulator.log"; then
  echo "the simulator did not load the installed HalvanaKit.Simulators:"; grep -i "simulators" "$work/simulator.log" | head; exit 1
fi
if grep -q "$build/qml" "$work/simulator.log"; then
  echo "the simulator loaded modules from the build tree"; exit 1
fi
echo "installed kit: extension built, program linked, preview shown"
