# 0x80035C10: a word after the root table that no routine reads; the data-word entry over
# 0x80035C10 executes it as MFHI t6 (shift and rt fields set, ignored).
        .org    0x80035C10 - 0x80010000
        .word   0x00167350              # 80035C10
