# shellcheck shell=bash
# libmpv for Windows, cross-built from Debian's source packages: FFmpeg, freetype,
# fribidi, harfbuzz and libass as static libraries, each in a prefix of its own, and
# mpv's libmpv-2.dll with all of them (and the compiler's runtime) linked in, so that
# the DLL needs only the DLLs Windows itself ships. Source scripts/lib/windows.sh
# first, then:
#
#   win_build_mpv     builds what is not built yet; sets WIN_MPV_PREFIX
#   win_check_mpv     cross-builds tests/windows/toolchain/mpvcheck.c against it and
#                     plays a clip made here, from a file, over HTTP and HTTPS, under
#                     Wine
#
# Each part's build folder is $WIN_CACHE/build/<its key>, removed once the part is
# stamped (its log is kept beside it); a failed build keeps it, with build.log.

# The part's build function and everything it is built against go into its key, so a
# change of options or of a dependency builds it again.
_win_mpv_part() {
  local var=$1 name=$2 package=$3 builder=$4
  shift 4
  local version src key prefix build start helpers=(_win_mpv_pkgconfig) helper rc=0
  version=$(win_upstream_version "$package") || return 1
  for helper in _win_mpv_meson _win_mpv_licence; do
    [[ $(declare -f "$builder") == *"$helper"* ]] && helpers+=("$helper")
  done
  key=$(win_key "$name" "$version" "$(declare -f "$builder" "${helpers[@]}")" "$@")
  prefix=$WIN_CACHE/$key
  printf -v "$var" '%s' "$prefix"
  export "${var?}"
  win_built "$prefix" && return 0
  src=$(win_source "$package") || return 1
  build=$WIN_CACHE/build/$key
  rm -rf "$prefix" "$build"
  mkdir -p "$build"
  # Debian's source folders are named with the epoch's colon, which make's VPATH and
  # some configure scripts take for a separator.
  ln -s "$src" "$build/src"
  _win_mpv_pkgconfig "$build" "$@"
  echo "windows: building $name $version into $prefix" >&2
  start=$SECONDS
  # In the background, because errexit is off in a subshell whose status is tested.
  (set -e && cd "$build" && "$builder" "$build/src" "$build" "$prefix") \
    </dev/null >"$build/build.log" 2>&1 &
  wait $! || rc=$?
  if [ "$rc" -ne 0 ]; then
    tail -n 40 "$build/build.log" >&2
    echo "windows: $name failed; its log is $build/build.log" >&2
    return 1
  fi
  win_stamp "$prefix"
  echo "windows: $name built in $((SECONDS - start)) s" >&2
  mv "$build/build.log" "$build.log"
  rm -rf "$build"
}

# A pkg-config that sees only the given prefixes and the cross zlib, and always
# answers for static linking.
_win_mpv_pkgconfig() {
  local build=$1 dirs=/usr/$WIN_TRIPLE/lib/pkgconfig prefix
  shift
  for prefix in "$@"; do
    [ -d "$prefix/lib/pkgconfig" ] && dirs=$prefix/lib/pkgconfig:$dirs
  done
  cat >"$build/pkg-config" <<EOF
#!/bin/sh
PKG_CONFIG_LIBDIR='$dirs' PKG_CONFIG_PATH= exec pkg-config --static "\$@"
EOF
  chmod +x "$build/pkg-config"
}

# A meson build with a cross file for the toolchain and that pkg-config.
_win_mpv_meson() {
  local src=$1 build=$2 prefix=$3 family=$WIN_ARCH
  shift 3
  [ "$WIN_ARCH" = i686 ] && family=x86
  cat >"$build/cross.ini" <<EOF
[binaries]
c = '$WIN_CC'
cpp = '$WIN_CXX'
ar = '$WIN_TRIPLE-ar'
strip = '$WIN_TRIPLE-strip'
windres = '$WIN_TRIPLE-windres'
pkgconfig = '$build/pkg-config'

[host_machine]
system = 'windows'
cpu_family = '$family'
cpu = '$WIN_ARCH'
endian = 'little'
EOF
  meson setup "$build/out" "$src" --cross-file "$build/cross.ini" --prefix "$prefix" \
    --libdir lib --buildtype release --wrap-mode nodownload "$@"
  ninja -C "$build/out" -j "$WIN_JOBS"
  ninja -C "$build/out" install
}

