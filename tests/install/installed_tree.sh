#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Puts the build in place as a user or a packager would and checks what lands there.
#   installed_tree.sh install BUILD DEST   cmake --install BUILD --prefix DEST
#   installed_tree.sh deb BUILD DEST       the Debian package, built by dpkg-buildpackage -us -uc -b
#                                          from a clean copy of the source tree in DEST/src (only
#                                          its Build-Depends are looked for); its build log checked
#                                          for the hardening flags and for warnings, lintian on the
#                                          result (no error, no warning), its control fields, then
#                                          the package unpacked into DEST/root
# Either way the tree is checked: exactly the expected files, each program answers --version and
# --help, the sample issue is the one the build packed, the man pages are doc/'s, and every link of
# the installed README and guide resolves inside the installed tree. Nothing is installed into the
# machine.
set -euo pipefail
mode=$1 build=$(cd "$2" && pwd) dest=$3
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
fail() { echo "FAIL: $*" >&2; exit 1; }

# A clean copy of the source tree into $1: the files git knows (tracked, or new and not ignored),
# or without git the tree less its build trees; never a build output or node_modules.
copy_source() {
  mkdir -p "$1"
  if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' f; do if [ -e "$f" ]; then printf '%s\0' "$f"; fi; done |
      tar --null -T - -cf -) | tar -C "$1" -xf -
  else
    tar -C "$source_dir" --exclude='./build*' --exclude=node_modules --exclude=.git -cf - . | tar -C "$1" -xf -
  fi
}

build_package() {
  copy_source "$dest/src"
  [ ! -e "$dest/src/build" ] || fail "the copy holds a build tree"
  (cd "$dest/src" && dpkg-checkbuilddeps) || fail "the Build-Depends are not installed"
  local jobs
  jobs=$(nproc)
  [ "$jobs" -le 4 ] || jobs=4
  # ccache, where the machine has it, only saves time: the flags and the sources are the package's.
  if command -v ccache >/dev/null; then
    export CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_BASEDIR=$dest/src
  fi
  (cd "$dest/src" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc -b >"$dest/build.log" 2>&1) ||
    { tail -40 "$dest/build.log" >&2; fail "dpkg-buildpackage (log: $dest/build.log)"; }
  if grep -n "warning:" "$dest/build.log" >&2; then fail "the package build warns (above)"; fi

  # Every compile and every link of the package's programs has the hardening flags.
  local compiles links flag
  compiles=$(grep -E '^\[[0-9]+/[0-9]+\] .*\+\+ .* -c ' "$dest/build.log" || true)
  local programs='(quillmere[-a-z]*|picture_encoder|raster_font_generator|article_sgr)'
  links=$(grep -E "^\[[0-9]+/[0-9]+\] .*\+\+ .* -o [^ ]*/?$programs " "$dest/build.log" | grep -v -- ' -c ' || true)
  [ -n "$compiles" ] || fail "no compile in the build log"
  [ -n "$links" ] || fail "no link in the build log"
  local wanted
  wanted=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS; \
           DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)
  for flag in $wanted; do
    [[ $flag == -ffile-prefix-map=* ]] && continue
    if grep -v -e " $flag " <<<"$compiles" | grep -q .; then fail "a compile lacks $flag"; fi
  done
  for flag in $(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS); do
    if grep -v -e " $flag " <<<"$links" | grep -q .; then fail "a link lacks $flag"; fi
  done

  local changes=("$dest"/quillmere_*.changes)
  [ -f "${changes[0]}" ] || fail "no .changes in $dest"
  lintian --fail-on error,warning --tag-display-limit 0 "${changes[0]}" >"$dest/lintian.log" 2>&1 ||
    { cat "$dest/lintian.log" >&2; fail "lintian"; }
  if grep -E '^[EW]: ' "$dest/lintian.log" >&2; then fail "lintian reports the above"; fi

  local arch deb depends library
  arch=$(dpkg --print-architecture)
  deb=$dest/quillmere_${version}_${arch}.deb
  [ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$dest")"
  field() { dpkg-deb --field "$deb" "$1"; }
  [ "$(field Package)" = quillmere ] || fail "Package: $(field Package)"
  [ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
  [ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
  depends=$(field Depends)
  for library in libc6 libncursesw6 libtinfo6 libstdc++6 libpng16-16; do
    [[ ", $depends," == *", $library "* || ", $depends," == *", $library,"* ]] ||
      fail "Depends lacks $library: $depends"
  done
  dpkg-deb --extract "$deb" "$dest/root"
  # The package holds /usr and nothing beside it.
  [ "$(ls -A "$dest/root")" = usr ] || fail "the package holds $(ls -A "$dest/root")"
}

rm -rf "$dest"
mkdir -p "$dest"
case $mode in
install)
  log=$(cmake --install "$build" --prefix "$dest" 2>&1) || fail "cmake --install: $log"
  prefix=$dest
  own_files=share/doc/quillmere/LICENSE
  ;;
deb)
  build_package
  prefix=$dest/root/usr
  own_files="share/doc/quillmere/changelog.gz
