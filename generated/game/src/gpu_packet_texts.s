# The image header reader's debug formats, 0x800163CC-0x800163FB.
        .org    0x63CC
image_id_format:                        # 800163CC: the identifier
        .asciz  "id %d\n"
        .org    0x63D8
image_flags_format:                     # 800163D8: the flag word
        .asciz  "flag %x\n"
        .org    0x63E4
image_block_format:                     # 800163E4: the first block's address
        .asciz  "block at %08x\n"
