#!/usr/bin/env bash
# Writes the seed corpora: archives from zip, 7z, bsdtar and Python's
# zipfile and from the layer itself for archive_read, and a few operation
# sequences for archive_model. Small files with fixed times, so a rerun
# changes little. Encrypted seeds use the key the target tries, "fuzz".
#
#   fuzz/make_corpus.sh CORPUS_WRITER   (the corpus_writer program of the native build)
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
WRITER="$1"
READ="$HERE/corpus/archive_read"
MODEL="$HERE/corpus/archive_model"
mkdir -p "$READ" "$MODEL"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

# The sources: a little text, a few bytes that do not compress, an empty
# file, a folder, and a name outside ASCII.
python3 - "$WORK/src" <<'PY'
import os, sys
root = sys.argv[1]
os.makedirs(os.path.join(root, "media"))
text = (b"the block keeps its data files in order " * 12)[:400]
open(os.path.join(root, "readme.txt"), "wb").write(text)
open(os.path.join(root, "media", "noise.bin"), "wb").write(bytes((i * 97 + 13) % 251 for i in range(160)))
open(os.path.join(root, "empty.txt"), "wb").write(b"")
open(os.path.join(root, "caf\u00e9.txt"), "wb").write(b"coffee")
PY
find "$WORK/src" -exec touch -d '2001-02-03 04:05:06' {} +

cd "$WORK/src"
FILES=(readme.txt media/noise.bin empty.txt)
if command -v zip >/dev/null; then
  zip -q -X -0 "$READ/zip-stored.zip" "${FILES[@]}"
  zip -q -X -9 -r "$READ/zip-deflate-folders.zip" readme.txt media
  zip -q -X -e -P fuzz "$READ/zip-encrypted.zip" "${FILES[@]}"
  zip -q -X -0 -e -P fuzz "$READ/zip-encrypted-stored.zip" readme.txt
  echo "an archive comment" | zip -q -X -z "$READ/zip-comment.zip" readme.txt
  # Written to a pipe, zip cannot seek back: data descriptors follow the data.
  zip -q -X - readme.txt | cat >"$READ/zip-streamed.zip"
  zip -q "$READ/zip-extra-fields.zip" readme.txt  # without -X: time and owner extra fields
  # Piped input: zip writes a Zip64 end record and locator.
  zip -q -X "$READ/zip-piped-zip64.zip" - <readme.txt
fi
if command -v 7z >/dev/null; then
  7z a -tzip -bd -bso0 -mx=9 "$READ/7z-deflate.zip" "${FILES[@]}"
  7z a -tzip -bd -bso0 -mm=Copy "$READ/7z-stored.zip" "${FILES[@]}"
  7z a -tzip -bd -bso0 -pfuzz -mem=ZipCrypto "$READ/7z-zipcrypto.zip" readme.txt media/noise.bin
  7z a -tzip -bd -bso0 -pfuzz -mem=AES256 "$READ/7z-aes.zip" readme.txt
  7z a -tzip -bd -bso0 -pfuzz -mem=AES128 -mm=Copy "$READ/7z-aes128-stored.zip" readme.txt
  7z a -tzip -bd -bso0 -mm=BZip2 "$READ/7z-bzip2.zip" readme.txt
  7z a -tzip -bd -bso0 -mm=Deflate64 "$READ/7z-deflate64.zip" readme.txt
  7z a -tzip -bd -bso0 -mcu=on "$READ/7z-utf8-name.zip" "caf$(printf '\303\251').txt"
fi
if command -v bsdtar >/dev/null; then
  bsdtar --format zip -cf "$READ/bsdtar-deflate.zip" "${FILES[@]}" media
  bsdtar --format zip --options zip:compression=store -cf "$READ/bsdtar-stored.zip" "${FILES[@]}"
  bsdtar --format zip --options zip:encryption=zipcrypt --passphrase fuzz \
    -cf "$READ/bsdtar-zipcrypt.zip" readme.txt
  bsdtar --format zip --options zip:encryption=aes256 --passphrase fuzz \
    -cf "$READ/bsdtar-aes256.zip" readme.txt media/noise.bin
  bsdtar --format zip --options zip:zip64 -cf "$READ/bsdtar-zip64.zip" "${FILES[@]}"
