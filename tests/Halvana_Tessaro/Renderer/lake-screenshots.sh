#!/bin/bash
# Saves screenshots of the sample plug-in's lake in the real program under
# Xvfb with a compositor: big and normal lakes on a built-in notch, and the
# big lake on an external screen's pill. Not a test; run from the build folder
# inside scripts/private-tmp and dbus-run-session.
#   lake-screenshots.sh BUILD_DIR OUT_DIR
set -u
BUILD=$(realpath "$1")
OUT=$(realpath "$2")
shot() { # name lake-size notch-override
    local name=$1 size=$2 override=$3
    local display=:$((RANDOM % 200 + 300))
    Xvfb $display -screen 0 1920x1080x24 +extension GLX +render -noreset >/dev/null 2>&1 &
    local xvfb=$!
    sleep 1
    export DISPLAY=$display
    picom --backend xrender >/dev/null 2>&1 &
    local picom=$!
    local home
    home=$(mktemp -d)
    mkdir -p "$home/run" && chmod 700 "$home/run"
    # Past the first launch: no welcome window below the notch.
    mkdir -p "$home/config/Halvana"
    printf '[General]\ntessaroOnboardingCompletedKey=@ByteArray(b1)\n' >"$home/config/Halvana/Halvana Tessaro.ini"
    cp -r "$BUILD/tests/Halvana_Tessaro/PluginPackages/fixtures/SampleClock.halvanaplugin" "$home/"
    sed -i "s/\"size\": \"big\"/\"size\": \"$size\"/" "$home/SampleClock.halvanaplugin/plugin.json"
    (
        export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/run \
            QT_QPA_PLATFORM=xcb
        [ -n "$override" ] && export HALVANA_TESSARO_NOTCH=$override
        xdotool mousemove 100 900
        exec "$BUILD/Halvana_Tessaro/halvana-tessaro" "$home/SampleClock.halvanaplugin" >"$home/app.log" 2>&1
    ) &
    local app=$!
    local window=""
    for _ in $(seq 1 50); do
        window=$(xdotool search --name "Install Plugin" 2>/dev/null | head -1)
        [ -n "$window" ] && break
        sleep 0.2
    done
    sleep 0.5
    xdotool windowfocus --sync "$window"
    xdotool key Return
    for _ in $(seq 1 50); do
        # The sample reports into its data folder, below the home.
        find "$home" -name messages.jsonl -exec grep -q '"requestID":"2"' {} \; -print 2>/dev/null | grep -q . && break
        sleep 0.2
    done
    sleep 1
    xdotool mousemove 960 12 click 1
    sleep 1
    xdotool mousemove 100 900
    sleep 2.5
    import -window root "$home/screen.png"
    /usr/bin/convert "$home/screen.png" -crop 640x340+640+0 +repage "$OUT/$name.png"
    kill $app
    sleep 0.5
    kill $picom $xvfb
    rm -rf "$home"
}
shot plugin-lake-big big "screen:32:200:builtin"
shot plugin-lake-normal normal "screen:32:200:builtin"
shot plugin-lake-pill big ""
