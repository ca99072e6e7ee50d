# shellcheck shell=bash
# The player's own libraries for Windows, cross-built from Debian's source packages:
# ICU, a static Qt 6 on it, and MariaDB's Connector/C. Source scripts/lib/windows.sh,
# call win_setup, source this file, then:
#
#   win_build_icu       ICU, static, with U_STATIC_IMPLEMENTATION; sets WIN_ICU_PREFIX
#   win_build_qt        qtbase, static, win32-g++ on that ICU; sets WIN_QT_PREFIX
#   win_build_mariadb   Connector/C, static, TLS by Schannel; sets WIN_MARIADB_PREFIX
#
# Each installs into a prefix of its own in the cache, named by win_key from the
# source's version and the options below, and returns at once when that prefix is
# stamped. Builds happen in $WIN_PARTS_BUILD (build/windows-parts-$WIN_ARCH here),
# removed once installed; a build's output goes to its log there, and its tail is
# printed when it fails.

win_qt_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
WIN_PARTS_BUILD=${WIN_PARTS_BUILD:-$win_qt_root/build/windows-parts-$WIN_ARCH}

win_qt_say() {
  echo "windows: $*" >&2
}

# win_part_run LOG COMMAND...: runs COMMAND with its output in LOG; on failure says
# so with LOG's tail.
win_part_run() {
  local log=$1
  shift
  if ! "$@" >>"$log" 2>&1; then
    tail -n 40 "$log" >&2
    win_qt_say "failed: $* (the whole output is in $log)"
    return 1
  fi
}

# win_part_begin PREFIX BUILD: empties what a build that stopped half way left.
win_part_begin() {
  rm -rf "$1" "$2"
  mkdir -p "$1" "$2"
}

# ICU's build tools, built for this machine: the cross build runs them to package
# its data. A build tree, not an install, is what ICU's --with-cross-build reads.
win_icu_host_options=(--disable-tests --disable-samples --disable-extras --disable-layoutex
                      --disable-icu-config)
# The cross build: static libraries only, and no tools (they would be Windows
# programs that nothing here runs). The data is linked in as a library.
win_icu_options=(--enable-static --disable-shared --disable-tools --disable-tests
                 --disable-samples --disable-extras --disable-layoutex --disable-icu-config
                 --with-data-packaging=static)

# What of ICU's data the player's Qt uses, as a pattern of the data's item names:
# the character properties, normalization and case (the *.icu, *.nrm and *.spp at
# the top), the converters of GBK, GB18030 and Big5 (with the tables they build on)
# and their aliases, the break iterators, collation for root and Chinese, and the
# locale data of root and Chinese with what resolving a locale reads. The rest (the
# names of languages, regions, currencies, units and zones in every language, the
# other languages' locales and collations, number spell-out, transliteration) is
# some 23 of ICU's 31 MB, left out of every program linked with it.
win_icu_keep='^(coll/(root|zh|zh_[A-Za-z_]*|res_index)\.res|coll/ucadata\.icu|brkitr/.*|[^/]*\.(icu|nrm|spp)'
win_icu_keep+='|(gb18030|windows-936-2000|windows-950-2000|ibm-1373_P100-2002|ibm-1383_P110-1999'
win_icu_keep+='|ibm-1386_P100-2001|ibm-1375_P100-2008|ibm-5471_P100-2006|ibm-950_P110-1999)\.cnv'
win_icu_keep+='|(root|zh|zh_[A-Za-z_]*|res_index|pool|supplementalData|likelySubtags|metadata'
win_icu_keep+='|keyTypeData|langInfo|plurals|numberingSystems|icuver|icustd|zoneinfo64|metaZones'
win_icu_keep+='|timezoneTypes|windowsZones)\.res)$'

