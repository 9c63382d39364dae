#!/usr/bin/env python3
"""Reads the Authenticode signatures of Windows programs and libraries back
from the files, where Windows finds them: the PE file's certificate table,
each entry a PKCS#7 SignedData whose content (SpcIndirectDataContent) holds
the digest of the file, signed by one SignerInfo, and possibly more
signatures nested in its unsigned attributes.

    authenticode.py [--digest sha256] [--signing-time SECONDS] FILE...

For each signature of each FILE: every digest algorithm it names (the
SignedData's list, the file's digest, the signer's digest and, when the
signature algorithm names one, that), whether the file's digest is the
digest of the file as it is now, and the signing time.  With --digest,
every one of those algorithms must be that one; with --signing-time, every
signature must carry that signing time (seconds since 1970, UTC).  A file
without a signature fails.  Exit status 0 when every file holds, 1 when one
does not, 2 when a file cannot be read as a PE file.
"""

import argparse
import datetime
import hashlib
import struct
import sys

DIGESTS = {
    "1.2.840.113549.2.5": "md5",
    "1.3.14.3.2.26": "sha1",
    "2.16.840.1.101.3.4.2.1": "sha256",
    "2.16.840.1.101.3.4.2.2": "sha384",
    "2.16.840.1.101.3.4.2.3": "sha512",
}
# Signature algorithms that name their digest.
SIGNATURES = {
    "1.2.840.113549.1.1.4": "md5",
    "1.2.840.113549.1.1.5": "sha1",
    "1.2.840.113549.1.1.11": "sha256",
    "1.2.840.113549.1.1.12": "sha384",
    "1.2.840.113549.1.1.13": "sha512",
    "1.2.840.10045.4.1": "sha1",
    "1.2.840.10045.4.3.2": "sha256",
    "1.2.840.10045.4.3.3": "sha384",
    "1.2.840.10045.4.3.4": "sha512",
}
SIGNATURE_NAMES = {
    "1.2.840.113549.1.1.1": "rsaEncryption",
    "1.2.840.113549.1.1.4": "md5WithRSAEncryption",
    "1.2.840.113549.1.1.5": "sha1WithRSAEncryption",
    "1.2.840.113549.1.1.11": "sha256WithRSAEncryption",
    "1.2.840.113549.1.1.12": "sha384WithRSAEncryption",
    "1.2.840.113549.1.1.13": "sha512WithRSAEncryption",
    "1.2.840.10045.2.1": "ecPublicKey",
    "1.2.840.10045.4.1": "ecdsa-with-SHA1",
    "1.2.840.10045.4.3.2": "ecdsa-with-SHA256",
    "1.2.840.10045.4.3.3": "ecdsa-with-SHA384",
    "1.2.840.10045.4.3.4": "ecdsa-with-SHA512",
}
SIGNED_DATA = "1.2.840.113549.1.7.2"
SPC_INDIRECT_DATA = "1.3.6.1.4.1.311.2.1.4"
SIGNING_TIME = "1.2.840.113549.1.9.5"
NESTED_SIGNATURE = "1.3.6.1.4.1.311.2.4.1"
WIN_CERT_TYPE_PKCS_SIGNED_DATA = 0x0002


class Bad(Exception):
    pass


# --- DER ---------------------------------------------------------------------

def tlv(data, offset=0):
    """(tag, contents, end) of the DER element at OFFSET."""
    if offset + 2 > len(data):
        raise Bad("a DER element runs past its end")
    tag, length = data[offset], data[offset + 1]
    offset += 2
    if length & 0x80:
        count = length & 0x7F
        if count == 0 or count > 4 or offset + count > len(data):
            raise Bad("a DER length that cannot be read")
        length = int.from_bytes(data[offset:offset + count], "big")
        offset += count
    if offset + length > len(data):
        raise Bad("a DER element runs past its end")
    return tag, data[offset:offset + length], offset + length


def children(contents):
    items, offset = [], 0
    while offset < len(contents):
        tag, value, offset = tlv(contents, offset)
        items.append((tag, value))
    return items


def expect(item, tag, what):
    if item[0] != tag:
        raise Bad(f"{what}: DER tag {item[0]:#04x} where {tag:#04x} belongs")
    return item[1]


