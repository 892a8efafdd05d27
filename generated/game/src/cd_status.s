# The CD-ROM layer's status entries, 0x80025100-0x8002533B: the status decoding of a command
# result, the layer's reset and its ready flag (0x80035C54), the 4- and 8-byte copies, and the
# two single polls of the driver's waits.
        .org    0x80025100 - 0x80010000
        addiu   $sp, $sp, -0x18         # 80025100: a0 = result code, a1 = the result bytes
        sw      $ra, 0x10($sp)
        andi    $a0, $a0, 0xFF
        addiu   $v0, $zero, 5
        bne     $a0, $v0, cds_position  # 80025110
        nop
        lbu     $v1, 0($a1)             # code 5: the status is the first byte
        beq     $zero, $zero, cds_flags
        nop                             # 80025120
cds_position:                           # 80025124: the status's position for the last command
        lui     $v0, 0x8003
        lbu     $v0, 0x5C58($v0)
        nop
        sll     $v0, $v0, 2             # 80025130
        lui     $v1, 0x8003
        addu    $v1, $v1, $v0
        lw      $v1, 0x5D28($v1)
        nop                             # 80025140
        addiu   $v1, $v1, -1
        bltz    $v1, cds_leave          # position 0: no status byte, nothing written
        addu    $v1, $a1, $v1
        lbu     $v1, 0($v1)             # 80025150
        nop
cds_flags:                              # 80025158: bits 7, 6, 5, 1, then the byte
        lui     $v0, 0x8003
        srl     $a0, $v1, 7
        sb      $a0, 0x5C88($v0)        # 80025160
        srl     $a0, $v1, 6
        andi    $a0, $a0, 1
        sb      $a0, 0x5C89($v0)
        srl     $a0, $v1, 5             # 80025170
        andi    $a0, $a0, 1
        sb      $a0, 0x5C8A($v0)
        srl     $a0, $v1, 1
        andi    $a0, $a0, 1             # 80025180
        sb      $a0, 0x5C8B($v0)
        sb      $v1, 0x5C6C($v0)
        lui     $a0, 0x8003
        jal     0x80025290              # 80025190: the result kept
        addiu   $a0, $a0, 0x5C64
cds_leave:                              # 80025198
        lw      $ra, 0x10($sp)
        nop
        nop
        nop                             # 800251A4
        jr      $ra
        addiu   $sp, $sp, 0x18

# 800251B0: the layer's reset: not ready, the controller interface reset, the watch counts
# cleared, and a pending state 2 with code 0x0B, 0x11 or 0x10 retired to state 1, code 0x0B.
        addiu   $sp, $sp, -0x18
        sw      $s0, 0x10($sp)
        lui     $s0, 0x8003
        sw      $ra, 0x14($sp)          # 800251BC
        jal     0x80029158
        sw      $zero, 0x5C54($s0)
        sw      $zero, 0x5C9C($s0)      # 800251C8
        sw      $zero, 0x5C98($s0)
        lw      $v1, 0x5C74($s0)
        nop
        addiu   $v0, $zero, 2           # 800251D8
        bne     $v1, $v0, cds_reset_leave
        nop
        lw      $v1, 0x5C78($s0)        # 800251E4
        nop
        addiu   $v0, $zero, 0x0B
        beq     $v1, $v0, cds_retire
        addiu   $v0, $zero, 0x11
        beq     $v1, $v0, cds_retire    # 800251F8
        addiu   $v0, $zero, 0x10
        bne     $v1, $v0, cds_reset_leave
        nop
cds_retire:                             # 80025208
        addiu   $v0, $zero, 1
        sw      $v0, 0x5C74($s0)
        addiu   $v0, $zero, 0x0B
        sw      $v0, 0x5C78($s0)
cds_reset_leave:                        # 80025218
        lw      $ra, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x18

        lui     $v1, 0x8003             # 80025228: ready
        addiu   $v0, $zero, 1
        jr      $ra
        sw      $v0, 0x5C54($v1)
        lui     $v0, 0x8003             # 80025238: the ready flag
        lw      $v0, 0x5C54($v0)
        jr      $ra
        nop
        .org    0x80025248 - 0x80010000
        bne     $a1, $zero, cds_copy4_copy     # 80025248: a0 = destination, a1 = source
        nop
        beq     $a0, $zero, cds_copy4_leave
        nop
        sb      $zero, 0($a0)           # 80025258: no source: the destination's first byte cleared
        beq     $zero, $zero, cds_copy4_leave
        nop
cds_copy4_copy:                                 # 80025264
        beq     $a0, $zero, cds_copy4_leave
        addiu   $v1, $zero, 4
cds_copy4_next:                                 # 8002526C
        lbu     $v0, 0($a1)
        nop
        addiu   $v1, $v1, -1
        addiu   $a1, $a1, 1
        sb      $v0, 0($a0)             # 8002527C
        bne     $v1, $zero, cds_copy4_next
        addiu   $a0, $a0, 1
cds_copy4_leave:                                # 80025288
        jr      $ra
        nop
        .org    0x80025290 - 0x80010000
        bne     $a1, $zero, cds_copy8_copy     # 80025290: a0 = destination, a1 = source
        nop
        beq     $a0, $zero, cds_copy8_leave
        nop
        sb      $zero, 0($a0)           # 800252A0: no source: the destination's first byte cleared
        beq     $zero, $zero, cds_copy8_leave
        nop
cds_copy8_copy:                                 # 800252AC
        beq     $a0, $zero, cds_copy8_leave
        addiu   $v1, $zero, 8
cds_copy8_next:                                 # 800252B4
        lbu     $v0, 0($a1)
        nop
        addiu   $v1, $v1, -1
        addiu   $a1, $a1, 1
        sb      $v0, 0($a0)             # 800252C4
        bne     $v1, $zero, cds_copy8_next
        addiu   $a0, $a0, 1
cds_copy8_leave:                                # 800252D0
        jr      $ra
        nop
        .org    0x800252DC - 0x80010000
        addiu   $sp, $sp, -0x18         # 800252DC
        sw      $ra, 0x10($sp)
        addu    $a1, $a0, $zero
        jal     0x8002877C              # 800252E8: poll once
        addiu   $a0, $zero, 1
        lw      $ra, 0x10($sp)          # 800252F0
        nop
        jr      $ra
        addiu   $sp, $sp, 0x18
        .org    0x8002530C - 0x80010000
        addiu   $sp, $sp, -0x18         # 8002530C
        sw      $ra, 0x10($sp)
        addu    $a1, $a0, $zero
        jal     0x800289FC              # 80025318: poll once
        addiu   $a0, $zero, 1
        lw      $ra, 0x10($sp)          # 80025320
        nop
        jr      $ra
        addiu   $sp, $sp, 0x18
