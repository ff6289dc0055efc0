#!/usr/bin/env bash
# Puts the build in place as a user or a packager would and checks what lands there.
#   installed_tree.sh install BUILD DEST   cmake --install BUILD --prefix DEST
#   installed_tree.sh deb BUILD DEST       cpack -G DEB into DEST/out, its control fields and
#                                          contents, then the package unpacked into DEST/root
# Either way the tree is checked: exactly the expected files, the programs answer --version and
# --help, the sample issue is the one the build packed. Nothing is installed into the machine.
set -euo pipefail
mode=$1 build=$(cd "$2" && pwd) dest=$3
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$dest"
mkdir -p "$dest"
case $mode in
install)
  log=$(cmake --install "$build" --prefix "$dest" 2>&1) || fail "cmake --install: $log"
  prefix=$dest
  ;;
deb)
  log=$(cpack --config "$build/CPackConfig.cmake" -G DEB -B "$dest/out" 2>&1) || fail "cpack: $log"
  debs=("$dest"/out/*.deb)
  [ ${#debs[@]} -eq 1 ] || fail "cpack made ${#debs[@]} packages"
  deb=${debs[0]}
  arch=$(dpkg --print-architecture)
  [ "$(basename "$deb")" = "quillmere_${version}-1_${arch}.deb" ] || fail "package file $(basename "$deb")"
  field() { dpkg-deb --field "$deb" "$1"; }
  [ "$(field Package)" = quillmere ] || fail "Package: $(field Package)"
  [ "$(field Version)" = "${version}-1" ] || fail "Version: $(field Version)"
  [ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
  [ -n "$(field Maintainer)" ] || fail "no Maintainer"
  [ -n "$(field Description)" ] || fail "no Description"
  depends=$(field Depends)
  for library in libc6 libncursesw6 libtinfo6 libstdc++6; do
    [[ ", $depends," == *", $library "* ]] || fail "Depends lacks $library: $depends"
  done
  dpkg-deb --extract "$deb" "$dest/root"
  prefix=$dest/root/usr
  # The package holds /usr and nothing beside it.
  [ "$(ls -A "$dest/root")" = usr ] || fail "the package holds $(ls -A "$dest/root")"
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac

expected="bin/quillmere
bin/quillmere-pack
bin/quillmere-serve
bin/quillmere-votes
lib/cgi-bin/quillmere-vote-cgi
share/doc/quillmere/README.md
share/doc/quillmere/apache-vote.conf
share/doc/quillmere/editors-guide.md
share/doc/quillmere/lighttpd-vote-fastcgi.conf
share/doc/quillmere/lighttpd-vote.conf
share/doc/quillmere/nginx-vote.conf
share/doc/quillmere/sshd_config.example
share/man/man1/quillmere-pack.1.gz
share/man/man1/quillmere-votes.1.gz
share/man/man1/quillmere.1.gz
share/man/man8/quillmere-vote-cgi.8.gz
share/quillmere/qm1.dat"
found=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
[ "$found" = "$expected" ] || fail "the tree holds:
$found"

for program in bin/quillmere bin/quillmere-pack bin/quillmere-serve bin/quillmere-votes lib/cgi-bin/quillmere-vote-cgi; do
  [ -x "$prefix/$program" ] || fail "$program is not executable"
done
[ "$("$prefix/bin/quillmere" --version </dev/null)" = "quillmere $version" ] || fail "quillmere --version"
"$prefix/bin/quillmere-pack" --help </dev/null | grep -q '^usage: quillmere-pack ' || fail "quillmere-pack --help"
"$prefix/bin/quillmere-votes" --help </dev/null | grep -q '^usage: quillmere-votes ' || fail "quillmere-votes --help"
cmp -s "$prefix/share/quillmere/qm1.dat" "$build/issue/qm1.dat" || fail "the sample issue differs from the build's"
for page in quillmere.1 quillmere-pack.1 quillmere-votes.1 quillmere-vote-cgi.8; do
  installed=$prefix/share/man/man${page##*.}/$page.gz
  gzip -dc "$installed" | cmp -s - "$(dirname "$0")/../../doc/$page" || fail "$page.gz is not doc/$page"
  gzip -dc "$installed" | grep -q "^\.TH .* \"Quillmere $version\"" || fail "$page does not name version $version"
done
echo "ok: $mode tree in $prefix"
