# 0x8001C7F8-0x8001C807: guest interrupts off. The system call with a0 = 1 returns SR bit 0 in v0
# (1: they were on) and clears it.
        .org    0xC7F8

interrupts_off:                         # 8001C7F8
        addiu   $a0, $zero, 1
        syscall
        jr      $ra
        nop
