# shellcheck shell=bash
# The player cross-built for Windows, its installed folder, and its Qt tests run under
# Wine. Source scripts/lib/windows.sh first, run win_setup, and have WIN_QT_PREFIX and
# WIN_MARIADB_PREFIX (scripts/lib/windows-qt.sh) and WIN_MPV_PREFIX
# (scripts/lib/windows-mpv.sh) set; then:
#
#   win_build_player [--tests]   builds into WIN_BUILD (the tests too with --tests) and
#                                stages the installed folder into WIN_STAGE
#   win_unit_tests [CTEST_ARG...] runs the tests of win_build_player --tests under Wine
#
# WIN_BUILD is ${VORMILA_WINDOWS_BUILD:-<repository>/build/windows-$WIN_ARCH}, WIN_STAGE
# $WIN_BUILD/stage: vormila-player.exe, libmpv-2.dll and LICENSES/, the texts of what
# they hold, from the Debian source packages they are built from.
#
# Without WIN_MPV_PREFIX the program still builds, against the headers of Debian's
# libmpv-dev (the same version), and the stage has no libmpv-2.dll: the program loads
# the library when it first plays, so only the tests that play need it.

win_player_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

win_player_say() {
  echo "windows: $*" >&2
}

win_player_dirs() {
  WIN_BUILD=${VORMILA_WINDOWS_BUILD:-$win_player_root/build/windows-$WIN_ARCH}
  WIN_STAGE=$WIN_BUILD/stage
  export WIN_BUILD WIN_STAGE
}

# Whether WIN_MPV_PREFIX holds a finished libmpv.
win_player_have_mpv() {
  [ -n "${WIN_MPV_PREFIX:-}" ] && [ -f "$WIN_MPV_PREFIX/bin/libmpv-2.dll" ] &&
    [ -f "$WIN_MPV_PREFIX/include/mpv/client.h" ]
}

win_build_player() {
  local tests=OFF
  case "${1:-}" in
    --tests) tests=ON ;;
    '') ;;
    *) win_player_say "win_build_player: unknown option $1"; return 2 ;;
  esac
  win_player_dirs
  local missing
  for missing in WIN_TOOLCHAIN WIN_QT_PREFIX WIN_MARIADB_PREFIX; do
    if [ -z "${!missing:-}" ]; then
      win_player_say "$missing is not set: build Qt and Connector/C first (scripts/windows)"
      return 1
    fi
  done
  mkdir -p "$WIN_BUILD"

  # Qt's static libraries need ICU's after them.
  local prefixes=("$WIN_QT_PREFIX" ${WIN_ICU_PREFIX:+"$WIN_ICU_PREFIX"} "$WIN_MARIADB_PREFIX") mpv=()
  if win_player_have_mpv; then
    prefixes+=("$WIN_MPV_PREFIX")
  else
    # Only mpv/*.h: /usr/include itself would bring every Linux header with it.
    win_player_say "no libmpv for Windows yet: building against libmpv-dev's headers"
    rm -rf "$WIN_BUILD/mpv-headers"
    mkdir -p "$WIN_BUILD/mpv-headers"
    cp -r /usr/include/mpv "$WIN_BUILD/mpv-headers/"
    mpv=(-DVORMILA_MPV_INCLUDE_DIR="$WIN_BUILD/mpv-headers")
  fi
  # A build configured on other prefixes is configured anew: CMake keeps what it found
  # in its cache (FindICU's libraries, in an earlier Qt's prefix) whatever the prefix path.
  if [ -f "$WIN_BUILD/CMakeCache.txt" ] &&
    [ "$(cat "$WIN_BUILD/prefixes" 2>/dev/null)" != "${prefixes[*]}" ]; then
    win_player_say "the libraries changed: configuring $WIN_BUILD anew"
    rm -rf "$WIN_BUILD/CMakeCache.txt" "$WIN_BUILD/CMakeFiles"
  fi
  printf '%s\n' "${prefixes[*]}" >"$WIN_BUILD/prefixes"
  local pkgconfig=() prefix
  for prefix in "${prefixes[@]}"; do
    [ -d "$prefix/lib/pkgconfig" ] && pkgconfig+=("$prefix/lib/pkgconfig")
  done

  # The tests run under Wine through ctest (win_unit_tests sets up what this needs).
  cat >"$WIN_BUILD/wine-run" <<'EOF'
#!/bin/sh
# Runs a cross-built program under Wine, in the prefix win_unit_tests made.
if [ -z "$WINEPREFIX" ]; then
  echo "wine-run: WINEPREFIX is not set: run the tests with scripts/windows test" >&2
  exit 1
