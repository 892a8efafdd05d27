# Two integers after the DMA channel's register word (0x800366A8, 0x800366AC): no routine of the
# executable reads them; the head's data-word entry executes each as MFHI t6.
        .org    0x800366A8 - 0x80010000
        .word   0x00007010              # 800366A8
        .word   0x00017410              # 800366AC
