# The initialised storage words after the top-of-RAM words: the heap release's two-character
# error format (0x8003B4C0), the two short mode texts the mode table points to (0x8003B508,
# 0x8003B510), the program loop's diagnostic format (0x8003B584) and four pointers into the
# storage (0x8003B5A4-0x8003B5B0). Executed as the straight runs do, they are an OR into t6, two
# SYSCALLs, an ADD into a0 and four byte loads from register 0.
        .org    0x2B4C0

heap_release_format:                    # 8003B4C0
        .word   0x00007325
        .org    0x2B508
mode_text_0:                            # 8003B508
        .word   0x0000004C
        .org    0x2B510
mode_text_1:                            # 8003B510
        .word   0x0000354C
        .org    0x2B584
loop_format:                            # 8003B584
        .word   0x00642520
        .org    0x2B5A4
storage_pointers:                       # 8003B5A4
        .word   0x8003A6A8
        .word   0x8003AE98
        .word   0x8003AEA8
        .word   0x8003B2A8
