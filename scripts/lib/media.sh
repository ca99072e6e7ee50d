# shellcheck shell=bash
# Clips and HLS streams for the tests, the demo and the benchmarks, made with ffmpeg.
# Source this file, then:
#
#   media_clip FILE SECONDS VIDEO AUDIO [OPTION...]
#   media_stream DIR FFMPEG_ARGUMENT...
#   media_ladder DIR SECONDS VIDEO SEGMENT KEYFRAMES SOUND RENDITION...
#
# Each makes what it makes under a temporary name and renames it into place, so an
# interrupted run leaves no half-made file behind that the next run would keep, and
# does nothing when it is there already. Each prints what it made.

# FILE, an mp4 of SECONDS seconds of the lavfi sources VIDEO and AUDIO: H.264/yuv420p and
# stereo AAC, encoded with the further ffmpeg OPTIONs (a preset, a bit rate), the index at
# the front (+faststart), which mpv needs to play a file served without byte ranges.
# Readable by every user: the bench's other players run as another.
media_clip() {
  local out=$1 seconds=$2 video=$3 audio=$4
  shift 4
  [ -e "$out" ] && return 0
  local part
  part="$(dirname "$out")/.$(basename "$out" .mp4).part.mp4"
  ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "$video" -f lavfi -i "$audio" -t "$seconds" "$@" \
    -c:v libx264 -pix_fmt yuv420p -c:a aac -ac 2 -movflags +faststart "$part"
  chmod a+r "$part"
  mv -f "$part" "$out"
  echo "$out"
}

# DIR, what ffmpeg writes when run in it with these arguments (an HLS stream: its
# playlists and segments).
media_stream() {
  local out=$1
  shift
  [ -e "$out" ] && return 0
  local part
  part="$(dirname "$out")/.$(basename "$out").part"
  rm -rf "$part"
  mkdir -p "$part"
  (cd "$part" && ffmpeg -nostdin -hide_banner -loglevel error -y "$@")
  mv -f "$part" "$out"
  echo "$out"
}

# DIR, an adaptive stream of SECONDS seconds of the lavfi source VIDEO, whose renditions
# (WxH:KBIT, each scaled from VIDEO) are at constant bit rates (x264 pads with filler
# where the picture needs fewer bits), in segments of SEGMENT seconds with a keyframe
# every KEYFRAMES frames: master.m3u8, v0.m3u8, v0_000.ts... SOUND is RATE:KBIT, a tone of
# that sample rate in AAC of that bit rate beside each rendition, or "none" for the
# picture alone.
media_ladder() {
  local out=$1 seconds=$2 video=$3 segment=$4 keyframes=$5 sound=$6
  shift 6
  local n=$# split="" maps=() rates=() streams=() audio=() i=0 rendition
  if [ "$sound" != none ]; then
    audio=(-f lavfi -i "sine=frequency=440:sample_rate=${sound%%:*}:duration=$seconds")
  fi
  for rendition in "$@"; do
    local size=${rendition%%:*} kbit=${rendition##*:}
    split+="[v$i]scale=${size/x/:}[s$i];"
    maps+=(-map "[s$i]")
    streams+=("v:$i")
    if [ "$sound" != none ]; then
      maps+=(-map 1:a)
      streams[i]+=",a:$i"
    fi
    rates+=("-b:v:$i" "${kbit}k" "-minrate:v:$i" "${kbit}k" "-maxrate:v:$i" "${kbit}k"
      "-bufsize:v:$i" "$((kbit / 2))k")
    i=$((i + 1))
  done
  local outs="" j
  for ((j = 0; j < n; j++)); do outs+="[v$j]"; done
  local encoded=(-c:v libx264 -preset ultrafast -x264-params nal-hrd=cbr -g "$keyframes"
    -keyint_min "$keyframes" -sc_threshold 0 "${rates[@]}")
  [ "$sound" != none ] && encoded+=(-c:a aac -b:a "${sound##*:}k" -ac 2)
  media_stream "$out" -f lavfi -i "$video:duration=$seconds" "${audio[@]}" \
    -filter_complex "[0:v]split=$n$outs;${split%;}" "${maps[@]}" "${encoded[@]}" \
    -f hls -hls_time "$segment" -hls_playlist_type vod -master_pl_name master.m3u8 \
    -var_stream_map "${streams[*]}" -hls_segment_filename "v%v_%03d.ts" "v%v.m3u8"
}
