// Ferrogate: the SHA-256 of a file, read through a handle the caller holds, so that the bytes
// checked are the bytes that handle keeps from change.
#ifndef FERROGATE_FILE_HASH_H
#define FERROGATE_FILE_HASH_H

#include "advapi.h"

// The SHA-256 of everything `file` holds (read from its start) into `hash`, with `provider` a
// context of the PROV_RSA_AES type. 0 when it cannot be read or hashed.
int HashOpenFile(const Advapi &api, HCRYPTPROV provider, HANDLE file, BYTE hash[32]);

#endif
