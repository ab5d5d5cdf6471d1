#!/usr/bin/env bash
# Builds the Debian packages from a Release build, with dpkg-deb:
#   vorandlite_<version>_<arch>.deb  the server, vorand-config, vorand-accounts,
#                                    vorand-backup, vorand-demo, the systemd unit, the README
#   vorandtest_<version>_<arch>.deb  the Qt client, when the build has it
# Dependencies are named by dpkg-shlibdeps from the libraries the programs link.
#
#   BUILD_DIR=build OUT_DIR=build/packages scripts/package.sh
#
# Prints the paths of the packages written, one a line, on standard output.
set -euo pipefail
cd "$(dirname "$0")/.."
SRC=$PWD

BUILD_DIR=${BUILD_DIR:-build}
OUT_DIR=${OUT_DIR:-$BUILD_DIR/packages}

die() { echo "package: $*" >&2; exit 1; }

[ -f "$BUILD_DIR/CMakeCache.txt" ] || die "no build in $BUILD_DIR (run scripts/build.sh first)"
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt")
[ "$build_type" = "Release" ] || die "$BUILD_DIR is a '$build_type' build; packages come from Release builds"
grep -q '^VORAND_SANITIZE:BOOL=ON' "$BUILD_DIR/CMakeCache.txt" && die "$BUILD_DIR is a sanitizer build"

cmake --build "$BUILD_DIR" --target VorandLite vorand-config vorand-accounts vorand-backup vorand-demo -j "$(nproc)" >&2

version=$(sed -n 's/^project(VorandLite VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || die "no version in CMakeLists.txt"
arch=$(dpkg --print-architecture)

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$OUT_DIR"
OUT_DIR=$(cd "$OUT_DIR" && pwd)

# The changelog of a native package: this version only, dated by the last commit.
changelog_date=$(git -C "$SRC" log -1 --format=%cD 2>/dev/null || date -R)

# stage_docs PACKAGE: copyright and changelog (and for the server the README).
stage_docs() {
  local pkg=$1 doc="$stage/$1/usr/share/doc/$1"
  install -d -m 0755 "$doc"
  install -m 0644 packaging/copyright "$doc/copyright"
  printf '%s (%s) unstable; urgency=medium\n\n  * Release %s.\n\n -- %s  %s\n' \
    "$pkg" "$version" "$version" "Quorvel Software <support@quorvel.example>" "$changelog_date" |
    gzip -9n >"$doc/changelog.gz"
  chmod 0644 "$doc/changelog.gz"
}

# install_program SOURCE TARGET: a stripped program, mode 0755.
install_program() {
  install -D -m 0755 "$1" "$2"
  strip --strip-unneeded --remove-section=.comment --remove-section=.note "$2"
}

# finish PACKAGE PROGRAM...: control file with the shared-library
# dependencies of the programs, md5sums, maintainer scripts, then the .deb.
finish() {
  local pkg=$1
  shift
  local root="$stage/$pkg"
  # dpkg-shlibdeps wants a source tree with debian/control.
  local src="$stage/src-$pkg"
  mkdir -p "$src/debian"
  printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$pkg" "$pkg" >"$src/debian/control"
  local shlibs
  shlibs=$(cd "$src" && dpkg-shlibdeps -O "$@" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
  [ -n "$shlibs" ] || die "dpkg-shlibdeps named no dependencies for $pkg"
  local size
  size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
  install -d -m 0755 "$root/DEBIAN"
  sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" \
      -e "s/@SHLIBS@/$shlibs/" "packaging/control.$pkg" >"$root/DEBIAN/control"
  (cd "$root" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z |
     xargs -0 md5sum) >"$root/DEBIAN/md5sums"
  chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
  local deb="$OUT_DIR/${pkg}_${version}_${arch}.deb"
  dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >&2
  echo "$deb"
}

# --- vorandlite ---------------------------------------------------------------
root="$stage/vorandlite"
install_program "$BUILD_DIR/VorandLite" "$root/usr/sbin/VorandLite"
for tool in vorand-config vorand-accounts vorand-backup vorand-demo; do
  install_program "$BUILD_DIR/$tool" "$root/usr/bin/$tool"
done
install -D -m 0644 packaging/VorandLiteServer.service "$root/lib/systemd/system/VorandLiteServer.service"
install -D -m 0644 packaging/VorandLiteServer@.service "$root/lib/systemd/system/VorandLiteServer@.service"
install -D -m 0644 packaging/oracle-environment.conf \
  "$root/usr/share/doc/vorandlite/examples/oracle-environment.conf"
stage_docs vorandlite
gzip -9n <README.md >"$root/usr/share/doc/vorandlite/README.md.gz"
chmod 0644 "$root/usr/share/doc/vorandlite/README.md.gz"
install -d -m 0755 "$root/DEBIAN"
for script in postinst prerm postrm; do
  install -m 0755 "packaging/$script" "$root/DEBIAN/$script"
done
finish vorandlite "$root/usr/sbin/VorandLite" "$root/usr/bin/vorand-config" \
  "$root/usr/bin/vorand-accounts" "$root/usr/bin/vorand-backup" "$root/usr/bin/vorand-demo"

# --- vorandtest ---------------------------------------------------------------
client="$BUILD_DIR/testclient/VorandTest"
if [ -x "$client" ]; then
  root="$stage/vorandtest"
  install_program "$client" "$root/usr/bin/VorandTest"
  stage_docs vorandtest
  finish vorandtest "$root/usr/bin/VorandTest"
else
  echo "package: no $client (configure with VORAND_BUILD_TESTCLIENT=ON); vorandtest skipped" >&2
fi
