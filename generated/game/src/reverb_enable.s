# The reverb master enable 0x8002ABA0-0x8002AC6B: a0 = 0 clears bit 7 of the SPU control
# register (base word 0x8003193C, +0x1AA) and the reverb-on word 0x800319E0; a0 = 1 sets both
# unless the work area (start 0x800319E8) is not reserved (0x800319E4) and overlaps allocated
# sound RAM, which clears them; any other a0 changes nothing. v0 = the reverb-on word.
        .org    0x8002ABA0 - 0x80010000
        .globl  reverb_enable
reverb_enable:                          # 8002ABA0
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        addiu   $v0, $zero, 1
        beq     $a0, $v0, 1f
        nop
        bne     $a0, $zero, 9f          # 8002ABB4: neither
        nop
        lui     $v0, 0x8003             # 8002ABBC: off
        lw      $v0, 0x193C($v0)
        nop
        lhu     $v1, 0x1AA($v0)
        nop
        b       4f
        andi    $v1, $v1, 0xFF7F
1:      lui     $v0, 0x8003             # 8002ABD8: on, if the work area is free
        lw      $v0, 0x19E4($v0)
        addiu   $v1, $zero, 1
        bne     $v0, $v1, 2f
        nop
        b       5f                      # 8002ABEC: reserved
        nop
2:      lui     $a0, 0x8003             # 8002ABF4
        jal     0x8002BF70
        lw      $a0, 0x19E8($a0)
        bne     $v0, $zero, 3f          # 8002AC00
        nop
5:      lui     $v1, 0x8003             # 8002AC08
        addiu   $v0, $zero, 1
        sw      $v0, 0x19E0($v1)
        lw      $v1, 0x193C($v1)
        nop
        lhu     $v0, 0x1AA($v1)
        nop
        ori     $v0, $v0, 0x80
        b       9f
        sh      $v0, 0x1AA($v1)
3:      lui     $v0, 0x8003             # 8002AC30: the area overlaps
        lw      $v0, 0x193C($v0)
        nop
        lhu     $v1, 0x1AA($v0)
        nop
        andi    $v1, $v1, 0xFF7F
4:      sh      $v1, 0x1AA($v0)         # 8002AC48
        lui     $v0, 0x8003
        sw      $zero, 0x19E0($v0)
9:      lui     $v0, 0x8003             # 8002AC54
        lw      $v0, 0x19E0($v0)
        lw      $ra, 16($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24
