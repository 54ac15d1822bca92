#!/usr/bin/env bash
# Fetches the browser builds of the libraries that web applications save files with
# (FileSaver.js, jsPDF, SheetJS) from the npm registry into the folder $1, for the
# end-to-end tests that run them in a page. Each package is pinned to a version, and its
# tarball must match the checksum pinned here before anything is taken from it.
# When a fetch fails, the folder holds fetch-error.txt, which says why, in place of
# the libraries; the tests that need them fail with that text.
set -euo pipefail

out=${1:?usage: fetch_page_libraries.sh FOLDER}
# package, version, the tarball's npm integrity string, the file taken from it
libraries=(
  "file-saver 2.0.5 sha512-P9bmyZ3h/PRG+Nzga+rbdI4OEpNDzAVyy74uVO9ATgzLK6VtAsYybF/+TOCvrc0MO793d6+42lLyZTw7/ArVzA== dist/FileSaver.min.js"
  "jspdf 4.2.1 sha512-YyAXyvnmjTbR4bHQRLzex3CuINCDlQnBqoSYyjJwTP2x9jDLuKDzy7aKUl0hgx3uhcl7xzg32agn5vlie6HIlQ== dist/jspdf.umd.min.js"
  "xlsx 0.18.5 sha512-dmg3LCjBPHZnQp5/F/+nnTa+miPJxUXB6vtk42YjBBKayDNagxGEeIdWApkYPOf3Z3pm3k62Knjzp7lMeTEtFQ== dist/xlsx.full.min.js"
)

mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fetch() {
  if ! command -v npm >/dev/null; then
    echo "npm is not installed (scripts/deps.sh --tests installs it)"
    return 1
  fi
  local entry name version integrity file tarball actual
  for entry in "${libraries[@]}"; do
    read -r name version integrity file <<<"$entry"
    # npm pack fetches a registry package's tarball as it is, and runs none of its scripts.
    if ! tarball=$(cd "$work" && npm pack --loglevel=error --ignore-scripts --fetch-retries=1 \
      --fetch-timeout=60000 "$name@$version" 2>"$work/npm.log"); then
      echo "npm could not fetch $name@$version:"
      cat "$work/npm.log"
      return 1
    fi
    actual="sha512-$(openssl dgst -sha512 -binary "$work/$tarball" | base64 -w0)"
    if [[ "$actual" != "$integrity" ]]; then
      echo "$name@$version does not match its pinned checksum: $actual"
      return 1
    fi
    tar -xzf "$work/$tarball" -C "$work" "package/$file"
    mv "$work/package/$file" "$work/$(basename "$file")"
  done
}

rm -f "$out/fetch-error.txt"
if ! fetch >"$work/error.txt" 2>&1; then
  mv "$work/error.txt" "$out/fetch-error.txt"
  echo "fetch_page_libraries.sh: the tests that run the libraries will fail:" >&2
  cat "$out/fetch-error.txt" >&2
  exit 0
fi
# Moved into place last, so that a fetch that fails half way leaves no mixed set; dated
# now, not as in the tarball, so that the build sees them newer than this script.
for entry in "${libraries[@]}"; do
  read -r _ _ _ file <<<"$entry"
  touch "$work/$(basename "$file")"
  mv "$work/$(basename "$file")" "$out/"
done