fi
# (win_unit_tests says why.)
umask 077
# Qt on Windows writes a test's lines and its warnings to the debugger unless a
# console is attached, which none is under ctest. Wine keeps Linux's QT_ variables from
# Windows programs, and gives them WINEQT_ ones without the WINE.
export WINEQT_FORCE_STDERR_LOGGING=1
exec wine "$@"
EOF
  chmod +x "$WIN_BUILD/wine-run"

  # Only the Windows prefixes' .pc files: nothing of Linux's may leak into the link.
  (
    IFS=:
    export PKG_CONFIG_LIBDIR="${pkgconfig[*]}"
    unset PKG_CONFIG_PATH PKG_CONFIG_SYSROOT_DIR
    IFS=';'
    cmake -S "$win_player_root" -B "$WIN_BUILD" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$WIN_TOOLCHAIN" \
      -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_PREFIX_PATH="${prefixes[*]}" \
      ${WIN_ICU_PREFIX:+-DICU_ROOT="$WIN_ICU_PREFIX"} \
      -DVORMILA_WINDOWS_PREFIXES="${prefixes[*]}" \
      -DQT_HOST_PATH=/usr \
      -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
      -DBUILD_TESTING="$tests" \
      -DCMAKE_CROSSCOMPILING_EMULATOR="$WIN_BUILD/wine-run" \
      "${mpv[@]}" >&2
  ) || return 1
  local targets=()
  [ "$tests" = ON ] || targets=(--target vormila-player)
  cmake --build "$WIN_BUILD" -j "$WIN_JOBS" "${targets[@]}" >&2 || return 1
  win_player_stage
}

# The folder as it is installed.
win_player_stage() {
  rm -rf "$WIN_STAGE"
  mkdir -p "$WIN_STAGE"
  # Stripped: the symbols are a third of a static Qt program.
  "$WIN_TRIPLE-strip" -o "$WIN_STAGE/vormila-player.exe" "$WIN_BUILD/vormila-player.exe" ||
    return 1
  if win_player_have_mpv; then
    cp "$WIN_MPV_PREFIX/bin/libmpv-2.dll" "$WIN_STAGE/"
  else
    win_player_say "stage without libmpv-2.dll (no WIN_MPV_PREFIX)"
  fi
  win_player_licences "$WIN_STAGE/LICENSES" || return 1
  win_player_say "staged $(du -sh "$WIN_STAGE" | cut -f1) in $WIN_STAGE"
}

# win_player_licence DIR NAME PACKAGE FILE...: FILE (paths in PACKAGE's Debian source,
# with its debian/copyright always, as debian-copyright) into DIR/NAME.
win_player_licence() {
  local dir=$1/$2 package=$3 source file
  shift 3
  source=$(win_source "$package") || return 1
  mkdir -p "$dir"
  for file in debian/copyright "$@"; do
    if [ ! -f "$source/$file" ]; then
      win_player_say "no $file in the source of $package"
      return 1
    fi
    # Debian's copyright file by a name of its own: mpv's source has a Copyright too,
    # the same name to Windows, which does not tell case.
    if [ "$file" = debian/copyright ]; then
      cp "$source/$file" "$dir/debian-copyright"
    else
      cp "$source/$file" "$dir/$(basename "$file")"
    fi
  done
}

win_player_licences() {
  local dir=$1 part
  mkdir -p "$dir"
  cp "$win_player_root/package/copyright" "$dir/vormila-player-copyright.txt"
  cp /usr/share/common-licenses/GPL-3 "$dir/GPL-3.0-or-later.txt"
  win_player_licence "$dir" Qt qt6-base LICENSES/LGPL-3.0-only.txt LICENSES/GPL-2.0-only.txt \
    LICENSES/GPL-3.0-only.txt LICENSES/Qt-GPL-exception-1.0.txt || return 1
  # What Qt has bundled and the program holds: the text of each, with Qt's note of
  # where it comes from and under which licence.
  local qt
  qt=$(win_source qt6-base) || return 1
  for part in blake2 double-conversion easing freetype harfbuzz-ng icc libjpeg libpng md4 \
    md4c md5 pcre2 rfc6234 sha1 sha3 tinycbor zlib; do
    mkdir -p "$dir/Qt/3rdparty/$part"
    find "$qt/src/3rdparty/$part" -maxdepth 2 -type f \( -iname '*licen[cs]e*' -o \
      -iname 'copying*' -o -name FTL.TXT -o -name qt_attribution.json \) \
      -exec cp -t "$dir/Qt/3rdparty/$part" {} +
  done
  win_player_licence "$dir" ICU icu LICENSE || return 1
  win_player_licence "$dir" MariaDB-Connector-C mariadb libmariadb/COPYING.LIB || return 1
  if win_player_have_mpv; then
    win_player_licence "$dir" FFmpeg ffmpeg LICENSE.md COPYING.LGPLv2.1 COPYING.GPLv2 \
      COPYING.GPLv3 || return 1
    win_player_licence "$dir" libass libass COPYING || return 1
    win_player_licence "$dir" FreeType freetype LICENSE.TXT docs/FTL.TXT docs/GPLv2.TXT ||
      return 1
    win_player_licence "$dir" FriBidi fribidi COPYING || return 1
    win_player_licence "$dir" HarfBuzz harfbuzz COPYING || return 1
    win_player_licence "$dir" mpv mpv Copyright LICENSE.GPL LICENSE.LGPL || return 1
    # What libmpv-2.dll and the program hold besides: zlib, and the compiler's runtime
    # (mingw-w64's, winpthreads, GCC's with its runtime library exception).
    local part
    for part in zlib mingw-w64; do
      [ -d "$WIN_MPV_PREFIX/share/licenses/$part" ] || {
        win_player_say "no licence of $part in $WIN_MPV_PREFIX"
        return 1
      }
      cp -r "$WIN_MPV_PREFIX/share/licenses/$part" "$dir/"
    done
  fi
  # Where the sources of all of it are: Debian's source packages, at these versions,
  # which scripts/windows builds from.
  {
    echo "The program's source: this repository. What it is built on, Debian's source"
    echo "packages (apt-get source PACKAGE=VERSION):"
    for part in qt6-base icu mariadb ffmpeg freetype fribidi harfbuzz libass mpv; do
      echo "  $part $(win_source_version "$part")"
    done
  } >"$dir/SOURCES.txt"
}