share/doc/quillmere/copyright"
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac

listed() { (cd "$1" && find . -name "$2" -type f | sed "s|^\./|$3|"); }
# The programs on the path.
programs="quillmere quillmere-pack quillmere-shot quillmere-votes"
expected=$(LC_ALL=C sort <<END
bin/quillmere
bin/quillmere-pack
bin/quillmere-shot
bin/quillmere-votes
lib/cgi-bin/quillmere-vote-cgi
libexec/quillmere/quillmere-serve
share/doc/quillmere/README.md
share/doc/quillmere/editors-guide.md
share/doc/quillmere/examples/apache-vote.conf
share/doc/quillmere/examples/lighttpd-vote-fastcgi.conf
share/doc/quillmere/examples/lighttpd-vote.conf
share/doc/quillmere/examples/nginx-vote.conf
share/doc/quillmere/examples/sshd_config.example
$(listed "$source_dir/issue/articles" '*.txt' share/doc/quillmere/examples/articles/)
$(listed "$source_dir/issue/art" '*.ans' share/doc/quillmere/examples/art/)
$(listed "$source_dir/doc/pictures" '*.png' share/doc/quillmere/pictures/)
$own_files
share/man/man1/quillmere-pack.1.gz
share/man/man1/quillmere-shot.1.gz
share/man/man1/quillmere-votes.1.gz
share/man/man1/quillmere.1.gz
share/man/man8/quillmere-vote-cgi.8.gz
share/quillmere/qm1.dat
END
)
found=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
[ "$found" = "$expected" ] || fail "the tree holds:
$found
where it should hold:
$expected"

for program in libexec/quillmere/quillmere-serve lib/cgi-bin/quillmere-vote-cgi; do
  [ -x "$prefix/$program" ] || fail "$program is not executable"
done
for program in $programs; do
  [ -x "$prefix/bin/$program" ] || fail "$program is not executable"
  "$prefix/bin/$program" --help </dev/null | grep -q "^usage: $program " || fail "$program --help"
done
for program in $programs; do
  [ "$("$prefix/bin/$program" --version </dev/null)" = "$program $version" ] || fail "$program --version"
done
cmp -s "$prefix/share/quillmere/qm1.dat" "$build/issue/qm1.dat" || fail "the sample issue differs from the build's"
# The reader needs no C++ runtime at run time: what it uses of one is in its own image; nor ncursesw,
# which it loads only for a terminal that needs ncurses' screen. (Not under the sanitizers, whose
# runtimes bring the shared C++ one.)
if ! grep -q '^QUILLMERE_SANITIZE:BOOL=ON$' "$build/CMakeCache.txt"; then
  needed=$(readelf -d "$prefix/bin/quillmere" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  [ -n "$needed" ] || fail "readelf names no library the reader needs"
  for library in $needed; do
    case $library in
    libstdc++.so* | libgcc_s.so* | libm.so* | libncursesw.so*) fail "the reader needs $library (it needs: $(echo $needed))" ;;
    esac
  done
fi
for page in quillmere.1 quillmere-pack.1 quillmere-shot.1 quillmere-votes.1 quillmere-vote-cgi.8; do
  installed=$prefix/share/man/man${page##*.}/$page.gz
  gzip -dc "$installed" | cmp -s - "$source_dir/doc/$page" || fail "$page.gz is not doc/$page"
  gzip -dc "$installed" | grep -q "^\.TH .* \"Quillmere $version\"" || fail "$page does not name version $version"
done
# The door's command finds the reader from where it is installed.
grep -q 'reader="${0%/\*}/../../bin/quillmere"' "$prefix/libexec/quillmere/quillmere-serve" ||
  fail "the installed quillmere-serve does not start ../../bin/quillmere"
"$here/doc_links.sh" "$prefix/share/doc/quillmere" || fail "a link of the installed documentation leads nowhere"
echo "ok: $mode tree in $prefix"
