# 0x8002F7A8-0x8002F7BB: the counter routines' register words: the interrupt controller's block
# (its mask register at +4), the root counters, and the mask bits of counters 0-2 (lines 4-6).
        .org    0x8002F7A8 - 0x80010000
counter_words:                          # 8002F7A8
        .word   0x1F801070              # interrupt status; the mask at +4
        .word   0x1F801100              # root counter 0; counters 1 and 2 at +0x10, +0x20
        .word   0x00000010              # 8002F7B0: counter 0's mask bit
        .word   0x00000020              # counter 1
        .word   0x00000040              # counter 2
