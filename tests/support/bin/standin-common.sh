# Shared by the recording stand-ins for pigs, pigpiod, pgrep and sudo, which tests and the demo put
# first on PATH where the real commands do not exist.
#
#   ZK_STANDIN_DIR   directory for commands.log (one line per call: name and arguments) and the
#                    daemon's "pigpiod.running" marker; unset, nothing is recorded
#   ZK_STANDIN_FAIL  comma-separated command prefixes that exit with status 1, e.g. "pigs prs,pigpiod"

standin_record() {
  if [ -n "${ZK_STANDIN_DIR:-}" ]; then
    printf '%s\n' "$*" >>"$ZK_STANDIN_DIR/commands.log"
  fi
}

standin_should_fail() {
  line="$*"
  old_ifs=$IFS
  IFS=,
  for prefix in ${ZK_STANDIN_FAIL:-}; do
    case "$line" in
      "$prefix"*) IFS=$old_ifs; return 0 ;;
    esac
  done
  IFS=$old_ifs
  return 1
}