# Copies into PREFIX/share/licenses/NAME the licence FILES of source PACKAGE
# (relative to its folder, or absolute) and Debian's copyright file of it.
_win_mpv_licence() {
  local prefix=$1 name=$2 package=$3 dir src file
  shift 3
  dir=$prefix/share/licenses/$name
  mkdir -p "$dir"
  if [ -n "$package" ]; then
    src=$(win_source "$package")
    cp "$src/debian/copyright" "$dir/debian-copyright"
  fi
  for file in "$@"; do
    case "$file" in /*) cp "$file" "$dir/" ;; *) cp "$src/$file" "$dir/" ;; esac
  done
}

_win_mpv_build_ffmpeg() {
  local src=$1 build=$2 prefix=$3
  local decoders=(
    h264 hevc vp8 vp9 av1 mpeg1video mpeg2video mpegvideo mpeg4 h263 theora mjpeg png
    aac aac_latm mp3 mp3float mp2 mp2float opus vorbis flac ac3 eac3 dca 'pcm_*'
    srt subrip ass ssa webvtt mov_text microdvd subviewer pgssub dvdsub dvbsub
  )
  local demuxers=(
    mov matroska mpegts hls flv avi ogg wav mp3 aac flac srt ass webvtt microdvd concat
  )
  local parsers=(
    h264 hevc vp8 vp9 av1 mpegvideo mpeg4video mjpeg png aac aac_latm mpegaudio opus
    vorbis flac ac3 dca dvdsub dvbsub vp3
  )
  local protocols=(file http https tcp tls crypto hls data pipe)
  local bsfs=(
    h264_mp4toannexb hevc_mp4toannexb aac_adtstoasc extract_extradata
    vp9_superframe_split av1_frame_split null
  )
  local hwaccels=() codec api
  for codec in h264 hevc vp9 av1 mpeg2; do
    for api in d3d11va d3d11va2 dxva2; do hwaccels+=("${codec}_$api"); done
  done
  # FFmpeg's poll() for Windows, made of select(), watches a socket for errors only
  # when asked to (POLLERR); but Windows tells of a refused connection among the errors
  # alone, so a connection to a port nothing listens on waited out the whole timeout.
  # Every socket is watched for errors, as poll() does. On a copy of the source, which
  # the other builds share, configured from a folder of its own: Debian's configure
  # takes a src/ beside it for the source.
  cp -a "$src/." "$build/ffmpeg"
  src=$build/ffmpeg
  mkdir "$build/out"
  cd "$build/out"
  local support=$src/libavformat/os_support.c
  sed -i 's/^        if (fds\[i\]\.events & POLLERR)$/        \/* every socket, for errors *\//' \
    "$support"
  grep -q '/\* every socket, for errors \*/' "$support" || {
    echo "windows: FFmpeg's poll() is not as expected in $support" >&2
    return 1
  }
  local IFS=,
  # The filters stay as FFmpeg sets them by default: mpv's audio and video filters
  # are lavfi's, and what is left needs no outside library.
  "$src/configure" --prefix="$prefix" --enable-cross-compile --target-os=mingw32 \
    --arch="$WIN_ARCH" --cross-prefix="$WIN_TRIPLE-" --cc="$WIN_CC" --cxx="$WIN_CXX" \
    --pkg-config="$build/pkg-config" --enable-static --disable-shared \
    --disable-programs --disable-doc --disable-debug --disable-autodetect \
    --enable-w32threads --enable-zlib --enable-schannel --enable-d3d11va --enable-dxva2 \
    --disable-avdevice --disable-postproc --disable-muxers \
    --disable-decoders --enable-decoder="${decoders[*]}" \
    --disable-encoders --enable-encoder=png,mjpeg \
    --disable-demuxers --enable-demuxer="${demuxers[*]}" \
    --disable-parsers --enable-parser="${parsers[*]}" \
    --disable-protocols --enable-protocol="${protocols[*]}" \
    --disable-bsfs --enable-bsf="${bsfs[*]}" \
    --disable-hwaccels --enable-hwaccel="${hwaccels[*]}"
  unset IFS
  grep -qx "SRC_PATH=$src" ffbuild/config.mak || {
    echo "windows: FFmpeg's configure took another source than $src" >&2
    return 1
  }
  make -j "$WIN_JOBS"
  make install
}

