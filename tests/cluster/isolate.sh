# Sourced first by a test that starts servers or reaches for hosts: runs the
# test again in a network namespace of its own, where only the loopback is
# up, so no traffic can leave this machine whatever a daemon binds or a host
# name resolves to. Exits 77 (skipped) where no namespace can be made.
if [[ "${ZORVEK_ISOLATED:-}" != 1 ]]; then
  if command -v unshare >/dev/null && command -v ip >/dev/null && unshare --net true 2>/dev/null; then
    exec unshare --net env ZORVEK_ISOLATED=1 bash "$0" "$@" </dev/null
  fi
  echo "${0##*/}: no network namespace of its own can be made here (unshare --net as root, ip); skipped" >&2
  exit 77
fi
ip link set lo up
