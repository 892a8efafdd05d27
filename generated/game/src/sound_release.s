# The sound unit's interrupt service taken down, 0x80028108-0x8002817B: only while its event is
# open (0x80031A3C = 1). The flag is cleared before interrupts are masked; the transfer and
# interrupt routines (0x80031974, 0x80031978) and DMA channel 4's completion routine go, then
# the event 0x800319D4 is closed and disabled. v0 = 1 when nothing was open.
        .org    0x80028108 - 0x80010000
        addiu   $sp, $sp, -0x18         # 80028108
        sw      $ra, 0x10($sp)
        lui     $v1, 0x8003
        lw      $v1, 0x1A3C($v1)
        nop                             # 80028118
        addiu   $v0, $zero, 1
        bne     $v1, $v0, snd_release_leave
        lui     $v1, 0x8003
        jal     0x8001C7F8              # 80028128: interrupts off
        sw      $zero, 0x1A3C($v1)
        lui     $v1, 0x8003             # 80028130
        addu    $a0, $zero, $zero
        sw      $zero, 0x1974($v1)
        sw      $zero, 0x1978($v1)
        jal     0x8002C350              # 80028140: no DMA channel 4 routine
        nop
        lui     $a0, 0x8003             # 80028148
        jal     0x8002C6D8              # close the event
        lw      $a0, 0x19D4($a0)
        lui     $a0, 0x8003             # 80028154
        jal     0x8001EA10              # disable it
        lw      $a0, 0x19D4($a0)
        jal     0x8001C5A8              # 80028160: interrupts on
        nop
snd_release_leave:                      # 80028168
        lw      $ra, 0x10($sp)
        nop
        nop
        jr      $ra                     # 80028174
        addiu   $sp, $sp, 0x18