_win_mpv_build_freetype() {
  local src=$1 build=$2 prefix=$3
  # With CMake, not meson: freetype's meson build marks its API dllexport even in a
  # static library, and libmpv-2.dll would export it. Without harfbuzz: harfbuzz is
  # built against freetype, not the other way round.
  cmake -G Ninja -S "$src" -B "$build/out" -DCMAKE_TOOLCHAIN_FILE="$WIN_TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DFT_REQUIRE_ZLIB=TRUE -DFT_DISABLE_BZIP2=TRUE -DFT_DISABLE_PNG=TRUE \
    -DFT_DISABLE_HARFBUZZ=TRUE -DFT_DISABLE_BROTLI=TRUE
  ninja -C "$build/out" -j "$WIN_JOBS"
  ninja -C "$build/out" install
}

_win_mpv_build_fribidi() {
  _win_mpv_meson "$@" --default-library static -Ddocs=false
}

_win_mpv_build_harfbuzz() {
  _win_mpv_meson "$@" --default-library static -Dfreetype=enabled -Dglib=disabled \
    -Dgobject=disabled -Dcairo=disabled -Dchafa=disabled -Dicu=disabled -Dtests=disabled \
    -Dintrospection=disabled -Ddocs=disabled -Dbenchmark=disabled
}

_win_mpv_build_libass() {
  local src=$1 build=$2 prefix=$3
  # DirectWrite finds the fonts; it is loaded at run time, so nothing is linked for it.
  "$src/configure" --host="$WIN_TRIPLE" --prefix="$prefix" --enable-static \
    --disable-shared --disable-fontconfig --enable-directwrite --disable-libunibreak \
    CC="$WIN_CC" CFLAGS=-O2 PKG_CONFIG="$build/pkg-config"
  make -j "$WIN_JOBS"
  make install
}

_win_mpv_build_mpv() {
  local src=$1 build=$2 prefix=$3 feature
  local off=(
    lua javascript libarchive libbluray dvdnav cdda vapoursynth rubberband uchardet
    lcms2 libplacebo vulkan shaderc spirv-cross d3d11 iconv libavdevice cplugins zimg
    jpeg sdl2 sdl2-audio sdl2-video sdl2-gamepad openal egl-angle manpage-build
    html-build pdf-build
  )
  local on=(gl gl-win32 direct3d wasapi win32-internal-pthreads zlib)
  local options=()
  for feature in "${off[@]}"; do options+=("-D$feature=disabled"); done
  for feature in "${on[@]}"; do options+=("-D$feature=enabled"); done
  # Static libraries first and the compiler's runtime linked in, so that the DLL
  # imports only Windows' own DLLs.
  _win_mpv_meson "$src" "$build" "$prefix" --default-library shared -Dprefer_static=true \
    -Dstrip=true -Dlibmpv=true -Dcplayer=false -Dtests=false -Dbuild-date=false \
    "${options[@]}" \
    -Dc_link_args="['-static', '-static-libgcc', '-static-libstdc++']"
  # The DLL holds all it was built against: users of mpv.pc need nothing else.
  sed -i -e '/^Requires.private:/d' -e '/^Libs.private:/d' "$prefix/lib/pkgconfig/mpv.pc"
  # The texts of what the DLL holds, for whoever ships it. mpv is built with its GPL
  # parts; FFmpeg without them (LGPL).
  _win_mpv_licence "$prefix" mpv mpv Copyright LICENSE.GPL LICENSE.LGPL
  _win_mpv_licence "$prefix" ffmpeg ffmpeg LICENSE.md COPYING.LGPLv2.1
  _win_mpv_licence "$prefix" freetype freetype LICENSE.TXT docs/FTL.TXT docs/GPLv2.TXT
  _win_mpv_licence "$prefix" fribidi fribidi COPYING
  _win_mpv_licence "$prefix" harfbuzz harfbuzz COPYING
  _win_mpv_licence "$prefix" libass libass COPYING
  _win_mpv_licence "$prefix" zlib "" /usr/share/doc/libz-mingw-w64-dev/copyright
  _win_mpv_licence "$prefix" mingw-w64 "" /usr/share/doc/mingw-w64-common/copyright
}

