#!/usr/bin/env bash
# A Qt 5 image viewer from Debian (LXImage) opens a .let file through the Qt 5 plug-in on a
# virtual X server: the screenshot must show the picture (a red half and a blue half, which
# without the plug-in the viewer cannot draw). Skipped (77) without xvfb-run, D-Bus, the viewer
# or ImageMagick. Arguments: ONDREL_CLI QT5_PLUGIN_DIR SCREENSHOT_OUT
set -euo pipefail
cli=$1 plugins=$2 shot_out=$3
for tool in xvfb-run dbus-run-session lximage-qt convert import; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed; skipping"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
export QT_QPA_PLATFORM=xcb QT_PLUGIN_PATH=$plugins
convert -size 160x240 xc:red -size 160x240 xc:blue +append "$work/halves.png"
"$cli" compress "$work/halves.png" -o "$work/halves.let" >/dev/null

cat >"$work/inside.sh" <<'INSIDE'
#!/usr/bin/env bash
# The viewer runs one instance a session, found through D-Bus: it gets a session of its own.
dbus-run-session -- lximage-qt "$1/halves.let" >"$1/out.txt" 2>&1 &
pid=$!
# The viewer is up once the screen holds the picture; a few seconds at most.
for _ in $(seq 40); do
  sleep 0.25
  import -window root "$1/shot.png" 2>/dev/null || continue
  red=$(convert "$1/shot.png" -fuzz 12% -fill white -opaque red -fill black +opaque white -format "%[fx:mean*w*h]" info:)
  [ "${red%.*}" -gt 10000 ] && break
done
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null || true
INSIDE
chmod +x "$work/inside.sh"
xvfb-run -a -s "-screen 0 800x600x24" "$work/inside.sh" "$work"
[ -f "$work/shot.png" ] || { echo "FAIL: no screenshot"; cat "$work/out.txt"; exit 1; }
cp "$work/shot.png" "$shot_out"
count() {
  convert "$work/shot.png" -fuzz 12% -fill white -opaque "$1" -fill black +opaque white \
    -format "%[fx:mean*w*h]" info: | cut -d. -f1
}
red=$(count red)
blue=$(count blue)
echo "screenshot $shot_out: $red red and $blue blue pixels"
if [ "$red" -lt 10000 ] || [ "$blue" -lt 10000 ]; then
  echo "FAIL: the viewer does not show the .let picture"
  cat "$work/out.txt"
  exit 1
fi
