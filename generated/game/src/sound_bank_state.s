# The sound-bank transfer busy state (0x8002AB60-0x8002AB9F). The word 0x80031970 holds the
# inverse of the state: 0 while a transfer runs, 1 when idle; anything but 1 reads as busy.
        .org    0x8002AB60 - 0x80010000
bank_busy_set:                          # 0x8002AB60: a0 = 1 busy, anything else idle
        addiu   $v0, $zero, 1
        bne     $a0, $v0, bank_busy_idle
        nop
        lui     $at, 0x8003
        j       bank_busy_set_done
        sw      $zero, 0x1970($at)
bank_busy_idle:                         # 0x8002AB78
        lui     $at, 0x8003
        sw      $v0, 0x1970($at)
bank_busy_set_done:                     # 0x8002AB80
        jr      $ra
        nop
bank_busy_get:                          # 0x8002AB88: 1 while busy, else 0
        lui     $v0, 0x8003
        lw      $v0, 0x1970($v0)
        nop
        xori    $v0, $v0, 1
        jr      $ra
        sltu    $v0, $zero, $v0
