# 0x80035DAC-0x80035DB3: two words before the pad library's that no routine reads; the data-word
# entries there execute them as MFHI t6 and ADDI a2, v0, 0.
        .org    0x80035DAC - 0x80010000
        .word   0x000C7350              # 80035DAC
        .word   0x20460000              # 80035DB0
