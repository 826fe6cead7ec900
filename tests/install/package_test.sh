#!/usr/bin/env bash
# The Debian package: its file list and dependencies; cmake --install into a
# DESTDIR puts the same files in place; and the program the package holds,
# unpacked into a temporary root, runs the bundled examples.
#   package_test.sh BUILD_DIR
set -u
export LC_ALL=C
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwell_package.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
    echo "package test: $*" >&2
    exit 1
}

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$work"/out/tarnwell_*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no .deb"
deb=${debs[0]}

# The files, as the package and as cmake --install lay them out.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./|/|' | sort >"$work/files.txt"
diff -u "$here/package_files.txt" "$work/files.txt" >&2 ||
    fail "the package's files differ from package_files.txt (above: - expected, + actual)"
DESTDIR="$work/destdir" cmake --install "$build" --prefix /usr >/dev/null || fail "cmake --install failed"
(cd "$work/destdir" && find . -type f | sed 's|^\.||' | sort) >"$work/installed.txt"
diff -u "$work/files.txt" "$work/installed.txt" >&2 ||
    fail "cmake --install puts other files in place than the package (above: - package, + install)"

depends=$(dpkg-deb -f "$deb" Depends)
for p in libqt6core6 libqt6gui6 libqt6widgets6 fonts-dejavu-core; do
    printf '%s\n' "$depends" | tr ',' '\n' | grep -q "^ *$p\( \|$\)" ||
        fail "Depends lacks $p: $depends"
done

if command -v desktop-file-validate >/dev/null 2>&1; then
    desktop-file-validate "$work/destdir/usr/share/applications/tarnwell.desktop" >&2 ||
        fail "the .desktop entry is not valid"
fi

# The packaged program on the packaged examples, from a copy of them.
dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x failed"
program="$work/root/usr/bin/tarnwell"
mkdir "$work/run"
cp -R "$work/root/usr/share/doc/tarnwell/examples" "$work/run/examples"
cd "$work/run"
"$program" --batch examples/estimate_example.txt --export-partition partition.csv \
    >memo.txt 2>err.txt || { cat err.txt >&2; fail "the installed program failed on the example"; }
grep -qx 'Estimated Partition =' memo.txt || fail "no estimate in the memo"
[ -f example_estimate.txt ] || fail "the example's save_memo wrote nothing"
[ "$(head -n 1 partition.csv)" = "individual,label,group" ] || fail "partition.csv has no header"
[ "$(wc -l <partition.csv)" -eq 41 ] || fail "partition.csv does not hold 40 individuals"
[ "$(sed -n 2p partition.csv | cut -d, -f1-2)" = "1,ind01" ] || fail "partition.csv: $(sed -n 2p partition.csv)"

# The GENEPOP copy of the chart, in two commands, gives the same partition.
"$program" --batch examples/genepop_example.txt >memo2.txt 2>err2.txt ||
    { cat err2.txt >&2; fail "the installed program failed on the GENEPOP example"; }
diff -u partition.csv example_partition.csv >&2 || fail "the GENEPOP example's partition differs"

# The installed man page is the one the installed program's help makes.
gzip -dc "$work/root/usr/share/man/man1/tarnwell.1.gz" >"$work/tarnwell.1" || fail "the man page is not gzip"
bash "$here/../../scripts/manpage.sh" "$program" | diff -u "$work/tarnwell.1" - >&2 ||
    fail "the installed man page is not made from the installed program's --help"
gzip -dc "$work/root/usr/share/doc/tarnwell/changelog.gz" | head -n 1 | grep -q "^tarnwell (" ||
    fail "changelog.gz does not start with the package's entry"
grep -q '^License: GPL-3.0-or-later$' "$work/root/usr/share/doc/tarnwell/copyright" ||
    fail "the copyright file names no GPL-3.0-or-later licence"

# The worked examples of the methods page run from the installed copy, in another folder.
"$program" --batch "$work/root/usr/share/doc/tarnwell/examples/methods_bootstrap.txt" \
    >methods.txt 2>methods_err.txt || { cat methods_err.txt >&2; fail "the installed methods example failed"; }
grep -qx 'Mean distance = 0.14' methods.txt || fail "the installed methods example printed another mean"
exit 0
