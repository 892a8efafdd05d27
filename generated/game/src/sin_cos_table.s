# sin_cos_table 0x80031A8C-0x80035A8B (4096 words, sine low, cosine high, 4.12) and the root
# table 0x80035A8C-0x80035C0B (192 halfwords, 512 x sqrt(64 + i)), computed at build time by
# halcyne-gametables (tools/gametables). The game also executes words of both as code: see
# the table notes in ../README.md.
        .org    0x21A8C
        .globl  sin_cos_table
sin_cos_table:                          # 80031A8C
        .incbin "sin_cos_table.bin"
        .globl  root_table
root_table:                             # 80035A8C
        .incbin "root_table.bin"
