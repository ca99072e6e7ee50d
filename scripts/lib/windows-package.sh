# shellcheck shell=bash
# The Windows program as users get it: its installer and its portable zip, and the
# end-to-end test of the installed program under Wine. Source scripts/lib/windows.sh
# first; then, with WIN_BUILD and WIN_STAGE set (scripts/lib/windows-player.sh):
#
#   win_package     $WIN_BUILD/dist/vormila-player-VERSION-win64-setup.exe (NSIS) and
#                   vormila-player-VERSION-win64.zip (win32 for WIN_ARCH=i686) (WIN_STAGE in a folder of that
#                   name); sets WIN_SETUP and WIN_ZIP
#   win_e2e         installs WIN_SETUP under Wine and runs tests/windows/e2e against the
#                   installed program; VORMILA_SCREENSHOT=FILE keeps a screenshot of it
#                   playing a title
#
# Both are reproducible: the same stage makes the same bytes (the files' times are
# the release date's, as in the Debian package, and no build time is stored).

# log_tail.
# shellcheck source=scripts/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

win_package_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

win_package_say() {
  echo "windows: $*" >&2
}

# The project's version, from the root CMakeLists.txt's project() line.
win_project_version() {
  sed -n 's/^project([^)]* VERSION \([0-9][0-9.]*\).*/\1/p' "$win_package_root/CMakeLists.txt"
}

# The release date, as seconds since 1970: what the zip's files are dated.
win_release_epoch() {
  local date
  date=$(sed -n 's/^set(VORMILA_RELEASE_DATE \([0-9-]*\))/\1/p' "$win_package_root/CMakeLists.txt")
  date -u -d "$date 00:00" +%s
}

# The program's icon as an .ico: the one the build made for the program, or one
# rendered here from the same picture.
win_package_icon() {
  local work=$1 out=$1/vormila-player.ico
  if [ -f "$WIN_BUILD/vormila-player.ico" ]; then
    printf '%s\n' "$WIN_BUILD/vormila-player.ico"
    return 0
  fi
  local size sizes=() svg=$win_package_root/app/data/vormila-player.svg
  for size in 16 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" "$svg" -o "$work/icon-$size.png" || return 1
    sizes+=("$work/icon-$size.png")
  done
  # Without the date chunks ImageMagick adds to the 256-pixel PNG inside, the same
  # picture makes the same file.
  convert "${sizes[@]}" -define png:exclude-chunks=date,time "$out" || return 1
  printf '%s\n' "$out"
}

# The licence page's text: the program's own licence, from the stage's LICENSES,
# with Windows' line ends (the page is a rich edit control).
win_package_licence() {
  local work=$1 name
  for name in vormila-player.txt vormila-player GPL-3.0-or-later.txt COPYING.txt; do
    if [ -f "$WIN_STAGE/LICENSES/$name" ]; then
      sed 's/\r*$/\r/' "$WIN_STAGE/LICENSES/$name" >"$work/licence.txt"
      printf '%s\n' "$work/licence.txt"
      return 0
    fi
  done
  win_package_say "no licence text of the program's in $WIN_STAGE/LICENSES"
  return 1
}

# The stage's files, one a line, relative to it, in one order on every machine.
win_stage_files() {
  (cd "$WIN_STAGE" && find . -type f -printf '%P\n' | LC_ALL=C sort)
}

