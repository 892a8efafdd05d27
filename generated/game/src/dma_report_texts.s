# The DMA handler's report texts: the heading (the interrupt register) 0x8001687C and the line
# of each channel (its number and transfer address) 0x80016898.
        .org    0x8001687C - 0x80010000
        .asciz  "DMA interrupt %08x\n"
        .org    0x80016898 - 0x80010000
        .asciz  "channel %d: %08x\n"
