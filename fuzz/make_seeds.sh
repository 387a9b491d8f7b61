#!/bin/sh
# fuzz/make_seeds.sh BUILD_DIR: writes the seed corpora of fuzz/corpus
# from the sample setup of korridan-inspect, a run of korridan on it, the
# seed maker, and hand-made cases. BUILD_DIR is an ordinary build.
set -eu
build=$(cd "${1:?usage: fuzz/make_seeds.sh BUILD_DIR}" && pwd)
corpus=$(cd "$(dirname "$0")" && pwd)/corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/korridan-inspect" sample "$work/s" >/dev/null
(cd "$work/s" && SLBBS='C:\BBS\' "$build/korridan" >/dev/null)
s=$work/s

# Files already there that the script does not write (inputs a fuzz run
# found) are kept.
mkdir -p "$corpus/config" "$corpus/tic" "$corpus/line_encoding" "$corpus/index" \
  "$corpus/host_records" "$corpus/msgbase_reader" "$corpus/msgbase_save"

# --- KORRIDAN.CFG
c=$corpus/config
cp "$s/KORRIDAN.CFG" "$c/sample.cfg"
printf 'outbound OUT\\\nSub    GENERAL   \nSUB ANNOUNCEMENTS\nOUTBOUND \nFROM a\nFROM b\nNET x' >"$c/lf_lower_case.cfg"
printf ';only\r\n; comments\r\nnoblank\r\n leading\r\n' >"$c/comments.cfg"
printf 'TIC A\rEXTRA two\r\rSUB X\032SUB NOTREAD\r\n' >"$c/cr_ctrl_z.cfg"
i=0; : >"$c/too_many.cfg"
while [ $i -lt 52 ]; do printf 'OUTBOUND D%d\\\r\nSUB S%d\r\n' $i $i >>"$c/too_many.cfg"; i=$((i + 1)); done
{ printf 'EXTRA '; head -c 300 /dev/zero | tr '\0' 'e'; printf '\r\nSUB LAST\r\n'; } >"$c/long_line.cfg"
# A CR LF that falls across the reader's 4096-byte blocks.
{ printf 'EXTRA '; head -c 4089 /dev/zero | tr '\0' 'x'; printf '\r\nSUB AFTER\r\n'; } >"$c/block_edge.cfg"
printf 'DRIVE C: /tmp\r\nDRIVE Q:\r\nDRIVE 1: x\r\nTIC C:\\MAIL\\\r\n' >"$c/drive.cfg"

# --- TIC files (the outbound directory of the target holds FILE.ZIP,
# EMPTY.TXT, readme.1st, TWO WORDS.ARJ and two long names)
t=$corpus/tic
for f in "$s"/mail/tic/*/*.TIC; do
  sed 's/^File .*/File FILE.ZIP\r/' "$f" >"$t/$(basename "$f")"
done
printf 'Area TEST\r\nFile file.zip\r\nDesc %s\r\n' "$(head -c 250 /dev/zero | tr '\0' 'd')" >"$t/long_desc.tic"
printf 'Area TEST\r\nFile EMPTY.TXT\r\nDesc a b c d e f g h i j k l m n o p q r s t u v w x y z a b c d e f g h i j k l m n o p q r s t u v w x y z\r\n' >"$t/short_words.tic"
printf 'Area TEST\r\nFile readme.1st\r\nDesc %s\r\n' "$(head -c 49 /dev/zero | tr '\0' 'w') $(head -c 120 /dev/zero | tr '\0' 'v')" >"$t/blank_at_50.tic"
printf 'Area X\r\nFile TWO WORDS.ARJ\r\nLDesc no\r\nDesc x' >"$t/blank_name.tic"
printf 'Area X\r\nFile A_NAME_OF_FORTY_CHARACTERS_OR_SO_1.ZIP\r\nDesc one\r\n' >"$t/long_name.tic"
printf 'AREA X\r\nFile ..\\OUT\\FILE.ZIP\r\nDesc path\r\n' >"$t/path.tic"
printf 'File NOTHERE.ZIP\nDesc ' >"$t/not_found.tic"

# --- lines for EncodeLine (the documented examples and their edges)
l=$corpus/line_encoding
printf 'the cat' >"$l/the_cat"
printf 'Hello  world' >"$l/two_spaces"
printf 'nothing and you' >"$l/groups"
printf 'CRC' >"$l/crc"
printf -- '--------' >"$l/run"
printf 'ab-----' >"$l/run_at_end"
printf 'xxxxxxxxxxxxxy' >"$l/run_13"
printf 'a b ' >"$l/trailing_space"
printf '     end' >"$l/space_run"
printf '%s z' "$(head -c 32 /dev/zero | tr '\0' 'x')" >"$l/run_32"
printf 'tab\there the' >"$l/code_byte"
printf 'caf\351 the end' >"$l/high_byte"
: >"$l/empty"

# --- index: a count byte, keys (length byte, bytes), then the file
x=$corpus/index
printf '\002\005B.ZIP\005A.ZIP' >"$x/new_file"
{ printf '\001\010NEW1.ZIP'; cat "$s/Korridan.DAT"; } >"$x/sample"
{ printf '\003\014STARLN12.ZIP\004AAAA\050%s' "$(head -c 40 /dev/zero | tr '\0' 'K')"; cat "$s/Korridan.DAT"; } >"$x/sample_present"
# payload size 10, one node with its payload
{ printf '\001\001Z\012\000\000\000\001\000\000\000\000\000\000\000'
  printf '\000\000\000\000\000\000\000\000\000\000\000\000\000\001M'; head -c 35 /dev/zero; head -c 10 /dev/zero; } >"$x/payload_10"
# a reusable node: root 1, free chain head 2
{ printf '\001\001Z\000\000\000\000\001\000\000\000\002\000\000\000'
  printf '\000\000\000\000\000\000\000\000\000\000\000\000\000\001M'; head -c 35 /dev/zero
  printf '\000\000\000\000\000\000\000\000\000\000\000\000\000\001F'; head -c 35 /dev/zero; } >"$x/free_chain"
# a loop: node 1's greater link names node 1
{ printf '\001\001Z\000\000\000\000\001\000\000\000\000\000\000\000'
  printf '\000\000\000\000\000\000\000\000\000\001\000\000\000\001M'; head -c 35 /dev/zero; } >"$x/loop"

# an empty tree whose header asks for the largest payload: an insertion
# writes that many bytes (the target's scratch disk is full long before)
printf '\001\001A\377\377\377\177\000\000\000\000\000\000\000\000' >"$x/huge_payload"

# --- host records: a selector byte, then the file
h=$corpus/host_records
printf '\000' >"$h/sound_host"
{ printf '\200'; cat "$s/bbs/CONFIG.SL2"; } >"$h/sample_config"
{ printf '\001'; cat "$s/bbs/data/NODES.SL2"; } >"$h/nodes"
{ printf '\002'; head -c 700 /dev/zero; } >"$h/chat"
{ printf '\003'; cat "$s/bbs/data/SUBBOARD.SL2"; } >"$h/subboards"
{ printf '\004'; cat "$s/bbs/data/FILEDIR.SL2"; } >"$h/filedirs"
{ printf '\005'; cat "$s/bbs/data/USER.SL2"; } >"$h/user"
# node 2 of 3 nodes
{ printf '\000'; head -c 57 /dev/zero; printf '\002\000\003\000\310\000'; } >"$h/three_nodes"

# --- message bases: lengths of .HDR and .MSG, then .HDR, .MSG, .MBR
m=$corpus/msgbase_reader
"$build/fuzz/fuzz_seed_maker" "$m"
for b in GENERAL FILES; do
  d=$s/bbs/msg/$b
  hl=$(wc -c <"$d.HDR"); ml=$(wc -c <"$d.MSG")
  { printf "\\$(printf %o $((hl % 256)))\\$(printf %o $((hl / 256)))"
    printf "\\$(printf %o $((ml % 256)))\\$(printf %o $((ml / 256)))"
    cat "$d.HDR" "$d.MSG" "$d.MBR"; } >"$m/sample_$b.base"
done
# --- saving: an options byte (0: a new thread to ALL; 5: a reply to
# message 1, to a member), then a base as above
mkdir -p "$corpus/msgbase_save"
for f in "$m"/*.base; do
  for o in 0 5; do
    { printf "\\$(printf %o $o)"; cat "$f"; } >"$corpus/msgbase_save/$(basename "$f" .base)_$o.base"
  done
done
# --- Korridan.PND: a run whose SUB line names no subboard keeps its
# message pending; then the same cut in its body, with a torn last record,
# and with a damaged record before a sound one
p=$corpus/pending
mkdir -p "$p"
"$build/korridan-inspect" sample "$work/p" >/dev/null
printf 'SUB NOWHERE\r\n' >>"$work/p/KORRIDAN.CFG"
(cd "$work/p" && SLBBS='C:\BBS\' "$build/korridan" >/dev/null 2>&1) || true
cp "$work/p/Korridan.PND" "$p/one_pending.pnd"
head -c 1500 "$p/one_pending.pnd" >"$p/cut_in_body.pnd"
n=$(wc -c <"$p/one_pending.pnd")
{ cat "$p/one_pending.pnd"; tail -c 16 "$p/one_pending.pnd" | head -c 10; } >"$p/torn_record.pnd"
{ head -c $((n - 20)) "$p/one_pending.pnd"; printf '\377'; tail -c 19 "$p/one_pending.pnd"
  tail -c 16 "$p/one_pending.pnd"; } >"$p/bad_record.pnd"
echo "seeds written to $corpus"
