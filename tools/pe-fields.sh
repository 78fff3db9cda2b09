# shellcheck shell=bash
# Sourced by tools/sign and tools/unsigned-equal: the few fields of a PE image's headers that
# signing touches, read with od. Offsets count from the PE signature, whose place the DOS
# header gives at 0x3C; the checksum lies at the same place in PE32 and PE32+, the
# certificate table's entry 16 bytes further on in PE32+ (its wider image base and stack sizes).

# The little-endian 32-bit number at a byte offset of a file.
pe_u32() {
    od -An -tu4 --endian=little -j "$2" -N4 "$1" | tr -d ' '
}

# The byte offset of the checksum field.
pe_checksum_offset() {
    echo $(($(pe_u32 "$1" 60) + 88))
}

# True when the image carries a certificate table, which is where a signature lies.
pe_signed() {
    local pe magic entry
    pe=$(pe_u32 "$1" 60)
    magic=$(od -An -tu2 --endian=little -j $((pe + 24)) -N2 "$1" | tr -d ' ')
    case "$magic" in
    267) entry=$((pe + 152)) ;; # 0x10B, PE32
    523) entry=$((pe + 168)) ;; # 0x20B, PE32+
    *) return 1 ;;
    esac
    [ "$(pe_u32 "$1" $((entry + 4)))" != 0 ]
}
