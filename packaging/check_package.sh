#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks it as a user's machine would see it:
# lintian finds no errors, the package holds exactly the files below, the menu entry and the
# AppStream metadata validate, and the programs run from a scratch root the package is unpacked into.
# Usage: check_package.sh <build folder> <version> [a package built already]
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Lintian and the validators keep caches and settings under the home folder: a scratch one.
export HOME=$work/home XDG_CACHE_HOME=$work/home/.cache
mkdir -p "$HOME"

fail() { echo "FAIL: $*" >&2; exit 1; }

if [[ -n ${3:-} ]]; then
    mkdir -p "$work/out" && cp "$3" "$work/out/"
else
    cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
        { cat "$work/cpack.log" >&2; fail "cpack could not build the package"; }
fi
deb=$work/out/orvane_${version}_amd64.deb
[[ -f $deb ]] || fail "no orvane_${version}_amd64.deb; cpack made: $(ls "$work/out")"

echo "== lintian"
lintian --fail-on error --tag-display-limit 0 "$deb" | tee "$work/lintian.log" || fail "lintian reports errors"

echo "== files"
expected="./usr/bin/orvane -> ../lib/orvane/orvane
./usr/bin/orvane-backtest -> ../lib/orvane/orvane-backtest
./usr/lib/orvane/orvane
./usr/lib/orvane/orvane-backtest
./usr/lib/orvane/tivra
./usr/share/applications/orvane.desktop
./usr/share/doc/orvane/changelog.gz
./usr/share/doc/orvane/copyright
./usr/share/icons/hicolor/128x128/apps/orvane.png
./usr/share/icons/hicolor/256x256/apps/orvane.png
./usr/share/icons/hicolor/48x48/apps/orvane.png
./usr/share/icons/hicolor/scalable/apps/orvane.svg
./usr/share/man/man1/orvane-backtest.1.gz
./usr/share/man/man1/orvane.1.gz
./usr/share/metainfo/org.orvane.Orvane.metainfo.xml"
# Field 6 onwards: the path, and for a link its target; folders are left out.
listing=$(dpkg-deb -c "$deb")
actual=$(grep -v '^d' <<<"$listing" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' | sort)
if [[ "$actual" != "$expected" ]]; then
    diff <(echo "$expected") <(echo "$actual") >&2 || true
    fail "the package's files differ from the expected list (< expected, > in the package)"
fi
grep -q '^-rwxr-xr-x root/root .* ./usr/lib/orvane/orvane$' <<<"$listing" || fail "orvane is not an executable owned by root"

echo "== control"
dpkg-deb -f "$deb" Depends | tee "$work/depends"
for dep in chromium fonts-noto-cjk libc6 libqt6widgets6 libsqlite3-0; do
    grep -Eq "(^|, )$dep( |,|$)" "$work/depends" || fail "Depends lacks $dep"
done

echo "== unpacked"
dpkg -x "$deb" "$work/root"
root=$work/root
desktop-file-validate "$root/usr/share/applications/orvane.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.orvane.Orvane.metainfo.xml" ||
    fail "appstreamcli validate"
for size in 48 128 256; do
    file "$root/usr/share/icons/hicolor/${size}x${size}/apps/orvane.png" | grep -q "PNG image data, $size x $size," ||
        fail "the ${size}px icon is not a ${size}x${size} PNG"
done
for page in orvane orvane-backtest; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    [[ -z "$warnings" ]] || fail "man $page: $warnings"
done
for program in orvane tivra orvane-backtest; do
    if ldd "$root/usr/lib/orvane/$program" | grep -q 'not found'; then
        ldd "$root/usr/lib/orvane/$program" >&2
        fail "$program needs a library that is not installed"
    fi
done

# The backtest through its link in /usr/bin: a seeded run of ten shoes gives its JSON report.
"$root/usr/bin/orvane-backtest" --shoes 10 --seed 7 --jobs 1 --format json >"$work/report.json" ||
    fail "orvane-backtest --shoes 10 failed"
python3 - "$work/report.json" <<'PY' || fail "orvane-backtest's report is not a ten-shoe run of seed 7"
import json, sys
report = json.load(open(sys.argv[1]))
assert report["shoes"] == 10 and report["seed"] == 7, report
assert len(report["strategies"]) == 6 and report["hands"] > 500, report
PY
echo "package ok: $(basename "$deb")"
