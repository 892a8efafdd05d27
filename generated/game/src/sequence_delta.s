# Sequence delta time (0x8002CD28-0x8002CDCB): one variable-length quantity from the read pointer
# of the record (a0 access, a1 sub-sequence; sequence table 0x800CB5A8, 176-byte records), seven
# bits a byte, most significant first, bit 7 on every byte but the last. v0 = the value times 10,
# added to the elapsed time +0x88; a first byte of 0 returns 0 and leaves +0x88 alone.
# a2 the record, v1 the value, t2 the elapsed time read before the long form's loop.
        .org    0x8002CD28 - 0x80010000
seq_delta_time:                         # 0x8002CD28
        sll     $a0, $a0, 16
        sra     $a0, $a0, 14
        lui     $v0, 0x800D
        addu    $v0, $v0, $a0
        lw      $v0, -0x4A58($v0)
        sll     $a1, $a1, 16
        sra     $a1, $a1, 16
        sll     $v1, $a1, 1
        addu    $v1, $v1, $a1
        sll     $v1, $v1, 2
        subu    $v1, $v1, $a1
        sll     $v1, $v1, 4
        addu    $a2, $v0, $v1
        lw      $a0, 0($a2)
        nop
        lbu     $v1, 0($a0)
        addiu   $a0, $a0, 1
        sw      $a0, 0($a2)
        beq     $v1, $zero, seq_delta_done
        addu    $v0, $zero, $zero
        andi    $t0, $v1, 0x80          # 0x8002CD78
        beq     $t0, $zero, seq_delta_scale
        lw      $t2, 0x88($a2)
        andi    $v1, $v1, 0x7F          # 0x8002CD84
seq_delta_more:                         # 0x8002CD88
        lw      $a0, 0($a2)
        sll     $v1, $v1, 7
        lbu     $t3, 0($a0)
        addiu   $a0, $a0, 1
        sw      $a0, 0($a2)
        andi    $t0, $t3, 0x80
        andi    $t3, $t3, 0x7F
        bne     $t0, $zero, seq_delta_more
        addu    $v1, $v1, $t3
        nop                             # 0x8002CDAC
seq_delta_scale:                        # 0x8002CDB0
        sll     $v0, $v1, 2
        addu    $v0, $v0, $v1
        sll     $v0, $v0, 1
        addu    $t2, $t2, $v0
        sw      $t2, 0x88($a2)
seq_delta_done:                         # 0x8002CDC4
        jr      $ra
        nop

# The half-word flag 0x800CC188 cleared (0x8002CDD8-0x8002CDE3); v0 unchanged.
        .org    0x8002CDD8 - 0x80010000
seq_flag_clear:                         # 0x8002CDD8
        lui     $at, 0x800D
        jr      $ra
        sh      $zero, -0x3E78($at)