win_build_mpv() {
  _win_mpv_part WIN_FFMPEG_PREFIX ffmpeg ffmpeg _win_mpv_build_ffmpeg || return 1
  _win_mpv_part WIN_FREETYPE_PREFIX freetype freetype _win_mpv_build_freetype || return 1
  _win_mpv_part WIN_FRIBIDI_PREFIX fribidi fribidi _win_mpv_build_fribidi || return 1
  _win_mpv_part WIN_HARFBUZZ_PREFIX harfbuzz harfbuzz _win_mpv_build_harfbuzz \
    "$WIN_FREETYPE_PREFIX" || return 1
  _win_mpv_part WIN_LIBASS_PREFIX libass libass _win_mpv_build_libass \
    "$WIN_FREETYPE_PREFIX" "$WIN_FRIBIDI_PREFIX" "$WIN_HARFBUZZ_PREFIX" || return 1
  _win_mpv_part WIN_MPV_PREFIX mpv mpv _win_mpv_build_mpv "$WIN_FFMPEG_PREFIX" \
    "$WIN_FREETYPE_PREFIX" "$WIN_FRIBIDI_PREFIX" "$WIN_HARFBUZZ_PREFIX" \
    "$WIN_LIBASS_PREFIX" || return 1
}

# The check's client plays a clip of 2 s (H.264 and AAC in mp4, made here) from a file,
# over HTTP from a server on 127.0.0.1 and over HTTPS (Schannel) from another, under
# Wine in a prefix of its own, made anew, in WIN_MPV_CHECK_DIR
# (/tmp/vormila-mpvcheck-ARCH); each run prints what it played and how far, and must
# end at the end of the file.
win_check_mpv() {
  local root dir rc=0
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  # shellcheck source=scripts/lib/http.sh
  source "$root/scripts/lib/http.sh"
  # shellcheck source=scripts/lib/media.sh
  source "$root/scripts/lib/media.sh"
  win_build_mpv || return 1
  _win_mpv_check_dll "$WIN_MPV_PREFIX/bin/libmpv-2.dll" || return 1
  dir=${WIN_MPV_CHECK_DIR:-/tmp/vormila-mpvcheck-$WIN_ARCH}
  # A prefix of its own each time, made by the Wine installed now: one made before
  # wine32 was runs no 32-bit program.
  rm -rf "$dir/wine"
  mkdir -p "$dir/www"
  # shellcheck disable=SC2046 # pkg-config's words are meant to split
  "$WIN_CC" -std=c11 -O2 -Wall -Wextra -Werror "$root/tests/windows/toolchain/mpvcheck.c" \
    $(PKG_CONFIG_LIBDIR=$WIN_MPV_PREFIX/lib/pkgconfig pkg-config --cflags --libs mpv) \
    -static-libgcc -o "$dir/mpvcheck.exe" || return 1
  cp "$WIN_MPV_PREFIX/bin/libmpv-2.dll" "$dir/"
  media_clip "$dir/www/clip.mp4" 2 testsrc2=size=320x240:rate=25 sine=frequency=440 \
    -preset ultrafast >/dev/null || return 1
  cp "$dir/www/clip.mp4" "$dir/clip.mp4"
  local -x WINEPREFIX=${WIN_WINEPREFIX:-$dir/wine} WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml="
  http_start "$dir/www" "$dir/http.log" || return 1
  _win_mpv_https_start "$dir" || { http_stop; return 1; }
  local url
  for url in clip.mp4 "http://127.0.0.1:$http_port/clip.mp4" \
    "https://127.0.0.1:$_win_mpv_https_port/clip.mp4"; do
    echo "windows: mpvcheck $url" >&2
    (cd "$dir" && timeout 120 wine ./mpvcheck.exe "$url") || rc=1
  done
  _win_mpv_https_stop
  http_stop
  [ "$rc" -eq 0 ] && echo "windows: libmpv played the clip from a file, over HTTP and HTTPS" >&2
  return "$rc"
}

