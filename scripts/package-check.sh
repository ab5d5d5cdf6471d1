#!/usr/bin/env bash
# The Debian package as an administrator meets it, on this machine (as root):
# builds it (scripts/package.sh), runs lintian, installs it with dpkg -i,
# checks files, owners, modes and the service account, makes a demo database
# with the installed vorand-demo, starts the installed server as the vorand
# account on a free loopback port, logs in and reads a customer over HTTP,
# stops it, purges the package and checks that nothing of it is left.
#
# Cleans up after itself whatever happens (the package purged, the account
# and the data directory gone). Refuses to run where the package, the account
# or the data directory exist already: it never touches a real installation.
#
#   BUILD_DIR=build scripts/package-check.sh
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build}
DATA_ROOT=/var/lib/QuorvelSoftware
DATA_DIR=$DATA_ROOT/Vorand
UNIT=/lib/systemd/system/VorandLiteServer.service

say() { echo "package-check: $*"; }
fail() { echo "package-check: FAILED: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "needs root (dpkg -i, the service account)"
if dpkg-query -W -f='${Status}' vorandlite 2>/dev/null | grep -q installed ||
   dpkg-query -W -f='${Status}' vorandtest 2>/dev/null | grep -q installed ||
   getent passwd vorand >/dev/null || getent group vorand >/dev/null || [ -e "$DATA_DIR" ]; then
  fail "vorandlite, vorandtest, the account vorand or $DATA_DIR exists already; not touching it"
fi

work=$(mktemp -d)
server_pid=""
cleanup() {
  local rc=$?
  set +e
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid"
    for _ in $(seq 1 50); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.2; done
    kill -KILL "$server_pid" 2>/dev/null
  fi
  for pkg in vorandtest vorandlite; do
    if dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'ok installed\|config-files\|half'; then
      dpkg --purge "$pkg" >/dev/null 2>&1
    fi
  done
  getent passwd vorand >/dev/null && userdel vorand
  getent group vorand >/dev/null && groupdel vorand
  rm -rf "$DATA_DIR"
  rmdir "$DATA_ROOT" 2>/dev/null
  rm -rf "$work"
  if [ $rc -ne 0 ]; then echo "package-check: cleaned up after a failure" >&2; fi
  exit $rc
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# expect_stat PATH "MODE OWNER GROUP"
expect_stat() {
  local got
  got=$(stat -c '%a %U %G' "$1") || fail "$1 is missing"
  [ "$got" = "$2" ] || fail "$1 is '$got', expected '$2'"
}

# --- build and lint -------------------------------------------------------------
mapfile -t debs < <(BUILD_DIR="$BUILD_DIR" OUT_DIR="$work/debs" bash scripts/package.sh)
server_deb=""
client_deb=""
for deb in "${debs[@]}"; do
  case "$(basename "$deb")" in
    vorandlite_*_*.deb) server_deb=$deb ;;
    vorandtest_*_*.deb) client_deb=$deb ;;
  esac
done
[ -n "$server_deb" ] || fail "scripts/package.sh wrote no vorandlite package"
say "built ${debs[*]##*/}"
dpkg-deb --info "$server_deb" | sed -n 's/^ Depends:/  depends:/p'

if command -v lintian >/dev/null 2>&1; then
  # Errors fail the check; warnings and notes are shown.
  lintian --fail-on error --tag-display-limit 0 "${debs[@]}" || fail "lintian reports errors"
  say "lintian: no errors"
else
  fail "lintian is not installed (scripts/setup.sh installs it)"
fi

# --- install ----------------------------------------------------------------------
dpkg -i "$server_deb" >/dev/null || fail "dpkg -i $server_deb"
say "installed $(dpkg-query -W -f='${Package} ${Version}' vorandlite)"

for program in /usr/sbin/VorandLite /usr/bin/vorand-config /usr/bin/vorand-accounts /usr/bin/vorand-backup \
               /usr/bin/vorand-demo; do
  expect_stat "$program" "755 root root"
