# The sound mute switch (0x8002A154-0x8002A1AF): a0 = 0 sets the control register's un-mute bit
# (0x4000), a0 = 1 clears it, any other value leaves the register alone; v0 = a0. The register
# is read and changed in one block and written in the next.
        .org    0x8002A154 - 0x80010000
sound_mute:
        beq     $a0, $zero, audible
        addiu   $v0, $zero, 1
        beq     $a0, $v0, muted
        nop
        j       mute_done
        addu    $v0, $a0, $zero
audible:
        lui     $v1, 0x8003
        lw      $v1, 0x193C($v1)
        nop
        lhu     $v0, 0x1AA($v1)
        nop
        j       mute_write
        ori     $v0, $v0, 0x4000
muted:
        lui     $v1, 0x8003
        lw      $v1, 0x193C($v1)
        nop
        lhu     $v0, 0x1AA($v1)
        nop
        andi    $v0, $v0, 0xBFFF
mute_write:
        sh      $v0, 0x1AA($v1)
        addu    $v0, $a0, $zero
mute_done:
        jr      $ra
        nop
