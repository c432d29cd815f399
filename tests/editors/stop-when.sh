# Sourced by the editor checks. stop_when RUNNER SECONDS TEST...: waits until the command TEST...
# succeeds, the process RUNNER (a process group's leader, started with setsid) ends, or SECONDS
# pass, looking twice a second; then ends RUNNER's process group (the editor, Xvfb, xvfb-run).
stop_when() {
  local runner=$1 seconds=$2 _; shift 2
  for _ in $(seq $((seconds * 2))); do
    "$@" && break
    kill -0 "$runner" 2>/dev/null || break
    sleep 0.5
  done
  kill -- -"$runner" 2>/dev/null
  wait "$runner" 2>/dev/null
}
