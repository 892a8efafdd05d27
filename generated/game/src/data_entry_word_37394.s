# The pointer word after the second pitch tables (0x80037394): no routine of the executable reads
# it; the tail's data-word entry executes it as a byte load from low RAM.
        .org    0x80037394 - 0x80010000
        .word   0x80023B60              # 80037394
