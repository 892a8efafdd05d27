# The empty routine 0x80015B7C-0x80015B8F: five words, one block, and the return in its last
# pair; it changes nothing. No routine of the game calls it.
        .org    0x5B7C
        .globl  empty_routine
empty_routine:                          # 80015B7C
        nop
        nop
        nop
        jr      $ra
        nop
