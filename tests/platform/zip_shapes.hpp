#pragma once
// Zip shapes that other programs read otherwise than libzip does, made from any package by
// rewriting its zip byte by byte (Python), each in one entry `target`:
// Good (every reader reads them as the package):
// - "plain": rewritten deflated; "stored": rewritten without compression;
// - "data descriptors": streamed, each entry followed by a data descriptor.
// Read otherwise:
// - "inflates past the directory": the entry's data inflates to more bytes than its local header
//   and the directory agree on (the CRC is that of all it inflates to, which libzip checks);
// - "inflates past the descriptor": the same, streamed: the descriptor and the directory agree;
// - "second directory inside": a second directory follows the first inside the span the end
//   record gives, listing `target` at another copy of it (Python's zipfile reads every record of
//   the span, the later ones last; libzip the count the end record gives);
// - "second directory before the end": a second directory lies between the first (where the end
//   record's offset points) and the end record (whose size is the second's).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.hpp"

namespace kestrin::test {

inline constexpr const char* kZipShapesScript = R"py(
import io, struct, sys, zipfile, zlib
shape, src, target, out = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
with zipfile.ZipFile(src) as z:
    parts = [(i.filename, z.read(i.filename)) for i in z.infolist()]
names = [n for n, _ in parts]
assert target in names, names

class Stream(io.RawIOBase):
    def __init__(self, f): self.f = f
    def writable(self): return True
    def seekable(self): return False
    def write(self, b): return self.f.write(b)

TAIL = b"\n" + b" " * 4000
past = shape.startswith("inflates past")
streamed = shape in ("data descriptors", "inflates past the descriptor")
buf = io.BytesIO()
with zipfile.ZipFile(Stream(buf) if streamed else buf, "w",
                     zipfile.ZIP_STORED if shape == "stored" else zipfile.ZIP_DEFLATED) as z:
    for name, data in parts:
        info = zipfile.ZipInfo(name, (2021, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_STORED if shape == "stored" else zipfile.ZIP_DEFLATED
        z.writestr(info, data + TAIL if past and name == target else data)
data = bytearray(buf.getvalue())
eocd = data.rfind(b"PK\x05\x06")
count, cd_size, cd_at = struct.unpack_from("<HII", data, eocd + 10)

def records():
    p = cd_at
    for _ in range(count):
        n, e, c = struct.unpack_from("<HHH", data, p + 28)
        yield p, data[p + 46:p + 46 + n].decode()
        p += 46 + n + e + c

if past:
    for p, name in records():
        if name != target:
            continue
        real = dict(parts)[target]
        local = struct.unpack_from("<I", data, p + 42)[0]
        struct.pack_into("<I", data, p + 24, len(real))
        if shape == "inflates past the directory":
            struct.pack_into("<I", data, local + 22, len(real))
        else:
            n, e = struct.unpack_from("<HH", data, local + 26)
            comp = struct.unpack_from("<I", data, p + 20)[0]
            d = local + 30 + n + e + comp
            if data[d:d + 4] == b"PK\x07\x08":
                d += 4
            struct.pack_into("<I", data, d + 8, len(real))
if shape.startswith("second directory"):
    # Another copy of the target, stored, after the last entry's data.
    alt = dict(parts)[target].replace(b">", b"> ", 1)
    alt_at = cd_at
    name = target.encode()
    local = struct.pack("<IHHHHHIIIHH", 0x04034b50, 20, 0, 0, 0, 0x5221, zlib.crc32(alt), len(alt), len(alt), len(name), 0)
    first = bytes(data[cd_at:cd_at + cd_size])
    head = bytes(data[:cd_at]) + local + name + alt
    shift = len(head) - cd_at
    cd1 = bytearray(first)
    cd2 = bytearray(first)
    for p, n in records():
        q = p - cd_at
        if n == target:
            struct.pack_into("<HHHIII", cd2, q + 10, 0, 0, 0x5221, zlib.crc32(alt), len(alt), len(alt))
            struct.pack_into("<I", cd2, q + 42, alt_at)
    new_cd = len(head)
    if shape == "second directory inside":
        end = struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, count, count, len(cd1) + len(cd2), new_cd, 0)
    else:
        end = struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, count, count, len(cd2), new_cd, 0)
    data = bytearray(head + bytes(cd1) + bytes(cd2) + end)
open(out, "wb").write(bytes(data))
)py";

// Writes `out` as the package `source` in `shape` (above), the shape's change made in `target`.
inline void make_zip_shape(const std::filesystem::path& source, const std::string& shape, const std::string& target,
                           const std::filesystem::path& out) {
  const CommandResult made = run_python(kZipShapesScript, {shape, source.string(), target, out.string()});
  ASSERT_EQ(made.exit_code, 0) << made.err;
}

inline const char* const kZipShapesGood[] = {"plain", "stored", "data descriptors"};
inline const char* const kZipShapesReadOtherwise[] = {"inflates past the directory", "inflates past the descriptor",
                                                      "second directory inside", "second directory before the end"};

}  // namespace kestrin::test
