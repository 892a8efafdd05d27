# The DMA completion service's words: the pointer to the DMA interrupt register 0x8003667C, the
# routine table 0x80036680 (8 words, zero at load) and the pointer to channel 0's registers
# 0x800366A0.
        .org    0x8003667C - 0x80010000
        .word   0x1F8010F4
        .org    0x800366A0 - 0x80010000
        .word   0x1F801080
