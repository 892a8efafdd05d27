# Handler records of the kernel image (RAM 0x45EC-0x463B): the four root counters' (0x45EC +
# 16 x n, pushed by 0x1CE0) and the default interrupt handler's (0x462C, pushed by 0x1CA0).
# A record: next, handler routine, check routine, a word no routine uses.

        .org    0x45EC - KBASE
        .word   0, 0x1C6C, 0x1B7C, 0        # 0x45EC: timer 0
        .word   0, 0x1C38, 0x1B24, 0        # 0x45FC: timer 1
        .word   0, 0x1C04, 0x1ACC, 0        # 0x460C: timer 2
        .word   0, 0x1BD0, 0x1A74, 0        # 0x461C: vertical blank
        .word   0, 0, 0x16E4, 0             # 0x462C: the default handler answers 0: no handler
