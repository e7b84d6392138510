#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the program into a temporary prefix and checks what a desktop
# needs of it: the executable, its desktop entry, icons, metadata and manual,
# each valid by the desktop's own tools.
set -euo pipefail
build_dir="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build_dir" --prefix "$prefix" >/dev/null

fail() { echo "FALLO: $*" >&2; exit 1; }
expect_file() { [ -f "$prefix/$1" ] || fail "falta $1"; }

expect_file bin/finanzas
[ -x "$prefix/bin/finanzas" ] || fail "bin/finanzas no es ejecutable"
desktop=share/applications/org.finanzaspersonales.Finanzas.desktop
expect_file "$desktop"
expect_file share/icons/hicolor/scalable/apps/finanzas.svg
expect_file share/metainfo/org.finanzaspersonales.Finanzas.metainfo.xml
expect_file share/man/man1/finanzas.1.gz

grep -qx 'Name=Finanzas personales' "$prefix/$desktop" || fail "Name"
grep -qx 'Icon=finanzas' "$prefix/$desktop" || fail "Icon"
grep -qx 'Categories=Office;Finance;' "$prefix/$desktop" || fail "Categories"
grep -q '^Comment\[es\]=' "$prefix/$desktop" || fail "Comment[es]"
grep -qx 'StartupWMClass=finanzas' "$prefix/$desktop" || fail "StartupWMClass"
desktop-file-validate "$prefix/$desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/org.finanzaspersonales.Finanzas.metainfo.xml" >/dev/null
manual="$(MANWIDTH=80 man -l "$prefix/share/man/man1/finanzas.1.gz" 2>/dev/null)" || fail "el manual no se lee"
# Spanish words are never cut with English hyphenation rules ("reg-istro").
! grep -q '[[:alpha:]][-‐]$' <<<"$manual" || fail "el manual corta palabras"
grep -q 'kovar001.tps' <<<"$manual" || fail "el manual no dice cómo recuperar el acceso"
"$prefix/bin/finanzas" --help | grep -q -- '-h, --help' || fail "--help no se menciona a sí mismo"

version="$("$prefix/bin/finanzas" --version)"
[ "$version" = "finanzas $2" ] || fail "--version dice '$version'"
echo "instalación correcta en $prefix"