# Whether the DLL needs only DLLs that come with Windows (no compiler runtime, none of
# the libraries built here) and offers only libmpv's API.
_win_mpv_check_dll() {
  local dll=$1 dump imports foreign exports
  dump=$("$WIN_TRIPLE-objdump" -p "$dll") || return 1
  imports=$(awk '/DLL Name:/ { print $3 }' <<<"$dump" | paste -sd ' ')
  foreign=$(tr ' ' '\n' <<<"$imports" | awk '{ dll = tolower($0) }
    dll !~ /^(advapi32|avrt|bcrypt|dwmapi|gdi32|kernel32|msvcrt|ole32|opengl32|secur32|shell32|user32|winmm|ws2_32)\.dll$/' |
    paste -sd ' ')
  exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" |
    awk 'NR > 1 && NF >= 3 && $NF !~ /^mpv_/ { print $NF }' | paste -sd ' ')
  if [ -n "$foreign" ] || [ -n "$exports" ] || [ -z "$imports" ]; then
    [ -z "$foreign" ] || echo "windows: $dll needs DLLs Windows does not have: $foreign" >&2
    [ -z "$exports" ] || echo "windows: $dll exports what is not libmpv's: $exports" >&2
    [ -n "$imports" ] || echo "windows: $dll imports nothing: not a DLL?" >&2
    return 1
  fi
  echo "windows: $dll ($(stat -c %s "$dll") bytes) imports $imports" >&2
}

# An HTTPS server for DIR/www on 127.0.0.1 with a certificate made for it; mpv does
# not verify certificates unless told to (tls-verify), so a self-signed one does.
_win_mpv_https_start() {
  local dir=$1
  mkdir -p "$dir/tls"
  openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 \
    -addext subjectAltName=IP:127.0.0.1 -keyout "$dir/tls/key.pem" \
    -out "$dir/tls/cert.pem" 2>/dev/null || return 1
  /usr/bin/python3 -u -c '
import functools, http.server, ssl, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
server = http.server.HTTPServer(("127.0.0.1", 0), handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[2], sys.argv[3])
server.socket = context.wrap_socket(server.socket, server_side=True)
print("port", server.server_address[1])
server.serve_forever()' "$dir/www" "$dir/tls/cert.pem" "$dir/tls/key.pem" \
    </dev/null >"$dir/https.log" 2>&1 &
  _win_mpv_https_pid=$!
  if ! wait_until --pid "$_win_mpv_https_pid" 10 _win_mpv_https_told_port "$dir/https.log"; then
    cat "$dir/https.log" >&2
    _win_mpv_https_stop
    return 1
  fi
}

_win_mpv_https_told_port() {
  _win_mpv_https_port=$(sed -n 's/^port \([0-9]*\)$/\1/p' "$1")
  [ -n "$_win_mpv_https_port" ]
}

_win_mpv_https_stop() {
  if [ -n "${_win_mpv_https_pid-}" ]; then
    kill "$_win_mpv_https_pid" 2>/dev/null || true
    wait "$_win_mpv_https_pid" 2>/dev/null || true
  fi
  _win_mpv_https_pid=
}
