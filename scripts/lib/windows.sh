# shellcheck shell=bash
# What the Windows build's parts share: the cache they build into, the source packages
# they build from, and the cross toolchain. Source this file, set WIN_ARCH (x86_64, or
# i686 for 32-bit Windows), then:
#
#   win_setup                       the cache's folders and the CMake toolchain file
#   win_deb_src                     apt's deb-src lines, beside its binary lines
#   win_source PACKAGE              unpacks Debian's source of PACKAGE once; prints its folder
#   win_key NAME VERSION [INPUTS]   prints NAME-VERSION-<digest>: the digest is of the
#                                   toolchain file and the INPUTS (files or words)
#   win_built PREFIX                whether PREFIX was built to the end (its stamp)
#   win_stamp PREFIX                marks PREFIX as built to the end
#
# The cache is ${VORMILA_WINDOWS_CACHE:-${XDG_CACHE_HOME:-~/.cache}/vormila-windows}.
# Each part installs into a prefix of its own, named by win_key, so a change of a
# version, of a build's options or of this file builds that part again beside the old
# one; a prefix without its stamp is a build that stopped half way, removed and
# built again.

WIN_CACHE=${VORMILA_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vormila-windows}
WIN_ARCH=${WIN_ARCH:-x86_64}
WIN_JOBS=${VORMILA_WINDOWS_JOBS:-$(nproc)}

win_setup() {
  WIN_TRIPLE=$WIN_ARCH-w64-mingw32
  WIN_SRC=$WIN_CACHE/src
  WIN_TOOLCHAIN=$WIN_CACHE/$WIN_TRIPLE.cmake
  mkdir -p "$WIN_SRC"
  # The posix thread model's compilers, by their full names: the plain names are
  # alternatives that may point at the win32 ones.
  WIN_CC=$WIN_TRIPLE-gcc-posix
  WIN_CXX=$WIN_TRIPLE-g++-posix
  local new=$WIN_TOOLCHAIN.new
  cat >"$new" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR $WIN_ARCH)
set(CMAKE_C_COMPILER $WIN_CC)
set(CMAKE_CXX_COMPILER $WIN_CXX)
set(CMAKE_RC_COMPILER $WIN_TRIPLE-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$WIN_TRIPLE \${VORMILA_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
  # Rewritten only when it changes, so that builds which depend on it stay built.
  if cmp -s "$new" "$WIN_TOOLCHAIN"; then rm -f "$new"; else mv "$new" "$WIN_TOOLCHAIN"; fi
}

# Debian's source packages need deb-src lines with the same Signed-By as the binary
# ones (a plain deb-src line makes apt-get update fail on the conflict). They are
# written beside each deb822 file of the system's, from its own fields.
win_deb_src() {
  local file out sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  local changed=0
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -e "$file" ] || continue
    case "$file" in *-vormila-src.sources) continue ;; esac
    grep -q '^Types:.*deb-src' "$file" && continue
    grep -q '^Types:.*\bdeb\b' "$file" || continue
    out=${file%.sources}-vormila-src.sources
    local text
    text=$(awk '/^Types:/ { print "Types: deb-src"; next } { print }' "$file")
    if [ ! -e "$out" ] || [ "$(cat "$out")" != "$text" ]; then
      printf '%s\n' "$text" | "${sudo[@]}" tee "$out" >/dev/null
      changed=1
    fi
  done
  if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list &&
    ! grep -q '^deb-src ' /etc/apt/sources.list; then
    out=/etc/apt/sources.list.d/sources-list-vormila-src.list
    local text
    text=$(sed -n 's/^deb /deb-src /p' /etc/apt/sources.list)
    if [ ! -e "$out" ] || [ "$(cat "$out")" != "$text" ]; then
      printf '%s\n' "$text" | "${sudo[@]}" tee "$out" >/dev/null
      changed=1
    fi
  fi
  if [ "$changed" -eq 1 ] || ! apt-get source --print-uris qt6-base >/dev/null 2>&1; then
    "${sudo[@]}" apt-get update -q >&2
  fi
}

# Unpacks Debian's source of PACKAGE into the cache, once per version, and prints the
# folder. The version is the newest that apt offers today.
win_source_version() {
  apt-cache showsrc "$1" | awk '/^Version:/ { print $2 }' | sort -V | tail -n 1
}

win_source() {
  local package=$1 version dir
  version=$(win_source_version "$package")
  [ -n "$version" ] || { echo "windows: no source package $package" >&2; return 1; }
  dir=$WIN_SRC/$package-$version
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir" "$dir.tmp"
    mkdir -p "$dir.tmp"
    (cd "$dir.tmp" && apt-get source -q --download-only "$package=$version" >&2 &&
      dpkg-source --no-check -x ./*.dsc src >&2)
    mv "$dir.tmp/src" "$dir"
    rm -rf "$dir.tmp"
    touch "$dir/.unpacked"
  fi
  printf '%s\n' "$dir"
}

# The version apt offers of PACKAGE's source, without Debian's revision or epoch.
win_upstream_version() {
  win_source_version "$1" | awk '{ v = $1; sub(/^[0-9]+:/, "", v); sub(/-[^-]*$/, "", v);
                                 sub(/\+dfsg.*$/, "", v); sub(/\+ds.*$/, "", v); print v }'
}

win_key() {
  local name=$1 version=$2 digest
  shift 2
  digest=$({
    cat "$WIN_TOOLCHAIN"
    local input
    for input in "$@"; do
      if [ -f "$input" ]; then cat "$input"; else echo "$input"; fi
    done
  } | sha256sum | cut -c1-12)
  printf '%s-%s-%s\n' "$name" "$version" "$digest"
}

win_built() {
  [ -f "$1/.built" ]
}

win_stamp() {
  touch "$1/.built"
}
