#!/usr/bin/env bash
# Makes the key pair that signs update catalogues: scripts/make-update-key.sh KEY.pem
# The private key goes to KEY.pem (readable by its owner only), to be kept outside the
# project and every program folder; the line to put into IIS.INI's [Last] section, which
# SlipRenew verifies catalogues with, is printed.
set -euo pipefail
key=${1:?usage: scripts/make-update-key.sh KEY.pem}
[ -e "$key" ] && { echo "$key exists: not replaced" >&2; exit 1; }
umask 077
openssl genpkey -algorithm ed25519 -out "$key"
echo "UpdateKey=$(openssl pkey -in "$key" -pubout -outform DER | tail -c 32 | base64 -w0)"
