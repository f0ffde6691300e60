#!/usr/bin/env python3
"""What the signed build's check reads in a Windows program, without running it.

  pe_image.py unpack-resource PROGRAM TYPE ID OUT   writes the bzip2-unpacked resource TYPE/ID (numbers)
                                                    of PROGRAM to OUT, as the uninstaller finds and
                                                    unpacks its removal helper
  pe_image.py checksum PROGRAM                      fails unless the header's checksum is the file's
  pe_image.py same-apart-from A B [checksum]        fails unless program A is program B byte for byte,
                                                    apart from the header's checksum when named
"""
import bz2
import struct
import sys


class Image:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        self.path = path
        if self.data[:2] != b"MZ":
            raise SystemExit(f"{path}: not a program (no MZ header)")
        pe = struct.unpack_from("<I", self.data, 0x3C)[0]
        if self.data[pe : pe + 4] != b"PE\0\0":
            raise SystemExit(f"{path}: no PE header")
        sections, optional_size = struct.unpack_from("<H12xH", self.data, pe + 6)
        self.optional = pe + 24
        magic = struct.unpack_from("<H", self.data, self.optional)[0]
        if magic not in (0x10B, 0x20B):
            raise SystemExit(f"{path}: unknown optional header 0x{magic:x}")
        self.directories = self.optional + (96 if magic == 0x10B else 112)
        self.checksum_offset = self.optional + 64
        table = self.optional + optional_size
        self.sections = [
            struct.unpack_from("<8xIIII", self.data, table + 40 * i) for i in range(sections)
        ]  # (virtual size, virtual address, raw size, raw offset)

    def directory(self, index):
        return struct.unpack_from("<II", self.data, self.directories + 8 * index)

    def offset(self, rva):
        for virtual_size, address, raw_size, raw_offset in self.sections:
            if address <= rva < address + max(virtual_size, raw_size):
                return raw_offset + rva - address
        raise SystemExit(f"{self.path}: address 0x{rva:x} in no section")

    def stored_checksum(self):
        return struct.unpack_from("<I", self.data, self.checksum_offset)[0]

    def computed_checksum(self):
        # The image's 16-bit words summed with their carries folded back, the checksum field left out,
        # plus the file's length.
        data = self.data[: self.checksum_offset] + b"\0\0\0\0" + self.data[self.checksum_offset + 4 :]
        if len(data) % 2:
            data += b"\0"
        total = sum(struct.unpack(f"<{len(data) // 2}H", data))
        while total >> 16:
            total = (total & 0xFFFF) + (total >> 16)
        return total + len(self.data)

    def resource(self, kind, number):
        """The bytes of the resource KIND/NUMBER, its first language, as FindResourceW finds it."""
        rva, size = self.directory(2)
        if not rva:
            raise SystemExit(f"{self.path}: no resources")
        base = self.offset(rva)

        def entry(directory, wanted):
            named, numbered = struct.unpack_from("<12xHH", self.data, base + directory)
            for i in range(named + numbered):
                name, target = struct.unpack_from("<II", self.data, base + directory + 16 + 8 * i)
                if wanted is None or (not name & 0x80000000 and name == wanted):
                    return target
            raise SystemExit(f"{self.path}: no resource {kind}/{number}")

        level = entry(0, kind)
        level = entry(level & 0x7FFFFFFF, number)
        leaf = entry(level & 0x7FFFFFFF, None)
        if leaf & 0x80000000:
            raise SystemExit(f"{self.path}: resource {kind}/{number} has no data")
        data_rva, data_size = struct.unpack_from("<II", self.data, base + leaf)
        start = self.offset(data_rva)
        return self.data[start : start + data_size]


def same_apart_from(a, b, parts):
    unknown = parts - {"checksum"}
    if unknown:
        raise SystemExit(f"unknown parts: {' '.join(sorted(unknown))}")
    x, y = bytearray(a.data), bytearray(b.data)
    for image, data in ((a, x), (b, y)):
        if "checksum" in parts:
            data[image.checksum_offset : image.checksum_offset + 4] = bytes(4)
    if x != y:
        where = next((i for i in range(min(len(x), len(y))) if x[i] != y[i]), min(len(x), len(y)))
        print(f"{a.path} ({len(a.data)} bytes) is not {b.path} ({len(b.data)} bytes) apart from "
              f"{', '.join(sorted(parts)) or 'nothing'}: first difference at byte {where}")
        return 1
    return 0


def main(argv):
    if len(argv) == 5 and argv[0] == "unpack-resource":
        packed = Image(argv[1]).resource(int(argv[2]), int(argv[3]))
        with open(argv[4], "wb") as f:
            f.write(bz2.decompress(packed))
        return 0
    if len(argv) == 2 and argv[0] == "checksum":
        image = Image(argv[1])
        stored, computed = image.stored_checksum(), image.computed_checksum()
        if stored != computed:
            print(f"{argv[1]}: header checksum 0x{stored:08x}, the file's 0x{computed:08x}")
            return 1
        return 0
    if len(argv) >= 3 and argv[0] == "same-apart-from":
        return same_apart_from(Image(argv[1]), Image(argv[2]), set(argv[3:]))
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