def oid(contents):
    first = contents[0]
    parts = [min(first // 40, 2), first - 40 * min(first // 40, 2)]
    value = 0
    for byte in contents[1:]:
        value = (value << 7) | (byte & 0x7F)
        if not byte & 0x80:
            parts.append(value)
            value = 0
    return ".".join(map(str, parts))


def algorithm(item, what):
    fields = children(expect(item, 0x30, what))
    return oid(expect(fields[0], 0x06, what))


def asn1_time(tag, contents):
    text = contents.decode("ascii")
    if tag == 0x17:  # UTCTime, YYMMDDHHMMSSZ
        year = int(text[:2])
        text = ("19" if year >= 50 else "20") + text
    elif tag != 0x18:  # GeneralizedTime
        raise Bad(f"a signing time of DER tag {tag:#04x}")
    moment = datetime.datetime.strptime(text, "%Y%m%d%H%M%SZ")
    return int(moment.replace(tzinfo=datetime.timezone.utc).timestamp())


# --- PE ----------------------------------------------------------------------

def pe_layout(data):
    """The file offsets of the checksum and of the certificate table's entry
    in the data directories, and the table's (offset, size)."""
    if data[:2] != b"MZ" or len(data) < 0x40:
        raise Bad("not a PE file (no MZ header)")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise Bad("not a PE file (no PE signature)")
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    if magic == 0x10B:
        directories = optional + 96
    elif magic == 0x20B:
        directories = optional + 112
    else:
        raise Bad(f"an optional header of unknown kind {magic:#x}")
    count = struct.unpack_from("<I", data, directories - 4)[0]
    checksum = optional + 64
    entry = directories + 4 * 8
    if count <= 4:
        return checksum, entry, (0, 0)
    return checksum, entry, struct.unpack_from("<II", data, entry)


def file_digest(data, name):
    """The Authenticode digest of the file: all of it but its checksum, its
    certificate table's entry and the table itself."""
    checksum, entry, (table, size) = pe_layout(data)
    end = table if size else len(data)
    digest = hashlib.new(name)
    digest.update(data[:checksum])
    digest.update(data[checksum + 4:entry])
    digest.update(data[entry + 8:end])
    if size and table + size < len(data):
        raise Bad("bytes after the certificate table")
    return digest.digest()


def certificate_entries(data):
    _, _, (table, size) = pe_layout(data)
    if size and table + size > len(data):
        raise Bad(f"its certificate table ({size} bytes at {table}) lies past the file's end "
                  f"({len(data)} bytes)")
    entries, offset = [], table
    while offset < table + size:
        length, revision, kind = struct.unpack_from("<IHH", data, offset)
        if length < 8 or offset + length > table + size:
            raise Bad("a certificate table entry of a length that does not fit")
        if kind == WIN_CERT_TYPE_PKCS_SIGNED_DATA:
            entries.append(data[offset + 8:offset + length])
        offset += (length + 7) & ~7
    return entries


# --- PKCS#7 / Authenticode ---------------------------------------------------

def read_signature(der, data, found, nested_in=False):
    """Each signature in the ContentInfo DER, nested ones included, into FOUND."""
    tag, content_info, _ = tlv(der)
    fields = children(expect((tag, content_info), 0x30, "ContentInfo"))
    if oid(expect(fields[0], 0x06, "ContentInfo's type")) != SIGNED_DATA:
        raise Bad("a signature that is not PKCS#7 SignedData")
    signed = children(expect(children(expect(fields[1], 0xA0, "ContentInfo's content"))[0],
                             0x30, "SignedData"))
    listed = [algorithm(item, "SignedData's digest algorithm")
              for item in children(expect(signed[1], 0x31, "SignedData's digest algorithms"))]
    inner = children(expect(signed[2], 0x30, "SignedData's content"))
    if oid(expect(inner[0], 0x06, "the content's type")) != SPC_INDIRECT_DATA:
        raise Bad("a SignedData whose content is not Authenticode's SpcIndirectDataContent")
    indirect = children(expect(children(expect(inner[1], 0xA0, "the content"))[0], 0x30,
                               "SpcIndirectDataContent"))
    digest_info = children(expect(indirect[1], 0x30, "the file's DigestInfo"))
    file_algorithm = algorithm(digest_info[0], "the file's digest algorithm")
    file_digest_signed = expect(digest_info[1], 0x04, "the file's digest")
    signer_infos = children(expect(signed[-1], 0x31, "SignerInfos"))
    if len(signer_infos) != 1:
        raise Bad(f"{len(signer_infos)} signers in one signature, where Authenticode has one")
    signer = children(expect(signer_infos[0], 0x30, "SignerInfo"))
    signer_digest = algorithm(signer[2], "the signer's digest algorithm")
    index = 3
    signing_time, nested = None, []
    if signer[index][0] == 0xA0:
        for attribute in children(signer[index][1]):
            kind, values = children(expect(attribute, 0x30, "an attribute"))
            if oid(kind[1]) == SIGNING_TIME:
                value = children(values[1])[0]
                signing_time = asn1_time(value[0], value[1])
        index += 1
    signature_algorithm = algorithm(signer[index], "the signature algorithm")
    index += 2
    if index < len(signer) and signer[index][0] == 0xA1:
        for attribute in children(signer[index][1]):
            kind, values = children(expect(attribute, 0x30, "an unsigned attribute"))
            if oid(kind[1]) == NESTED_SIGNATURE:
                for value in children(values[1]):
                    nested.append(bytes([value[0]]) + der_length(len(value[1])) + value[1])
    name = DIGESTS.get(file_algorithm)
    matches = None
    if name in hashlib.algorithms_available:
        matches = file_digest(data, name) == file_digest_signed
    found.append({
        "digests": [("SignedData", DIGESTS.get(o, o)) for o in listed]
                   + [("file", DIGESTS.get(file_algorithm, file_algorithm)),
                      ("signer", DIGESTS.get(signer_digest, signer_digest))]
                   + ([("signature", SIGNATURES[signature_algorithm])]
                      if signature_algorithm in SIGNATURES else []),
        "signature": SIGNATURE_NAMES.get(signature_algorithm, signature_algorithm),
        "matches": matches,
        "signing_time": signing_time,
        "nested": nested_in,
    })
    for der_nested in nested:
        read_signature(der_nested, data, found, nested_in=True)


def der_length(length):
    if length < 0x80:
        return bytes([length])
    raw = length.to_bytes((length.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(raw)]) + raw


def signatures(path):
    with open(path, "rb") as stream:
        data = stream.read()
    found = []
    for entry in certificate_entries(data):
        # The entry is padded to eight bytes: read the one DER element.
        _, _, end = tlv(entry)
        read_signature(entry[:end], data, found)
    return found


def when(seconds):
    if seconds is None:
        return "none"
    return datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc).strftime("%Y-%m-%d %H:%M:%S UTC")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--digest", help="the digest algorithm every signature must use: sha256")
    parser.add_argument("--signing-time", type=int, help="the signing time every signature must carry")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    status = 0
    for path in args.files:
        try:
            found = signatures(path)
        except (Bad, OSError, struct.error, IndexError, ValueError) as error:
            print(f"{path}: FAILED: cannot read its signatures: {error}")
            status = max(status, 2)
            continue
        if not found:
            print(f"{path}: FAILED: no signature")
            status = max(status, 1)
        for number, signature in enumerate(found, 1):
            problems = []
            if args.digest:
                wrong = [f"{what} {name}" for what, name in signature["digests"] if name != args.digest]
                if wrong:
                    problems.append(f"digests not {args.digest}: {', '.join(wrong)}")
            if signature["matches"] is not True:
                problems.append("the file's digest is not the digest of the file")
            if args.signing_time is not None and signature["signing_time"] != args.signing_time:
                problems.append(f"signing time {when(signature['signing_time'])}, "
                                f"not {when(args.signing_time)}")
            digests = ", ".join(f"{what} {name}" for what, name in signature["digests"])
            print(f"{path}: signature {number}{' (nested)' if signature['nested'] else ''}: "
                  f"digests {digests}; {signature['signature']}; "
                  f"file digest {'matches' if signature['matches'] else 'DOES NOT MATCH'}; "
                  f"signed {when(signature['signing_time'])}"
                  + (f": FAILED: {'; '.join(problems)}" if problems else ""))
            if problems:
                status = max(status, 1)
    return status


if __name__ == "__main__":
    sys.exit(main())
