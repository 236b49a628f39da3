#!/usr/bin/env bash
# scripts/make-deb.sh [BUILD_DIR]: the Debian packages of Ondrel (library, development files,
# tools, program, plug-ins, Python package, file type), built for /usr, checked by lintian.
# The command-line tool links the shared libraries here, as Debian's packages do, so that it
# takes the system's library updates. The .deb files are left in BUILD_DIR (build-deb).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
ondrel_install_missing "${ONDREL_PACKAGES[@]}" "${ONDREL_DEB_PACKAGES[@]}"
build=${1:-build-deb}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DONDREL_STATIC_CLI=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls -1 "$build"/*.deb
# Errors fail the script; warnings are printed for the record.
lintian --no-tag-display-limit "$build"/*.deb || { echo "lintian reported errors" >&2; exit 1; }
