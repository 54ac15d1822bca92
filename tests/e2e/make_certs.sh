#!/usr/bin/env bash
# Writes a throwaway certificate authority and a server certificate signed by it into
# the folder $1: ca.crt, server.crt and server.key. The end-to-end tests trust ca.crt
# inside their namespace only, and the test server presents server.crt for every host
# name the tests use.
set -euo pipefail

out=${1:?usage: make_certs.sh FOLDER}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$work/ca.key" 2>/dev/null
openssl req -x509 -new -key "$work/ca.key" -sha256 -days 3650 -subj "/CN=Corvana end-to-end test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -out "$work/ca.crt"

openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$work/server.key" 2>/dev/null
openssl req -new -key "$work/server.key" -subj "/CN=corvana.test" -out "$work/server.csr"
cat >"$work/server.ext" <<'EOF'
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:corvana.test, DNS:www.corvana.test, DNS:other.test, DNS:localhost, IP:127.0.0.1
EOF
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.crt" -CAkey "$work/ca.key" -CAcreateserial \
  -sha256 -days 3650 -extfile "$work/server.ext" -out "$work/server.crt" 2>/dev/null

# Moved into place last, so that an interrupted run leaves no half set behind.
mv "$work/server.key" "$work/server.crt" "$work/ca.crt" "$out/"
