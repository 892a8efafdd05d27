# The geometry library's reciprocal square roots 0x8002F3BC-0x8002F53B, computed at build time by
# halcyne-gametables (tools/gametables); apart from the arctangent table, the vertical-sync words
# lie between them.
        .org    0x1F3BC
        .globl  rsqrt_table
rsqrt_table:                            # 8002F3BC: 192 halfwords, 32768 / sqrt(64 + k)
        .incbin "rsqrt_table.bin"
