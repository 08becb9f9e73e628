#!/bin/sh
# Extracts one PPD of the openprinting corpus and gives it the press's maker
# and model, so that the panes accept it: extract_corpus_ppd.sh DRIVER URI OUT
set -e
driver=$1 uri=$2 out=$3
"$driver" cat "$uri" |
  sed -e 's/^\*Manufacturer:.*/*Manufacturer: "TORVAND"/' \
      -e 's/^\*ModelName:.*/*ModelName: "TORVAND quellix PRESS R4400"/' > "$out.tmp"
grep -q '^\*UIConstraints' "$out.tmp"
mv "$out.tmp" "$out"
