#!/usr/bin/env bash
# scripts/run builds the target halvana-run only: from nothing, that target
# must make everything the README then names (the simulator's QML plug-ins,
# the sample extension's executable, the list of symbol names), not only
# what the application links; and what `cmake --install` then installs.
set -euo pipefail
build=$1 ninja=$2
commands=$("$ninja" -C "$build" -t commands halvana-run)
status=0
for output in qml/HalvanaKit/SlotViews/libHalvanaKitSlotViewsplugin.so qml/HalvanaKit/Simulators/libHalvanaKitSimulatorsplugin.so \
              qml/HalvanaKit/libHalvanaKitViewsplugin.so qml/HalvanaKit/Extensions/libHalvanaExtensionKitScenesplugin.so \
              extensions/HalvanaClock.appex/Contents/bin/halvana-clock-extension tools/halvana-simulator/halvana-simulator \
              tools/halvana-extension-seal/halvana-extension-seal Halvana_Tessaro/halvana-tessaro Halvana_Tessaro/halvana-tessaro-shader-cache docs/symbol-names.md; do
  if ! grep -qF -- "$output" <<<"$commands"; then
    echo "halvana-run does not build $output"
    status=1
  fi
done
exit $status
