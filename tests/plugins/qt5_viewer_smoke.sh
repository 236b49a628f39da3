#!/usr/bin/env bash
# A Qt 5 image viewer from Debian (LXImage) opens a .let file through the Qt 5 plug-in on a
# virtual X server: the screenshot must show the picture (a red half and a blue half, which
# without the plug-in the viewer cannot draw). Skipped (77) without Xvfb, D-Bus, the viewer or
# ImageMagick. Arguments: ONDREL_CLI QT5_PLUGIN_DIR SCREENSHOT_OUT
set -euo pipefail
cli=$1 plugins=$2 shot_out=$3
# The display the smoke runs use: the screenshots below are clients that come and go while the
# viewer connects, which a server that resets when its last client leaves does not survive.
source "$(dirname "$0")/../smoke/xdisplay.sh"
if tool=$(xdisplay_missing dbus-run-session lximage-qt convert import); then
  echo "$tool is not installed; skipping"
  exit 77
fi
work=$(mktemp -d)
trap 'xdisplay_stop; rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
export QT_QPA_PLATFORM=xcb QT_PLUGIN_PATH=$plugins
convert -size 160x240 xc:red -size 160x240 xc:blue +append "$work/halves.png"
"$cli" compress "$work/halves.png" -o "$work/halves.let" >/dev/null

xdisplay_start 800x600x24 || exit 1
# The viewer runs one instance a session, found through D-Bus: it gets a session of its own.
dbus-run-session -- lximage-qt "$work/halves.let" >"$work/out.txt" 2>&1 &
pid=$!
count() {
  convert "$work/shot.png" -fuzz 12% -fill white -opaque "$1" -fill black +opaque white \
    -format "%[fx:mean*w*h]" info: | cut -d. -f1
}
# The viewer is up once the screen holds the picture: looked for as long as it runs, since a
# loaded machine can take many seconds to start it.
deadline=$((SECONDS + 90))
while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
  sleep 0.25
  import -window root "$work/shot.png" 2>/dev/null || continue
  [ "$(count red)" -gt 10000 ] && break
done
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true

status=0
if [ -f "$work/shot.png" ]; then
  cp "$work/shot.png" "$shot_out"
  red=$(count red)
  blue=$(count blue)
  echo "screenshot $shot_out: $red red and $blue blue pixels"
  if [ "$red" -lt 10000 ] || [ "$blue" -lt 10000 ]; then
    echo "FAIL: the viewer does not show the .let picture"
    status=1
  fi
else
  echo "FAIL: no screenshot"
  status=1
fi
if [ "$status" -ne 0 ]; then
  echo "viewer's output:"
  cat "$work/out.txt"
  xdisplay_report
fi
exit "$status"
