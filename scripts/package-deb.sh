#!/usr/bin/env bash
# Builds the Debian package of HalcyraGlass and prints its path: a release build in
# build-deb/ (HALCYRA_DEB_BUILD_DIR), with the hosted backend's address and public key built
# into the UI (VITE_HALCYRA_BACKEND_URL, VITE_HALCYRA_BACKEND_KEY: required, a package has no
# local defaults). `make deb` and the package test both run this script, so the package the
# tests start is built exactly as a release is. JOBS sets the build's parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=${HALCYRA_DEB_OUT_DIR:-$root/dist/deb}

: "${VITE_HALCYRA_BACKEND_URL:?A package build needs VITE_HALCYRA_BACKEND_URL, the hosted backend address}"
: "${VITE_HALCYRA_BACKEND_KEY:?A package build needs VITE_HALCYRA_BACKEND_KEY, the hosted backend public key}"
build="$root/${HALCYRA_DEB_BUILD_DIR:-build-deb}"
bundle="$build/ui-bundle"
echo "Building the UI bundle for $VITE_HALCYRA_BACKEND_URL" >&2
HALCYRA_UI_OUT_DIR="$bundle" npm --prefix ui run --silent build >&2
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DHALCYRA_BUILD_TESTS=OFF -DHALCYRA_WERROR=ON \
  -DHALCYRA_DIST_DIR="$bundle" -DCMAKE_INSTALL_PREFIX=/usr >&2
cmake --build "$build" -j "${JOBS:-$(nproc)}" >&2

version=$(sed -n 's/^project(HalcyraGlass VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
staging="$work/root"
DESTDIR="$staging" cmake --install "$build" --prefix /usr --strip >&2

# Library dependencies as Debian computes them for the installed programs.
mkdir -p "$work/shlibs/debian"
printf 'Source: halcyraglass\n\nPackage: halcyraglass\nArchitecture: any\n' >"$work/shlibs/debian/control"
programs=("$staging"/usr/lib/halcyraglass/HalcyraGlass "$staging"/usr/lib/halcyraglass/resources/macos/halcyra-capture
  "$staging"/usr/lib/halcyraglass/resources/audio_service_glass_v6/audio_service)
depends=$(cd "$work/shlibs" && dpkg-shlibdeps -O "${programs[@]/#/-e}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')

mkdir -p "$staging/DEBIAN"
cat >"$staging/DEBIAN/control" <<CONTROL
Package: halcyraglass
Version: $version
Architecture: $arch
Maintainer: HalcyraGlass developers <support@halcyra.invalid>
Installed-Size: $(du -sk "$staging/usr" | cut -f1)
Depends: $depends, fonts-noto-core, fonts-noto-cjk
Recommends: xdg-utils, gnome-keyring, pulseaudio | pipewire-pulse, fonts-noto-color-emoji
Section: utils
Priority: optional
Homepage: https://halcyra.invalid/
Description: desktop copilot for live interviews and meetings
 A small translucent always-on-top overlay that turns the meeting's audio and
 your microphone into live captions and, when you ask, streams a short
 suggested answer into the overlay.
CONTROL

mkdir -p "$out"
package="$out/halcyraglass_${version}_${arch}.deb"
dpkg-deb --root-owner-group --build "$staging" "$package" >&2
echo "$package"