done
expect_stat "$UNIT" "644 root root"
expect_stat /lib/systemd/system/VorandLiteServer@.service "644 root root"
expect_stat /usr/share/doc/vorandlite/examples/oracle-environment.conf "644 root root"
grep -qx 'Type=notify' "$UNIT" || fail "the unit does not wait for the server's READY=1"
expect_stat /usr/share/doc/vorandlite/README.md.gz "644 root root"
expect_stat /usr/share/doc/vorandlite/copyright "644 root root"
grep -qx 'User=vorand' "$UNIT" || fail "the unit does not run as vorand"
grep -qx 'RestartPreventExitStatus=78' "$UNIT" || fail "the unit restarts a failed preparation"

IFS=: read -r _ _ uid gid _ home shell < <(getent passwd vorand) || fail "no account vorand"
[ "$uid" -lt 1000 ] || fail "vorand is not a system account (uid $uid)"
[ "$(getent group vorand | cut -d: -f3)" = "$gid" ] || fail "vorand's group is not vorand"
[ "$home" = "$DATA_DIR" ] || fail "vorand's home is $home"
case "$shell" in */nologin|/bin/false) ;; *) fail "vorand has the login shell $shell" ;; esac
expect_stat "$DATA_ROOT" "755 root root"
expect_stat "$DATA_DIR" "750 vorand vorand"
expect_stat "$DATA_DIR/Logs" "750 vorand vorand"
if command -v systemd-analyze >/dev/null 2>&1; then
  systemd-analyze verify "$UNIT" || fail "systemd-analyze verify $UNIT"
  systemd-analyze verify /lib/systemd/system/VorandLiteServer@check.service ||
    fail "systemd-analyze verify VorandLiteServer@.service"
fi
say "files, modes, account and data directory as expected"

# --- demo database (as root, into the service's directory) -------------------------
# Below the kernel's range of ephemeral ports, so that no outgoing connection
# of another program can hold the port between this check and the server's
# bind (seen as "the port is already in use").
ephemeral_low=$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768)
[ "$ephemeral_low" -gt 21000 ] 2>/dev/null || ephemeral_low=32768
port=""
for _ in $(seq 1 50); do
  candidate=$((20000 + RANDOM % (ephemeral_low - 20000)))
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then port=$candidate; break; fi
done
[ -n "$port" ] || fail "no free loopback port"
password="check-$RANDOM-$RANDOM-pw"
VORAND_DEMO_USER=demo VORAND_DEMO_PASSWORD="$password" \
  vorand-demo --root /var/lib --port "$port" --size 20 --iterations 1000 >"$work/demo.out" ||
  { cat "$work/demo.out"; fail "vorand-demo"; }
# Written by root, handed to the service account.
expect_stat "$DATA_DIR/vorand.secrets" "600 vorand vorand"
expect_stat "$DATA_DIR/Vorand.cfg" "$(stat -c '%a' "$DATA_DIR/Vorand.cfg") vorand vorand"
expect_stat "$DATA_DIR/VorandDemo.db" "600 vorand vorand"
# The directory keeps the package's mode and owner; the hint names the service.
expect_stat "$DATA_DIR" "750 vorand vorand"
grep -q 'systemctl start VorandLiteServer' "$work/demo.out" ||
  { cat "$work/demo.out"; fail "vorand-demo's closing hint does not name the service"; }
# A second run replaces nothing without --force.
cfg_before=$(sha256sum "$DATA_DIR/Vorand.cfg" "$DATA_DIR/VorandDemo.db")
demo_status=0
vorand-demo --root /var/lib --port "$port" --size 20 --iterations 1000 >"$work/demo2.out" 2>&1 ||
  demo_status=$?
[ "$demo_status" = "3" ] || { cat "$work/demo2.out"; fail "a second vorand-demo exited $demo_status, not 3"; }
[ "$(sha256sum "$DATA_DIR/Vorand.cfg" "$DATA_DIR/VorandDemo.db")" = "$cfg_before" ] ||
  fail "a refused vorand-demo changed the configuration or the database"
say "demo database made with the installed vorand-demo (port $port); a second run is refused"

# --- the installed server as vorand ---------------------------------------------
# systemd is not there in CI: the account, no capabilities, a clean environment.
setpriv --reuid=vorand --regid=vorand --init-groups --inh-caps=-all --bounding-set=-all \
  env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin VORAND_BIND_ADDRESS=127.0.0.1 \
  /usr/sbin/VorandLite >"$work/server.out" 2>&1 &
