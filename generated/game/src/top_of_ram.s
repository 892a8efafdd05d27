# 0x8003B4A8-0x8003B4AF: the RAM the program is given (a byte count) and the stack reserve below
# its top, read by the start-up routine. The reserve is 12 KiB: executed by the storage's
# straight runs it is an SLL of register 0 into a2, the other word one into register 0.
        .org    0x2B4A8

top_of_ram:                             # 8003B4A8
        .word   0x00200000
stack_reserve:                          # 8003B4AC
        .word   0x00003000
