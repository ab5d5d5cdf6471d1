# Helpers shared by the load benchmarks; sourced, not run.

# A free TCP port on the loopback address.
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# Waits up to 30 s until something listens on 127.0.0.1:PORT.
wait_port() {
  for _ in $(seq 1 300); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# utime + stime of a process, in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# The EXIT trap of a bench that runs one server at a time: stops the server
# SERVER_PID when one is set, then removes the working folder WORK.
stop_server_and_remove_work() {
  if [ -n "${SERVER_PID:-}" ]; then
    kill "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}

# The data directory vorand-demo makes under a PROGRAMDATA root.
demo_data_dir() { echo "$1/QuorvelSoftware/Vorand"; }

# The auth token of a login as the demo user on 127.0.0.1:PORT, or nothing.
#   login_token PORT PASSWORD
login_token() {
  curl -s -D - -o /dev/null -X POST -H "vor-auth-username: demo" -H "vor-auth-password: $2" \
    "http://127.0.0.1:$1/v1/rest/auth" | tr -d '\r' | awk -F': ' 'tolower($1)=="vor-auth-token"{print $2}'
}
