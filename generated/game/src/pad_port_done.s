# The pad library's port done hook, 0x80027304-0x800273F7: ends the current port with a status
# (0 the frame came whole, -9 leave the record alone, else a failed exchange) and starts the
# next port of the cycle; a port whose start is refused ends at once as failed (0xFFFF).
        .org    0x80027304 - 0x80010000
func_80027304:                          # 80027304
        addiu   $sp, $sp, -0x28
        sw      $s3, 0x1C($sp)
        sw      $s2, 0x18($sp)
        sw      $s1, 0x14($sp)
        sw      $s0, 0x10($sp)
        sw      $ra, 0x20($sp)
        addu    $a1, $a0, $zero         # the status
        lui     $s1, 0x800D
        addiu   $s1, $s1, -0x49A4       # 800CB65C: the records
        lui     $s2, 0x8003
        addiu   $s2, $s2, 0x5E0C        # the group states
        addiu   $s3, $zero, -9
1:      lui     $v0, 0x8003
        lw      $v0, 0x5DF4($v0)        # the current port
        nop
        sll     $v1, $v0, 4
        subu    $v1, $v1, $v0
        sll     $v1, $v1, 4
        beq     $a1, $s3, 3f
        addu    $s0, $s1, $v1
        bne     $a1, $zero, 2f
        sll     $v0, $v0, 2
        addu    $v0, $v0, $s2
        b       3f
        sw      $zero, 0($v0)           # a whole frame: nothing of the port left to digest
2:      jal     func_80027ADC           # failed: counted, its command retired
        addu    $a0, $s0, $zero
        jal     0x800273F8              # the command done hook's routine
        addu    $a0, $s0, $zero
3:      lui     $v1, 0x8003
        lw      $v0, 0x5E5C($v1)
        lw      $a0, 0x5DF4($v1)
        sw      $zero, 0x5DF8($v1)      # the phase
        sh      $zero, 0xA($v0)         # the port deselected
        addiu   $a0, $a0, 1
        sw      $a0, 0x5DF4($v1)
        lw      $v0, 0x5E08($v1)        # the last port
        nop
        slt     $v0, $v0, $a0
        bne     $v0, $zero, 4f
        sll     $v0, $a0, 4
        subu    $v0, $v0, $a0
        sll     $v0, $v0, 4
        jal     func_80025534
        addu    $a0, $s1, $v0
        bne     $v0, $zero, 5f
        ori     $a1, $zero, 0xFFFF
        b       1b                      # refused: ended as failed
        nop
4:      addiu   $v0, $zero, 1           # the cycle is over
        pad_fill_to func_80027304, 0xF4, 0x1C
5:      lw      $ra, 0x20($sp)
        lw      $s3, 0x1C($sp)
        lw      $s2, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x28
