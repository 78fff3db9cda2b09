// Ferrogate: the seal, the SHA-256 of each file that the elevated engine may use, which the
// distribution's assembly writes into the launcher's own resource (tools/seal) before the
// launcher is signed: the signature then vouches for those files too.
//
// Layout of resource IDR_SEAL (RCDATA, seal.rc), fixed in size so that the tool can write it
// in place: the marker SEAL_MARKER (16 bytes, no terminator), the number of rows (32 bits, little
// endian; 0 in a launcher that is not sealed), then SEAL_ROWS rows of a file name (16 bytes,
// padded with zeros) and its SHA-256 (32 bytes). The launcher's code never names the marker, so
// it occurs in the file once.
#ifndef FERROGATE_SEAL_H
#define FERROGATE_SEAL_H

#define SEAL_MARKER "Ferrogate seal 1"
#define SEAL_ROWS 26
#define SEAL_NAME_SIZE 16
#define SEAL_HASH_SIZE 32
#define SEAL_SIZE (16 + 4 + SEAL_ROWS * (SEAL_NAME_SIZE + SEAL_HASH_SIZE))

#ifndef RC_INVOKED
#include <windows.h>
#include <stddef.h>

struct SealRow {
    char name[SEAL_NAME_SIZE];
    BYTE hash[SEAL_HASH_SIZE];
};

// The rows of the launcher's seal, with their number in `count`; NULL when it is not sealed (a
// developer's build) or its seal is malformed.
const SealRow *SealRows(size_t *count);

// Whether the launcher carries a seal.
bool IsSealed();
#endif

#endif
