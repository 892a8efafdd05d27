# 0x8001644C: the stream print's hex digits, whose address the word 0x800315D8 holds.
        .org    0x8001644C - 0x80010000
        .ascii  "0123456789ABCDEF"
