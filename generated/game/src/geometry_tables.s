# The geometry library's tables, computed at build time by halcyne-gametables (tools/gametables):
# the arctangent table 0x8002EB78-0x8002F379 and the reciprocal square roots 0x8002F3BC-0x8002F53B.
        .org    0x1EB78
        .globl  atan_table
atan_table:                             # 8002EB78: 1025 halfwords, q = 0..1024
        .incbin "atan_table.bin"

        .org    0x1F3BC
        .globl  rsqrt_table
rsqrt_table:                            # 8002F3BC: 192 halfwords, 32768 / sqrt(64 + k)
        .incbin "rsqrt_table.bin"
