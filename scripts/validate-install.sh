#!/usr/bin/env bash
# Builds with the package preset, installs Quorvel into a scratch folder and checks it the way a desktop does
# (desktop entry, icon, AppStream metainfo), then builds the Debian package with CPack and checks what it
# holds and needs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/deps.sh run package
build=$(cmake -D PRESET=package -P scripts/preset-dir.cmake)
cmake --preset package "$@"
cmake --build --preset package --parallel 2
# The id the build named the installed files after.
app_id=$(sed -n 's/^QUORVEL_APP_ID:INTERNAL=//p' "$build/CMakeCache.txt")
[ -n "$app_id" ] || { echo "no QUORVEL_APP_ID in $build/CMakeCache.txt" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix /usr

problems=0
problem() {
    echo "PROBLEM: $*"
    problems=$((problems + 1))
}

echo "== installed files"
# The live preview's module, where the program looks for it on the first F12 (<libdir>/quorvel).
module=usr/lib/quorvel/quorvel-preview.so
for file in usr/bin/quorvel $module \
    "usr/share/applications/$app_id.desktop" \
    "usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
    "usr/share/metainfo/$app_id.metainfo.xml"; do
    if [ -e "$stage/$file" ]; then
        echo "  /$file"
    else
        problem "/$file was not installed"
    fi
done
[ ! -e "$stage/usr/bin/quorvel" ] || [ -x "$stage/usr/bin/quorvel" ] || problem "/usr/bin/quorvel is not executable"

echo "== desktop-file-validate"
desktop-file-validate "$stage/usr/share/applications/$app_id.desktop" || problem "desktop-file-validate failed"
echo "== appstreamcli validate"
appstreamcli validate --no-net --explain "$stage/usr/share/metainfo/$app_id.metainfo.xml" ||
    problem "appstreamcli validate failed"
appstreamcli validate-tree --no-net "$stage" || problem "appstreamcli validate-tree failed"

echo "== pages it opens"
# File managers offer "Open With" from the desktop entry, software centres read the metainfo: both
# name the same media types, and the program is given the file.
desktop=$stage/usr/share/applications/$app_id.desktop
desktop_types=$(sed -n 's/^MimeType=//p' "$desktop" | tr ';' '\n' | sed '/^$/d' | sort)
metainfo_types=$(sed -n 's:.*<mediatype>\(.*\)</mediatype>.*:\1:p' "$stage/usr/share/metainfo/$app_id.metainfo.xml" | sort)
echo "  desktop entry: $(echo $desktop_types)"
echo "  metainfo:      $(echo $metainfo_types)"
[[ $desktop_types == *text/html* ]] || problem "the desktop entry does not offer to open text/html"
[ "$desktop_types" = "$metainfo_types" ] || problem "the desktop entry and the metainfo name different media types"
grep -qx 'Exec=quorvel %f' "$desktop" || problem "the desktop entry does not pass the file: $(grep ^Exec= "$desktop")"
# What the desktop-file-utils trigger runs on installation: the entry must land in the MIME cache.
update-desktop-database "$stage/usr/share/applications"
for type in $desktop_types; do
    grep -q "^$type=.*$app_id.desktop" "$stage/usr/share/applications/mimeinfo.cache" ||
        problem "update-desktop-database does not list $app_id.desktop for $type"
done
rm -f "$stage/usr/share/applications/mimeinfo.cache"

echo "== Debian package"
rm -f "$build"/quorvel_*.deb
(cd "$build" && cpack -G DEB) || problem "cpack failed"
shopt -s nullglob
debs=("$build"/quorvel_*.deb)
if ((${#debs[@]} != 1)); then
    problem "expected one quorvel_*.deb in $build, found ${#debs[@]}"
else
    deb=${debs[0]}
    echo "  $deb"
    dpkg-deb --info "$deb" | sed -n '/^ Package:/,$p'
    depends=$(dpkg-deb --field "$deb" Depends)
    for needed in fonts-liberation libqt6widgets6 libqscintilla2-qt6 libqt6network6 libqt6websockets6; do
        [[ $depends == *"$needed"* ]] || problem "Depends lacks $needed: $depends"
    done
    contents=$(dpkg-deb --contents "$deb")
    for file in ./usr/bin/quorvel ./$module "./usr/share/applications/$app_id.desktop" \
        "./usr/share/icons/hicolor/scalable/apps/$app_id.svg" "./usr/share/metainfo/$app_id.metainfo.xml"; do
        grep -q " $file\$" <<<"$contents" || problem "the package lacks $file"
    done
    # What apt would do on this machine, without doing it: the dependencies must resolve.
    apt-get install --simulate --no-install-recommends "$deb" >"$stage/apt.log" 2>&1 ||
        { cat "$stage/apt.log"; problem "apt-get cannot install the package"; }
fi

if ((problems)); then
    echo "install check: $problems problem(s)"
    exit 1
fi
echo "install check: the installed files validate and the package builds"
