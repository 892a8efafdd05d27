# 0x8001C5A8-0x8001C5B7: guest interrupts on. The system call with a0 = 2 sets SR bits 0 and 10;
# there is no nesting count, so one call ends any number of earlier "off" calls.
        .org    0xC5A8

interrupts_on:                          # 8001C5A8
        addiu   $a0, $zero, 2
        syscall
        jr      $ra
        nop
