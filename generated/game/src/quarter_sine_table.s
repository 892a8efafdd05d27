# The quarter-wave sine table 0x80035E6C-0x8003666D (1025 halfwords, 4096 x sin(i pi / 2048)) and
# the zero halfword after it, computed at build time by halcyne-gametables. The game also executes
# its words from 0x80035E6C to 0x80035FAF and at 0x80036668: see the table notes in ../README.md.
        .org    0x25E6C
        .globl  quarter_sine_table
quarter_sine_table:                     # 80035E6C
        .incbin "quarter_sine_table.bin"
        .hword  0
