// Ferrogate: the seal, the SHA-256 of each file that the elevated engine may use, written into
// the launcher's own resource by tools/seal before the launcher is signed, so that the signature
// vouches for those files too.
// Resource IDR_SEAL (RCDATA, seal.rc) has a fixed size, so that the tool writes it in place: the
// marker SEAL_MARKER (16 bytes, no terminator; the code never names it, so it occurs once), the
// number of rows (32 bits, little endian; 0 when not sealed), then SEAL_ROWS rows of a file name
// (16 bytes, padded with zeros) and its SHA-256 (32 bytes).
#ifndef FERROGATE_SEAL_H
#define FERROGATE_SEAL_H

#define SEAL_MARKER "Ferrogate seal 1"
// A row for each member of the install set and one for Ferrokit.dll: seal.rc holds as many zero
// rows, and tools/seal and tools/unsigned-equal take the number from here.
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
