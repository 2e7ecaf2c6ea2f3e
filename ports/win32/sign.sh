#!/bin/sh
# Signs a Windows program or module in place (Authenticode, SHA-256, with osslsigncode) with a certificate
# and its private key in PEM files. The release build calls it for keystrand.exe and its language modules,
# and makensis for the uninstaller and the setup; a copy of the signed file goes where the fourth argument
# says, when there is one.
#   sign.sh <certificate.pem> <key.pem> <file> [copy]
set -eu
cert=$1
key=$2
file=$3
signed="$file.signed"
rm -f "$signed"
osslsigncode sign -certs "$cert" -key "$key" -h sha256 -n Keystrand -in "$file" -out "$signed" >/dev/null
mv -f "$signed" "$file"
if [ -n "${4:-}" ]; then
    cp -f "$file" "$4"
fi