fi
python3 - "$READ" <<'PY'
import sys, zipfile
out = sys.argv[1]
stamp = (2001, 2, 3, 4, 5, 6)
def info(name, **kw):
    i = zipfile.ZipInfo(name, stamp)
    for k, v in kw.items():
        setattr(i, k, v)
    return i
data = open("readme.txt", "rb").read()
with zipfile.ZipFile(out + "/python-deflate.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.comment = b"made by zipfile"
    z.writestr(info("readme.txt", compress_type=zipfile.ZIP_DEFLATED), data)
    z.writestr(info("media/"), b"")
    z.writestr(info("media/caf\u00e9.txt"), b"coffee")  # a UTF-8 name
    z.writestr(info("empty.txt"), b"")
with zipfile.ZipFile(out + "/python-stored-extra.zip", "w") as z:
    z.writestr(info("readme.txt", extra=b"\x99\x99\x04\x00abcd", comment=b"entry comment"), data)
with zipfile.ZipFile(out + "/python-zip64.zip", "w") as z:
    with z.open(info("readme.txt"), "w", force_zip64=True) as f:
        f.write(data)
with zipfile.ZipFile(out + "/python-bzip2-lzma.zip", "w") as z:
    z.writestr(info("a.txt", compress_type=zipfile.ZIP_BZIP2), data)
    z.writestr(info("b.txt", compress_type=zipfile.ZIP_LZMA), data)
PY
"$WRITER" "$READ"

# Operation sequences for archive_model: one byte names the operation
# (byte % 11: create, add file, add folder, remove, key, extract, save and
# reopen, close, drop and reopen, cap the size, fail the next step's n-th
# file operation), the bytes after it its arguments.
python3 - "$MODEL" <<'PY'
import sys
out = sys.argv[1]
CREATE, ADD, FOLDER, REMOVE, KEY, EXTRACT, SAVE, CLOSE, DROP, CAP, FAULT = range(11)
def add(name, size_class, size_bytes, seed, level):
    # name length - 1, name letters (indexes), size class, size, seed, level + 2
    return [ADD, len(name) - 1] + name + [size_class] + size_bytes + seed + [level + 2]
small = add([0, 1, 14], 1, [150], [0, 0, 0, 7], 9)
noise = add([3, 4, 13, 5], 4, [0, 0, 15, 160], [0, 0, 1, 2], 0)
chunk = add([6, 7], 6, [1], [0, 0, 0, 9], 6)
big = add([8, 12, 2], 7, [0, 0, 39, 16], [0, 0, 0, 3], 1)
seeds = {
    "add-save-extract-remove": [CREATE] + small + noise + [SAVE, EXTRACT, 0, REMOVE, 0, SAVE],
    "keys-and-folders": [CREATE, KEY, 1] + big + [FOLDER, 2, 9, 10, 11, 2] + [SAVE, EXTRACT, 1]
        + [KEY, 2] + chunk + [SAVE, EXTRACT, 2],
    "faults": [CREATE] + small + [FAULT, 5] + noise + [SAVE, FAULT, 20, REMOVE, 0, FAULT, 3, CLOSE,
        SAVE, FAULT, 9, EXTRACT, 0, FAULT, 2, SAVE],
    "drop-unsaved": [CREATE] + small + [SAVE] + noise + [DROP] + chunk + [CLOSE, DROP],
    "capped": [CREATE] + small + [CAP, 0, 0, 0, 200] + big + noise + [CAP, SAVE],
    "closed-block": [CLOSE, EXTRACT, 0] + small + [CREATE, CLOSE] + small + [REMOVE, 0, SAVE],
}
for name, ops in seeds.items():
    open(f"{out}/{name}", "wb").write(bytes(ops))
PY
echo "seeds: $(ls "$READ" | wc -l) archives, $(ls "$MODEL" | wc -l) operation sequences"
