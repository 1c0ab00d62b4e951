#!/usr/bin/env bash
# Runs a command on an X server of its own, as `xvfb-run -a -s ARGS` does:
#   own-display.sh [-a] [-s SERVER-ARGS] COMMAND [ARGUMENT...]
# Xvfb picks the display number itself (-displayfd), where it can bind the
# socket. xvfb-run -a takes the first number without a lock file in /tmp, and
# runs started at the same moment take the same one: their programs then meet
# on one server, which goes away under them when its own run ends.
set -u
server_args="-screen 0 1280x1024x24"
while [ $# -gt 0 ]; do
  case "$1" in
    -a) shift ;;
    -s) server_args=$2; shift 2 ;;
    *) break ;;
  esac
done
command -v Xvfb >/dev/null || { echo "own-display.sh: Xvfb is missing" >&2; exit 77; }
ready=$(mktemp "${TMPDIR:-/tmp}/own-display-XXXXXX")
# shellcheck disable=SC2086  # the server's arguments are words, as xvfb-run takes them
Xvfb -displayfd 5 $server_args -nolisten tcp 5>"$ready" >/dev/null 2>&1 &
server=$!
for _ in $(seq 300); do
  [ -s "$ready" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$ready" ]; then
  echo "own-display.sh: Xvfb did not start" >&2
  kill "$server" 2>/dev/null
  rm -f "$ready"
  exit 1
fi
display=":$(head -n1 "$ready")"
rm -f "$ready"
DISPLAY=$display "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit $status
