#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package with CPack into a temporary directory and checks
# what it holds (dpkg-deb --contents) and what it says of itself (its control
# fields). Installing it is scripts/check-package's work.
set -euo pipefail
build_dir="$1"
version="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "FALLO: $*" >&2; exit 1; }

cpack --config "$build_dir/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack no construyó el paquete"; }
deb="$work/finanzas_${version}_amd64.deb"
[ -f "$deb" ] || fail "no hay $(basename "$deb"): $(ls "$work")"

# Control fields: the fixed ones exactly, Maintainer as name and address.
field() { dpkg-deb --field "$deb" "$1"; }
while read -r name expected; do
  [ "$(field "$name")" = "$expected" ] || fail "$name es '$(field "$name")', no '$expected'"
done <<FIELDS
Package finanzas
Version $version
Architecture amd64
Section misc
Priority optional
Recommends qt6-translations-l10n
FIELDS
field Maintainer | grep -Eqx '[^<>]+ <[^ <>]+@[^ <>]+>' || fail "Maintainer '$(field Maintainer)'"
[ "$(field Description | head -1)" = "finances of a person or a small business" ] || fail "Description"

# Depends is what dpkg-shlibdeps found the binaries link (every library the
# program uses directly, nothing of the tests or benchmarks) and the SVG
# plugins Qt loads for the icons.
depends="$(field Depends)"
depended="$(sed 's/ ([^)]*)//g; s/, /\n/g' <<<"$depends")"  # the names alone, one a line
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libqt6charts6 \
           libsqlite3-0 libsodium23 libqt6svg6; do
  grep -qxF "$lib" <<<"$depended" || fail "Depends no nombra $lib: $depends"
done
! grep -Eq 'gtest|gmock|benchmark' <<<"$depended" || fail "Depends nombra una biblioteca de pruebas: $depends"

# The file list, exactly: each file with its mode and owner, nothing else.
actual="$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort)"
expected="$(sort <<'FILES'
-rwxr-xr-x root/root ./usr/bin/finanzas
-rw-r--r-- root/root ./usr/lib/x86_64-linux-gnu/finanzas/finanzas_nocase.so
-rw-r--r-- root/root ./usr/share/applications/org.finanzaspersonales.Finanzas.desktop
-rw-r--r-- root/root ./usr/share/doc/finanzas/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/finanzas/copyright
-rw-r--r-- root/root ./usr/share/icons/hicolor/16x16/apps/finanzas.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/32x32/apps/finanzas.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/48x48/apps/finanzas.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/64x64/apps/finanzas.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/128x128/apps/finanzas.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/256x256/apps/finanzas.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/finanzas.svg
-rw-r--r-- root/root ./usr/share/man/man1/finanzas.1.gz
-rw-r--r-- root/root ./usr/share/metainfo/org.finanzaspersonales.Finanzas.metainfo.xml
FILES
)"
[ "$actual" = "$expected" ] ||
  fail "los archivos del paquete difieren de los esperados:
$(diff <(echo "$expected") <(echo "$actual") || true)"
bad_dirs="$(dpkg-deb --contents "$deb" | awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root")')"
[ -z "$bad_dirs" ] || fail "directorios con otro modo o dueño: $bad_dirs"

# A few files read straight out of the archive, each into a file of its own
# before it is looked at: `file` reads only the head of a stream, and a
# reader ended early is a broken pipe that pipefail takes for a failure.
member() { dpkg-deb --fsys-tarfile "$deb" | tar -xO "$1" >"$work/member"; }
for size in 16 32 48 64 128 256; do
  member ./usr/share/icons/hicolor/${size}x${size}/apps/finanzas.png
  file "$work/member" | grep -q "PNG image data, $size x $size," ||
    fail "el icono de ${size}x${size} no es un PNG de ese tamaño"
done
member ./usr/bin/finanzas
file "$work/member" | grep -q ', stripped' || fail "el ejecutable no está despojado de símbolos"

# Every text that names the version names the package's.
member ./usr/share/doc/finanzas/changelog.gz
changelog_top="$(gunzip -c "$work/member" | sed -n 1p)"
[[ "$changelog_top" == "finanzas ($version) "* ]] || fail "el changelog empieza con '$changelog_top'"
member ./usr/share/metainfo/org.finanzaspersonales.Finanzas.metainfo.xml
grep -m1 '<release ' "$work/member" | grep -q "version=\"$version\"" ||
  fail "la última versión del metainfo no es $version"
member ./usr/share/man/man1/finanzas.1.gz
gunzip -c "$work/member" | grep -c "^\.TH .*\"finanzas $version\"" >/dev/null || fail "el manual no dice finanzas $version"
echo "paquete correcto: $(basename "$deb")"
