# 0x800308EC-0x8003091B: the words between the interrupt service's words and the character
# classes, with the start-up's run-once flag and heap words. Read as code by the data-word entry
# over 0x8002FD24 they are the loads and clears its block at 0x800308EC makes: at and v0 from
# 0x6BCC and 0xFFFFEB78, s1 = 0, t4 from 0x4E5C, t6 = 0.
        .org    0x800308EC - 0x80010000
        .word   0x80016BCC              # 800308EC an address in the data after the render routines
        .word   0x8002EB78              # 800308F0 the arctangent table
        .word   0x00008800              # 800308F4
        .word   0                       # 800308F8 run-once flag: the initialiser has not run
        .word   0x800C4E5C              # 800308FC heap base, set by the start-up before any read
        .word   0x00007000              # 80030900 heap size, likewise
        .word   0, 0, 0, 0, 0, 0        # 80030904-8003091B
