#!/bin/sh
# scripts/demo.sh BUILD_DIR: lays out the sample setup in BUILD_DIR/demo
# (anew), runs korridan there, shows the message it posted as the BBS shows
# it, and runs korridan again to show that nothing is announced twice.
set -eu

build=$(cd "${1:?usage: scripts/demo.sh BUILD_DIR}" && pwd)
korridan=$build/korridan
inspect=$build/korridan-inspect
demo=$build/demo
for tool in "$korridan" "$inspect"; do
  [ -x "$tool" ] || { echo "missing $tool (build first)" >&2; exit 1; }
done

rm -rf "$demo"
echo "== sample setup =="
"$inspect" sample "$demo"

# The BBS's CONFIG.SL2 lies in C:\BBS\, drive C: being the demo directory
# (the DRIVE line of its KORRIDAN.CFG).
cd "$demo"
SLBBS='C:\BBS\'
export SLBBS

echo "== korridan, first run =="
"$korridan"

new=$("$inspect" messages GENERAL | tail -n 1 | awk '{print $1}')
echo "== the new message $new in GENERAL, as the BBS shows it =="
"$inspect" show GENERAL "$new"

echo
echo "== korridan, second run: nothing new (its verdicts and totals) =="
second=$("$korridan")
printf '%s\n' "$second" | grep -E 'Allready hatched|files totalling'
