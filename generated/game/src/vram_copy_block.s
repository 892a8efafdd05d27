# The VRAM copy request's packet, 0x8002F630-0x8002F643: tag, command, then the operands the
# request writes (source, destination, size).
        .org    0x1F630
vram_copy_packet:                       # 8002F630
        .word   0x04FFFFFF              # 4 words follow, the end of the list
        .word   0x80000000              # VRAM to VRAM
        .word   0, 0, 0