# The installer's File lines ($1) and the uninstaller's Delete lines ($2) for the
# stage. NSIS reads $ and " in a name as its own: such a name is refused.
# shellcheck disable=SC2016 # $INSTDIR is NSIS's, written as it is
win_package_file_lists() {
  local files=$1 remove=$2 file dir last=
  : >"$files"
  : >"$remove"
  local dirs=()
  while IFS= read -r file; do
    case "$file" in
      *'$'* | *'"'* | *'`'*)
        win_package_say "a file name NSIS cannot take: $file"
        return 1
        ;;
    esac
    dir=$(dirname "$file")
    [ "$dir" = . ] && dir=
    if [ "$dir" != "$last" ] || [ ! -s "$files" ]; then
      printf 'SetOutPath "$INSTDIR%s"\n' "${dir:+\\${dir//\//\\}}" >>"$files"
      last=$dir
    fi
    printf 'File "%s"\n' "$WIN_STAGE/$file" >>"$files"
    printf 'Delete "$INSTDIR\\%s"\n' "${file//\//\\}" >>"$remove"
    while [ -n "$dir" ]; do
      dirs+=("$dir")
      [ "$dir" = "$(dirname "$dir")" ] && break
      dir=$(dirname "$dir")
      [ "$dir" = . ] && dir=
    done
  done < <(win_stage_files)
  # The deepest folders first; RMDir without /r leaves a folder that is not empty.
  if [ ${#dirs[@]} -gt 0 ]; then
    printf '%s\n' "${dirs[@]}" | LC_ALL=C sort -u -r | while IFS= read -r dir; do
      printf 'RMDir "$INSTDIR\\%s"\n' "${dir//\//\\}"
    done >>"$remove"
  fi
}

win_package() {
  : "${WIN_BUILD:?win_package needs WIN_BUILD}" "${WIN_STAGE:?win_package needs WIN_STAGE}"
  local version name work dist icon licence
  version=$(win_project_version)
  [ -n "$version" ] || { win_package_say "no version in CMakeLists.txt's project()"; return 1; }
  if [ ! -f "$WIN_STAGE/vormila-player.exe" ]; then
    win_package_say "no program in the stage, $WIN_STAGE"
    return 1
  fi
  local bits=64
  [ "${WIN_ARCH:-x86_64}" = i686 ] && bits=32
  name=vormila-player-$version-win$bits
  work=$WIN_BUILD/package
  dist=$WIN_BUILD/dist
  rm -rf "$work"
  mkdir -p "$work" "$dist"
  icon=$(win_package_icon "$work") || return 1
  licence=$(win_package_licence "$work") || return 1
  win_package_file_lists "$work/files.nsh" "$work/remove.nsh" || return 1

  WIN_SETUP=$dist/$name-setup.exe
  win_package_say "making $WIN_SETUP"
  makensis -V2 -NOCD -INPUTCHARSET UTF8 \
    -DVERSION="$version" -DBITS="$bits" -DSTAGE="$WIN_STAGE" -DICON="$icon" -DLICENCE="$licence" \
    -DFILES="$work/files.nsh" -DREMOVE="$work/remove.nsh" -DOUTFILE="$work/$name-setup.exe" \
    "$win_package_root/package/windows/vormila-player.nsi" >"$work/makensis.log" 2>&1 || {
    log_tail "$work/makensis.log" 40
    win_package_say "makensis failed"
    return 1
  }
  mv -f "$work/$name-setup.exe" "$WIN_SETUP"

  WIN_ZIP=$dist/$name.zip
  win_package_say "making $WIN_ZIP"
  local epoch
  epoch=$(win_release_epoch) || return 1
  mkdir -p "$work/zip"
  cp -r "$WIN_STAGE" "$work/zip/$name"
  # What varies between builds of the same files: their times, their modes, the order
  # a folder lists them in, the zip's extra fields (owners, Unix times).
  find "$work/zip/$name" -type d -exec chmod 0755 {} + -o -type f -exec chmod 0644 {} +
  find "$work/zip/$name" -exec touch -h -d "@$epoch" {} +
  rm -f "$work/setup.zip"
  (cd "$work/zip" && find "$name" | LC_ALL=C sort | TZ=UTC zip -X -q -9 -@ "$work/setup.zip") || {
    win_package_say "zip failed"
    return 1
  }
  mv -f "$work/setup.zip" "$WIN_ZIP"
  rm -rf "$work/zip"
  win_package_say "$(du -k "$WIN_SETUP" | cut -f1) KiB installer, $(du -k "$WIN_ZIP" | cut -f1) KiB zip," \
    "$(du -sk "$WIN_STAGE" | cut -f1) KiB installed"
}

win_e2e() {
  : "${WIN_SETUP:?win_e2e needs WIN_SETUP (win_package)}" "${WIN_STAGE:?win_e2e needs WIN_STAGE}"
  "$win_package_root/tests/windows/e2e/run-e2e" "$WIN_SETUP" "$WIN_STAGE"
}
