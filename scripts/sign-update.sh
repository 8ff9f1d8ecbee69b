#!/usr/bin/env bash
# Signs an update tree for SlipRenew: scripts/sign-update.sh KEY.pem FOLDER
# FOLDER is what the server publishes as /WrenGZ/ (or an update package on disk): its
# UpdateCnt.txt, CLIENT/ and SQL/. Each [CLIENT] and [SQL] line of the catalogue gets the
# size and SHA-256 of the file it names (FOLDER/<TAG>/<remote name>), written after the
# remote name; then the catalogue is signed with the Ed25519 key in KEY.pem (made by
# scripts/make-update-key.sh and kept outside the project) into FOLDER/UpdateCnt.sig.
set -euo pipefail
key=${1:?usage: scripts/sign-update.sh KEY.pem FOLDER}
folder=${2:?usage: scripts/sign-update.sh KEY.pem FOLDER}
catalogue="$folder/UpdateCnt.txt"
/usr/bin/python3 - "$catalogue" "$folder" <<'PY'
import hashlib, os, sys
path, folder = sys.argv[1], sys.argv[2]
data = open(path, 'rb').read()
bom = data.startswith(b'\xef\xbb\xbf')
if bom:
    data = data[3:]
out = []
for line in data.split(b'\n'):
    cr = line.endswith(b'\r')
    body = line[:-1] if cr else line
    entry = body[10:]
    if entry.startswith(b'[') and b']' in entry:
        tag = entry[1:entry.index(b']')]
        fields = entry[entry.index(b']') + 1:].split(b'\t')
        if tag in (b'CLIENT', b'SQL') and len(fields) >= 2:
            remote = fields[1].decode('gbk')
            f = os.path.join(folder, tag.decode(), remote)
            blob = open(f, 'rb').read()
            fields = fields[:2] + [str(len(blob)).encode(), hashlib.sha256(blob).hexdigest().encode()]
            body = body[:10] + entry[:entry.index(b']') + 1] + b'\t'.join(fields)
    out.append(body + (b'\r' if cr else b''))
open(path, 'wb').write((b'\xef\xbb\xbf' if bom else b'') + b'\n'.join(out))
PY
openssl pkeyutl -sign -inkey "$key" -rawin -in "$catalogue" | base64 -w0 > "$folder/UpdateCnt.sig"
