# settled_shot WINDOW SCREENSHOT (sourced by the scripts that take pictures)
# Saves a picture of WINDOW ("root": the whole screen) once its painting has
# settled: pictures are taken until two in a row are the same, for at most 20 s.
settled_shot() {
  local window=$1 shot=$2 previous current tries=0
  previous=$(mktemp --suffix=.rgb) current=$(mktemp --suffix=.rgb)
  import -window "$window" "$previous"
  while :; do
    import -window "$window" "$current"
    cmp -s "$previous" "$current" && break
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || { echo "the window never stopped changing"; break; }
    mv "$current" "$previous"
    current=$(mktemp --suffix=.rgb)
  done
  rm -f "$previous" "$current"
  mkdir -p "$(dirname "$shot")"
  import -window "$window" "$shot"
}
