#!/usr/bin/env bash
# Private SMTP servers on 127.0.0.1 for the mail tests (python3-aiosmtpd): a plain one and
# one offering STARTTLS with a self-signed certificate, both saving to build/smtp/maildir.
#   scripts/mail-server.sh start   prints the variables to export (SLIP_SMTP_PORT,
#                                   SLIP_SMTP_TLS_PORT, SLIP_SMTP_MAILDIR)
#   scripts/mail-server.sh stop
set -euo pipefail
cd "$(dirname "$0")/.."
dir="$PWD/build/smtp"

stop() {
  for f in "$dir"/*.pid; do
    [ -f "$f" ] || continue
    kill "$(cat "$f")" 2>/dev/null || true
    rm -f "$f"
  done
}

free_port() {
  /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

wait_port() {
  for _ in $(seq 100); do
    /usr/bin/python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', $1), 0.2)" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

case "${1:-}" in
start)
  stop
  /usr/bin/python3 -c 'import aiosmtpd' 2>/dev/null || { echo "# no python3-aiosmtpd" >&2; exit 1; }
  rm -rf "$dir"
  mkdir -p "$dir/maildir"
  openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 2 \
    -keyout "$dir/key.pem" -out "$dir/cert.pem" >/dev/null 2>&1
  plain=$(free_port)
  nohup /usr/bin/python3 tests/support/smtp_peer.py "$plain" "$dir/maildir" >"$dir/plain.log" 2>&1 &
  echo $! > "$dir/plain.pid"
  tls=$(free_port)
  nohup /usr/bin/python3 tests/support/smtp_peer.py "$tls" "$dir/maildir" "$dir/cert.pem" "$dir/key.pem" >"$dir/tls.log" 2>&1 &
  echo $! > "$dir/tls.pid"
  wait_port "$plain" && wait_port "$tls" || { stop; echo "# the SMTP servers did not start" >&2; exit 1; }
  echo "export SLIP_SMTP_PORT=$plain SLIP_SMTP_TLS_PORT=$tls SLIP_SMTP_MAILDIR=$dir/maildir"
  ;;
stop)
  stop
  ;;
*)
  echo "usage: $0 start|stop" >&2
  exit 2
  ;;
esac
