#!/bin/bash
# fluxgrain-editor-files' command line: --help (or -h) prints the usage on standard output with
# status 0; an option it does not know, no argument or two are refused with the usage line on
# standard error and status 2, and write nothing: no folder named after the option.
# usage: editor-files-args.sh PROGRAM WORK_DIR
set -u
[ $# -eq 2 ] || { echo "usage: $0 PROGRAM WORK_DIR" >&2; exit 2; }
program=$1 work=$2
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
usage="usage: fluxgrain-editor-files OUT | --user"
failed=0

# expect STATUS STDOUT_FIRST_LINE STDERR ARGS...: the run's status, its first line of output and
# its whole standard error.
expect() {
  local status=$1 first=$2 err=$3
  shift 3
  "$program" "$@" >out.txt 2>err.txt
  local got=$?
  if [ "$got" != "$status" ] || [ "$(head -n 1 out.txt)" != "$first" ] || [ "$(cat err.txt)" != "$err" ]; then
    echo "FAIL: fluxgrain-editor-files $*: status $got (expected $status)"
    echo "  standard output: $(head -n 1 out.txt)"
    echo "  standard error: $(cat err.txt)"
    failed=1
  else
    echo "ok: fluxgrain-editor-files $*"
  fi
  rm -f out.txt err.txt
}

expect 0 "$usage" "" --help
expect 0 "$usage" "" -h
expect 2 "" "fluxgrain-editor-files: unknown option '--hlep'
$usage" --hlep
expect 2 "" "fluxgrain-editor-files: unknown option '-o'
$usage" -o
expect 2 "" "$usage"
expect 2 "" "$usage" out --user
expect 2 "" "$usage" --help out

left=$(ls -A)
if [ -n "$left" ]; then
  echo "FAIL: the refused runs wrote: $left"
  failed=1
fi
exit $failed