# win_icu_data HOST SOURCE OUT: ICU's data archive in SOURCE, with only the items
# win_icu_keep names, into OUT, by the tools built in HOST.
win_icu_data() {
  local host=$1 archive out=$3 items
  archive=$(echo "$2"/source/data/in/icudt*l.dat)
  [ -f "$archive" ] || { win_qt_say "no ICU data archive in $2/source/data/in"; return 1; }
  items=$(LD_LIBRARY_PATH=$host/lib "$host/bin/icupkg" -l "$archive") || return 1
  # icupkg reads a list from a file only when its name ends in .lst or .txt; any
  # other name is taken for one item's, and nothing else is removed.
  grep -vE "$win_icu_keep" <<<"$items" >"${out%.dat}-removed.lst" || true
  # It refuses, naming them, to drop what a kept item depends on.
  LD_LIBRARY_PATH=$host/lib "$host/bin/icupkg" -r "${out%.dat}-removed.lst" "$archive" "$out" ||
    return 1
  local kept
  kept=$(LD_LIBRARY_PATH=$host/lib "$host/bin/icupkg" -l "$out" | wc -l)
  if [ "$kept" -ne "$(grep -cE "$win_icu_keep" <<<"$items")" ]; then
    win_qt_say "ICU's data kept $kept items, not the $(grep -cE "$win_icu_keep" <<<"$items") asked for"
    return 1
  fi
  win_qt_say "ICU's data: $(grep -cE "$win_icu_keep" <<<"$items") of $(wc -l <<<"$items") items," \
    "$(($(stat -c %s "$out") / 1024)) of $(($(stat -c %s "$archive") / 1024)) KiB"
}