server_pid=$!
url="http://127.0.0.1:$port/v1/rest"
up=""
for _ in $(seq 1 100); do
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.out"; fail "the server exited"; }
  if curl -s -o /dev/null "$url/customer"; then up=1; break; fi
  sleep 0.2
done
[ -n "$up" ] || { cat "$work/server.out"; fail "the server does not answer on port $port"; }
[ "$(ps -o user= -p "$server_pid")" = "vorand" ] || fail "the server does not run as vorand"

token=$(curl -s -D - -o /dev/null -X POST "$url/auth" \
          -H "vor-auth-username: demo" -H "vor-auth-password: $password" |
        tr -d '\r' | sed -n 's/^vor-auth-token: *//Ip')
[ -n "$token" ] || fail "login failed"
status=$(curl -s -o "$work/customer.json" -w '%{http_code}' -H "vor-auth-token: $token" \
           -H "Accept: application/json" "$url/customer?cols=Cust%20Sid,Last%20Name&limit=1")
[ "$status" = "200" ] || fail "reading a customer answered $status"
grep -q '"Last Name"' "$work/customer.json" || fail "no customer in $(head -c 300 "$work/customer.json")"
say "logged in and read a customer: $(head -c 120 "$work/customer.json")"

# --- backup while the server runs, a refused restore, a restore once it stopped -----
db="$DATA_DIR/VorandDemo.db"
backup="$DATA_DIR/VorandDemo-check.db"
vorand-backup "$db" backup "$backup" >"$work/backup.out" || { cat "$work/backup.out"; fail "vorand-backup backup"; }
expect_stat "$backup" "600 vorand vorand"
rc=0
vorand-backup "$db" restore "$backup" >"$work/restore.out" 2>&1 || rc=$?
[ "$rc" = "3" ] || { cat "$work/restore.out"; fail "a restore under the running server ended with $rc, not 3"; }
say "backup taken under the running server; its restore refused: $(head -c 120 "$work/restore.out")"

kill -TERM "$server_pid"
wait "$server_pid" || fail "the server's stop ended with status $?"
server_pid=""
vorand-backup "$db" restore "$backup" >"$work/restore.out" 2>&1 || { cat "$work/restore.out"; fail "vorand-backup restore"; }
expect_stat "$db" "600 vorand vorand"
expect_stat "$db-lock" "640 vorand vorand"
for side in "$db-wal" "$db-shm"; do [ ! -e "$side" ] || fail "$side left after the restore"; done
rm -f "$backup"
say "restored with the server stopped"
log=$(find "$DATA_DIR/Logs" -name 'VorandLiteServer_*.log' | head -n 1)
[ -n "$log" ] || fail "no log file"
expect_stat "$log" "640 vorand vorand"
say "the server stopped in order; its log $log is 0640"

# --- the client package ---------------------------------------------------------------
if [ -n "$client_deb" ]; then
  dpkg -i "$client_deb" >/dev/null || fail "dpkg -i $client_deb"
  expect_stat /usr/bin/VorandTest "755 root root"
  dpkg --purge vorandtest >/dev/null || fail "dpkg --purge vorandtest"
  [ ! -e /usr/bin/VorandTest ] || fail "/usr/bin/VorandTest left after purge"
  say "vorandtest installed and purged"
fi

# --- remove keeps the data, purge takes everything ---------------------------------------
dpkg --remove vorandlite >/dev/null || fail "dpkg --remove vorandlite"
[ -f "$DATA_DIR/vorand.secrets" ] || fail "remove deleted the data directory"
getent passwd vorand >/dev/null || fail "remove deleted the account"
dpkg --purge vorandlite >/dev/null || fail "dpkg --purge vorandlite"
for path in /usr/sbin/VorandLite /usr/bin/vorand-config /usr/bin/vorand-accounts /usr/bin/vorand-backup \
            /usr/bin/vorand-demo \
            "$UNIT" /usr/share/doc/vorandlite "$DATA_DIR" "$DATA_ROOT"; do
  [ ! -e "$path" ] || fail "$path left after purge"
done
! getent passwd vorand >/dev/null || fail "the account vorand left after purge"
! getent group vorand >/dev/null || fail "the group vorand left after purge"
! dpkg-query -W -f='${Status}' vorandlite 2>/dev/null | grep -q 'installed\|config-files' ||
  fail "dpkg still lists vorandlite"
say "purged: nothing left"
say "OK"
