# The lengths the kernel installation 0xBFC05E10 reads: the kernel image (RAM 0x500-0x4B9F) and
# the zero-initialised area after it (0x4BA0-0xB15B), the same ranges the reset copies and clears.
        .org    0x9604
        .word   0x46a0
        .word   0x65bc