# win_icu_data_object HOST DAT PREFIX VERSION: for 32-bit Windows, whose C names begin with
# an underscore, the data linked in as an object of its own. ICU's data build gives
# i686-w64-mingw32 the empty stub library instead (its pkgdata writes the data's
# object for this machine's naming), and a program linked with it has no converters,
# no collation, no break rules: no GBK.
win_icu_data_object() {
  local host=$1 dat=$2 prefix=$3 version=$4 work name
  work=$(dirname "$dat")/data-object
  name=icudt${version%%.*}
  mkdir -p "$work"
  # The package's items are named for its file (icudata/...): written again under the
  # name ICU looks its items up by.
  LD_LIBRARY_PATH=$host/lib "$host/bin/icupkg" "$dat" "$work/${name}l.dat" || return 1
  LD_LIBRARY_PATH=$host/lib "$host/bin/genccode" -a gcc-cygwin -d "$work" -e "$name" \
    "$work/${name}l.dat" || return 1
  "$WIN_CC" -c "$work"/*.S -o "$work/icudata.o" || return 1
  rm -f "$prefix/lib/libsicudt.a"
  "$WIN_TRIPLE-ar" rcs "$prefix/lib/libsicudt.a" "$work/icudata.o" || return 1
  "$WIN_TRIPLE-nm" "$prefix/lib/libsicudt.a" | grep -q ' [DR] _icudt[0-9]*_dat$' || {
    win_qt_say "ICU's data object for $WIN_TRIPLE names no _icudtNN_dat"
    return 1
  }
}

win_build_icu() {
  local src version host build log
  src=$(win_source icu) || return 1
  version=$(win_upstream_version icu)

  host=$WIN_CACHE/$(win_key icu-host "$version" "${win_icu_host_options[*]}" "$(gcc -dumpfullversion)")
  if ! win_built "$host"; then
    log=$WIN_PARTS_BUILD/icu-host.log
    win_part_begin "$host" "$host"
    : >"$log"
    win_qt_say "ICU $version's tools for this machine, in $host"
    (cd "$host" && win_part_run "$log" "$src/source/configure" "${win_icu_host_options[@]}" &&
      win_part_run "$log" make -j"$WIN_JOBS") || return 1
    win_stamp "$host"
  fi

  local data_object=
  [ "$WIN_ARCH" = i686 ] && data_object=$(declare -f win_icu_data_object)
  WIN_ICU_PREFIX=$WIN_CACHE/$(win_key icu "$version" "${win_icu_options[*]}" "$host" "$win_icu_keep" \
    ${data_object:+"$data_object"})
  export WIN_ICU_PREFIX
  win_built "$WIN_ICU_PREFIX" && return 0
  build=$WIN_PARTS_BUILD/icu
  log=$WIN_PARTS_BUILD/icu.log
  win_part_begin "$WIN_ICU_PREFIX" "$build"
  # ICU's data library installs into bin (as DLLs would), which it does not make.
  mkdir -p "$WIN_ICU_PREFIX/bin"
  : >"$log"
  win_qt_say "ICU $version for $WIN_TRIPLE, in $WIN_ICU_PREFIX"
  win_icu_data "$host" "$src" "$build/icudata.dat" || return 1
  # ICU's data makefile takes the archive it packages as a variable.
  (cd "$build" &&
    win_part_run "$log" "$src/source/configure" --host="$WIN_TRIPLE" --with-cross-build="$host" \
      --prefix="$WIN_ICU_PREFIX" "${win_icu_options[@]}" \
      CC="$WIN_CC" CXX="$WIN_CXX" CPPFLAGS=-DU_STATIC_IMPLEMENTATION &&
    win_part_run "$log" make -j"$WIN_JOBS" ICUDATA_SOURCE_ARCHIVE="$build/icudata.dat" &&
    win_part_run "$log" make install ICUDATA_SOURCE_ARCHIVE="$build/icudata.dat") || return 1
  win_icu_fix_prefix "$WIN_ICU_PREFIX" || return 1
  if [ -n "$data_object" ]; then
    win_icu_data_object "$host" "$build/icudata.dat" "$WIN_ICU_PREFIX" "$version" || return 1
  fi
  rm -rf "$build"
  win_stamp "$WIN_ICU_PREFIX"
}

# ICU's headers declare its functions dllimport unless U_STATIC_IMPLEMENTATION is
# defined, which every user of a static ICU would have to remember: the installed
# header defines it. On Windows ICU names its static libraries libsicuuc.a,
# libsicuin.a and (in bin, without the lib) sicudt.a, where CMake's FindICU and the
# linker's -l look for libicuuc.a, libicuin.a and libicudt.a: the data goes to lib,
# and the usual names are given to them all.
win_icu_fix_prefix() {
  local prefix=$1 header=$1/include/unicode/uconfig.h name
  [ -f "$header" ] || { win_qt_say "ICU installed no $header"; return 1; }
  {
    printf '#ifndef U_STATIC_IMPLEMENTATION\n#define U_STATIC_IMPLEMENTATION\n#endif\n'
    cat "$header"
  } >"$header.new" && mv "$header.new" "$header"
  if [ -f "$prefix/bin/sicudt.a" ]; then
    mv "$prefix/bin/sicudt.a" "$prefix/lib/libsicudt.a"
    rmdir "$prefix/bin" 2>/dev/null || true
  fi
  for name in uc in dt io tu; do
    if [ -f "$prefix/lib/libsicu$name.a" ]; then
      ln -sf "libsicu$name.a" "$prefix/lib/libicu$name.a"
    fi
  done
  # What Qt links: without them there is no ICU to speak of.
  for name in uc in dt; do
    [ -f "$prefix/lib/libicu$name.a" ] || { win_qt_say "ICU installed no lib$name"; return 1; }
  done
}

# qtbase's own copies of its third-party libraries, so that nothing of them has to
# come from elsewhere for Windows; -no-feature-tabletevent because Debian's tarball
# drops the Wintab header it needs, no Qt SQL because it drops the SQLite its
# default driver builds (the player speaks to its server through Connector/C).
# Testlib stays: the player's tests use QtTest.
win_qt_options=(-release -static -opengl desktop -icu -schannel -no-dbus
                -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-harfbuzz -qt-freetype
                -no-feature-tabletevent -no-feature-sql -nomake tests -nomake examples)

win_build_qt() {
  local src version build log icu_flags
  [ -n "${WIN_ICU_PREFIX-}" ] || win_build_icu || return 1
  src=$(win_source qt6-base) || return 1
  version=$(win_upstream_version qt6-base)
  WIN_QT_PREFIX=$WIN_CACHE/$(win_key qt "$version" "${win_qt_options[*]}" "$WIN_ICU_PREFIX")
  export WIN_QT_PREFIX
  win_built "$WIN_QT_PREFIX" && return 0
  build=$WIN_PARTS_BUILD/qt
  log=$WIN_PARTS_BUILD/qt.log
  win_part_begin "$WIN_QT_PREFIX" "$build"
  : >"$log"
  win_qt_say "Qt $version for $WIN_TRIPLE, in $WIN_QT_PREFIX"
  # Qt's ICU test programs and the consumers of its static libraries link ICU's
  # libraries after Qt's own, which ICU's data and common parts need in this order.
  icu_flags="-I$WIN_ICU_PREFIX/include"
  (cd "$build" &&
    win_part_run "$log" "$src/configure" -prefix "$WIN_QT_PREFIX" -xplatform win32-g++ \
      -qt-host-path /usr "${win_qt_options[@]}" -- -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$WIN_TOOLCHAIN" \
      -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
      -DVORMILA_WINDOWS_PREFIXES="$WIN_ICU_PREFIX" -DICU_ROOT="$WIN_ICU_PREFIX" \
      -DCMAKE_CXX_FLAGS="$icu_flags" &&
    win_part_run "$log" cmake --build . --parallel "$WIN_JOBS" &&
    win_part_run "$log" cmake --install .) || return 1
  win_qt_take_icu || return 1
  rm -rf "$build"
  win_stamp "$WIN_QT_PREFIX"
}

# A static Qt leaves ICU for its users to find: ICU's libraries and headers go into
# the Qt prefix, so that a build that finds Qt there finds the ICU it was built on.
win_qt_take_icu() {
  mkdir -p "$WIN_QT_PREFIX/lib" "$WIN_QT_PREFIX/include" &&
    cp -a "$WIN_ICU_PREFIX"/lib/lib*icu*.a "$WIN_QT_PREFIX/lib/" &&
    cp -a "$WIN_ICU_PREFIX/include/unicode" "$WIN_QT_PREFIX/include/"
}

# Connector/C: its own TLS on Schannel; the authentication plugins built into the
# library, none as DLLs (mysql_native_password is always in; shared memory, which
# cannot be left out, too); no GSSAPI, no clear
# text passwords, no remote file I/O. Windows 7's API level: with it Wine 8's crypt32
# accepts the certificate chain engine's structure that Connector/C hands it.
win_mariadb_options=(-DWITH_SSL=SCHANNEL -DWITH_UNIT_TESTS=OFF -DWITH_CURL=OFF
                     -DCLIENT_PLUGIN_CACHING_SHA2_PASSWORD=STATIC
                     -DCLIENT_PLUGIN_SHA256_PASSWORD=STATIC
                     -DCLIENT_PLUGIN_CLIENT_ED25519=STATIC
                     -DCLIENT_PLUGIN_DIALOG=OFF -DCLIENT_PLUGIN_MYSQL_CLEAR_PASSWORD=OFF
                     -DCLIENT_PLUGIN_AUTH_GSSAPI_CLIENT=OFF -DCLIENT_PLUGIN_PVIO_SHMEM=STATIC
                     -DCLIENT_PLUGIN_REMOTE_IO=OFF -DCLIENT_PLUGIN_ZSTD=OFF
                     "-DCMAKE_C_FLAGS=-D_WIN32_WINNT=0x0601 -DNTDDI_VERSION=0x06010000")

# The version of Connector/C in MariaDB's source folder $1, from its CMakeLists.txt.
win_mariadb_version() {
  awk -F'[ )]+' '/^SET\(CPACK_PACKAGE_VERSION_(MAJOR|MINOR|PATCH) / { v = v sep $2; sep = "." }
                 END { print v }' "$1/libmariadb/CMakeLists.txt"
}

win_build_mariadb() {
  local src version build log
  src=$(win_source mariadb) || return 1
  version=$(win_mariadb_version "$src")
  [ -n "$version" ] || { win_qt_say "no Connector/C version in $src/libmariadb"; return 1; }
  WIN_MARIADB_PREFIX=$WIN_CACHE/$(win_key mariadb-connector-c "$version" \
    "$(win_source_version mariadb)" "${win_mariadb_options[*]}")
  export WIN_MARIADB_PREFIX
  win_built "$WIN_MARIADB_PREFIX" && return 0
  build=$WIN_PARTS_BUILD/mariadb
  log=$WIN_PARTS_BUILD/mariadb.log
  win_part_begin "$WIN_MARIADB_PREFIX" "$build"
  : >"$log"
  win_qt_say "Connector/C $version for $WIN_TRIPLE, in $WIN_MARIADB_PREFIX"
  local tree=$src/libmariadb
  if [ "$WIN_ARCH" = i686 ]; then
    # On 32-bit Windows STDCALL is __stdcall, which Connector/C's definition of the
    # variadic mysql_load_plugin has and its declarations lack: GCC stops on the
    # conflicting types (a variadic function is cdecl whatever it says). The copy
    # built here drops it from the definition.
    tree=$WIN_PARTS_BUILD/mariadb-src
    rm -rf "$tree"
    cp -a "$src/libmariadb" "$tree"
    perl -0pi -e 's/\* STDCALL\nmysql_load_plugin\(MYSQL/*\nmysql_load_plugin(MYSQL/' \
      "$tree/libmariadb/ma_client_plugin.c.in"
  fi
  win_part_run "$log" cmake -S "$tree" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$WIN_TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$WIN_MARIADB_PREFIX" "${win_mariadb_options[@]}" &&
    win_part_run "$log" cmake --build "$build" --parallel "$WIN_JOBS" &&
    win_part_run "$log" cmake --install "$build" || return 1
  # It builds its DLL beside the static library, whatever it is told: gone, so that
  # nothing links it by mistake.
  rm -f "$WIN_MARIADB_PREFIX"/lib/mariadb/libmariadb.dll "$WIN_MARIADB_PREFIX"/lib/mariadb/liblibmariadb.dll.a
  win_mariadb_pc "$version" || return 1
  rm -rf "$build" "$WIN_PARTS_BUILD/mariadb-src"
  win_stamp "$WIN_MARIADB_PREFIX"
}

# Connector/C writes its pkg-config file only where it builds mariadb_config, which
# is not on Windows. This one names the static library and what it needs of
# Windows (sockets, Schannel and its certificates, the registry, paths), so that
# a build that asks pkg-config links it whole.
win_mariadb_pc() {
  local lib=$WIN_MARIADB_PREFIX/lib/mariadb
  [ -f "$lib/libmariadbclient.a" ] || lib=$WIN_MARIADB_PREFIX/lib
  [ -f "$lib/libmariadbclient.a" ] || { win_qt_say "Connector/C installed no libmariadbclient.a"; return 1; }
  mkdir -p "$WIN_MARIADB_PREFIX/lib/pkgconfig"
  cat >"$WIN_MARIADB_PREFIX/lib/pkgconfig/libmariadb.pc" <<PC
prefix=$WIN_MARIADB_PREFIX
libdir=$lib
includedir=\${prefix}/include/mariadb

Name: libmariadb
Description: MariaDB Connector/C, static, for Windows
Version: $1
Libs: -L\${libdir} -lmariadbclient -lsecur32 -lcrypt32 -lbcrypt -lws2_32 -lshlwapi -ladvapi32
Cflags: -I\${includedir}
PC
}
