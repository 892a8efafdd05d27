# The geometry library's arctangent table 0x8002EB78-0x8002F379, computed at build time by
# halcyne-gametables (tools/gametables); its reciprocal square roots are rsqrt_table.s.
        .org    0x1EB78
        .globl  atan_table
atan_table:                             # 8002EB78: 1025 halfwords, q = 0..1024
        .incbin "atan_table.bin"