# win_unit_tests [CTEST_ARGUMENT...]: the tests under Wine on a private Xvfb, in a
# private Wine prefix, against a private MariaDB on 127.0.0.1; without libmpv, the tests
# that play are left out.
win_unit_tests() {
  win_player_dirs
  if [ ! -f "$WIN_BUILD/CTestTestfile.cmake" ] ||
    ! grep -q 'BUILD_TESTING:BOOL=ON' "$WIN_BUILD/CMakeCache.txt"; then
    win_player_say "no tests built in $WIN_BUILD: run win_build_player --tests first"
    return 1
  fi
  local run=$WIN_BUILD/test-run rc=0
  rm -rf "$run"
  mkdir -p "$run"
  (
    set -e
    # shellcheck source=scripts/lib/display.sh
    source "$win_player_root/scripts/lib/display.sh"
    bridge=
    # shellcheck disable=SC2317 # called by the trap
    cleanup() {
      [ -z "$bridge" ] || kill "$bridge" 2>/dev/null || true
      [ -z "${WINEPREFIX:-}" ] || wineserver -k 2>/dev/null || true
      "$win_player_root/scripts/testdb" stop "$run/db" || true
      [ -z "${temp:-}" ] || rm -rf "$temp"
      display_stop
    }
    trap cleanup EXIT

    "$win_player_root/scripts/testdb" start "$run/db" >&2
    # shellcheck disable=SC1091
    source "$run/db/env"
    display_start

    export WINEPREFIX=$run/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    # No sound card here; the prefix's own folders keep the settings and the memory
    # apart from anyone's.
    export VORMILA_AUDIO_OUTPUT=null
    # One server for the whole run, rather than one started and stopped per test;
    # first, or the one that making the prefix starts would be there already.
    mkdir -p "$WINEPREFIX"
    # Windows gives a file made in the user's profile the profile's access list, the
    # user's alone; Wine makes a file's list from its mode bits, and its server makes
    # the files: a private umask for it stands in for a private profile.
    umask 077
    wineserver --persistent
    wineboot --init >"$run/wineboot.log" 2>&1
    # The tests' temporary folders on a short path of Linux's (a server started in one
    # puts its socket there, and a socket's path has at most 107 bytes), through Wine's
    # drive Z:.
    local temp screen=${display_screen:-1280x800x24}
    temp=$(mktemp -d /tmp/vormila-wine.XXXXXX)
    {
      wine reg add 'HKCU\Environment' /v TEMP /d "Z:${temp//\//\\}" /f
      wine reg add 'HKCU\Environment' /v TMP /d "Z:${temp//\//\\}" /f
      # The windows placed, sized, maximized and made full screen as Windows does it:
      # inside Wine's own desktop, not each given to the X window manager, whose frames
      # and placement differ.
      wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f
      wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d "${screen%x*}" /f
    } >>"$run/wineboot.log" 2>&1
    # The desktop making the prefix started is not Wine's own: started again, the
    # server and its desktop take what was just set. The prefix's services started
    # here, not by the first test, whose output they would hold open for ctest.
    wineserver -k
    wineserver -w
    wineserver --persistent
    wineboot >>"$run/wineboot.log" 2>&1

    local labels=()
    if win_player_have_mpv; then
      # The clips the tests play, made on this side; Wine reads them through drive Z:.
      "$win_player_root/scripts/media" "$win_player_root/build/media" >&2
      export VORMILA_TEST_MEDIA=Z:$win_player_root/build/media
      export WINEPATH="Z:${WIN_MPV_PREFIX//\//\\}\\bin"
    else
      win_player_say "no libmpv for Windows: the tests that play are left out"
      labels=(-LE engine)
    fi

    # The fixtures' programs, run on this side for the tests under Wine.
    coproc BRIDGE { exec /usr/bin/python3 "$win_player_root/tests/support/hostbridge.py" \
      "$WINEPREFIX"; }
    bridge=$BRIDGE_PID
    local port
    read -r port <&"${BRIDGE[0]}"
    export VORMILA_TEST_HOST=127.0.0.1:$port

    export VORMILA_ARTIFACTS=$run/artifacts
    mkdir -p "$VORMILA_ARTIFACTS"
    ctest --test-dir "$WIN_BUILD" --output-on-failure --no-tests=error "${labels[@]}" "$@"
  ) || rc=$?
  return "$rc"
}
