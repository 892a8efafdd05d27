# The voice-set register pairs, 0x8002D958-0x8002DC47: a 24-voice mask kept over two SPU
# registers, voices 0-15 in the low one and 16-23 in bits 0-7 of the high one. The writer
# sets, clears or assigns a pair (or only reads it, for any other mode) and honours the
# deferred-write mode, in which it works on the register shadow 0x800CAB64 and marks the pair in
# the dirty word 0x80031A04; the reader always reads the hardware.
        .org    0x8002D958 - 0x80010000

# 8002D958: a0 = mode (1 set, 0 clear, 8 assign), a1 = mask, a2 = low index, a3 = high index;
# v0 = the pair's mask afterwards. t3 holds the mask as first read, t4 the result, t5 the
# 24-bit mask 0x00FFFFFF.
voice_pair_write:
        lui     $v0, 0x8003
        lw      $v0, 0x1A38($v0)        # the mode word
        sll     $t2, $a3, 1
        andi    $v0, $v0, 1
        beq     $v0, $zero, 1f
        sll     $t0, $a2, 1
        lui     $t1, 0x800D             # deferred: the shadow
        j       2f
        addiu   $t1, $t1, -0x549C       # 0x800CAB64
1:      lui     $t1, 0x8003             # direct: the hardware
        lw      $t1, 0x193C($t1)
        nop
2:      addu    $t2, $t2, $t1           # the high register first
        lhu     $v1, 0($t2)
        addu    $t0, $t0, $t1
        lhu     $t3, 0($t0)
        andi    $v1, $v1, 0xFF
        sll     $v1, $v1, 16
        or      $t3, $t3, $v1           # the mask as read
        lui     $t5, 0x00FF
        ori     $t5, $t5, 0xFFFF        # the 24 voices
        addiu   $v0, $zero, 1
        beq     $a0, $v0, pair_set
        nop
        slti    $v0, $a0, 2
        bne     $v0, $zero, pair_below_two
        nop
        addiu   $v0, $zero, 8
        beq     $a0, $v0, pair_assign
        nop
        j       pair_done               # any other mode: nothing written
        addu    $t4, $t3, $zero
pair_below_two:
        beq     $a0, $zero, pair_clear
        nop
        j       pair_done               # negative modes
        addu    $t4, $t3, $zero

pair_set:                               # mode 1
        lui     $v0, 0x8003
        lw      $v0, 0x1A38($v0)        # tested again
        nop
        andi    $v0, $v0, 1
        beq     $v0, $zero, pair_set_direct
        sll     $t0, $a2, 1
        lui     $t1, 0x800D             # the shadow
        addiu   $t1, $t1, -0x549C
        addu    $t0, $t0, $t1
        lhu     $v0, 0($t0)
        nop
        or      $v0, $v0, $a1
        sh      $v0, 0($t0)
        sll     $t0, $a3, 1
        addu    $t0, $t0, $t1
        lhu     $v0, 0($t0)
        srl     $v1, $a1, 16
        andi    $v1, $v1, 0xFF
        or      $v0, $v0, $v1
        sh      $v0, 0($t0)
        addiu   $v1, $a2, -0xC6         # the pair's dirty bit: (low index - 0xC6) / 2
        sra     $v1, $v1, 1
        addiu   $t2, $zero, 1
        sllv    $v1, $t2, $v1           # the shift takes the low five bits
        lui     $t0, 0x8003
        lw      $v0, 0x1A04($t0)
        nop
        or      $v0, $v0, $v1
        sw      $v0, 0x1A04($t0)
pair_set_result:
        and     $v0, $a1, $t5
        j       pair_done
        or      $t4, $t3, $v0
pair_set_direct:
        lui     $t1, 0x8003
        lw      $t1, 0x193C($t1)
        addu    $t0, $t0, $t1
        lhu     $v0, 0($t0)             # read again for the write
        nop
        or      $v0, $v0, $a1
        sh      $v0, 0($t0)
        lui     $t1, 0x8003
        lw      $t1, 0x193C($t1)
        sll     $t0, $a3, 1
        addu    $t0, $t0, $t1
        lhu     $v0, 0($t0)
        srl     $v1, $a1, 16
        andi    $v1, $v1, 0xFF
        or      $v0, $v0, $v1
        j       pair_set_result
        sh      $v0, 0($t0)

pair_clear:                               # mode 0
        lui     $v0, 0x8003
        lw      $v0, 0x1A38($v0)        # tested again
        nop
        andi    $v0, $v0, 1
        beq     $v0, $zero, pair_clear_direct
        sll     $t0, $a2, 1
        lui     $t1, 0x800D             # the shadow
        addiu   $t1, $t1, -0x549C
        addu    $t0, $t0, $t1
        lhu     $v0, 0($t0)
        nor     $v1, $a1, $zero
        and     $v0, $v0, $v1
        sh      $v0, 0($t0)
        sll     $t0, $a3, 1
        addu    $t0, $t0, $t1
        lhu     $v0, 0($t0)
        nor     $v1, $a1, $zero
        srl     $v1, $v1, 16
        ori     $v1, $v1, 0xFF00        # bits 8-15 kept
        and     $v0, $v0, $v1
        sh      $v0, 0($t0)
        addiu   $v1, $a2, -0xC6         # the pair's dirty bit: (low index - 0xC6) / 2
        sra     $v1, $v1, 1
        addiu   $t2, $zero, 1
        sllv    $v1, $t2, $v1           # the shift takes the low five bits
        lui     $t0, 0x8003
        lw      $v0, 0x1A04($t0)
        nop
        or      $v0, $v0, $v1
        sw      $v0, 0x1A04($t0)
pair_clear_result:
        and     $v0, $a1, $t5
        nor     $v0, $v0, $zero
        j       pair_done
        and     $t4, $t3, $v0
pair_clear_direct:
        lui     $t1, 0x8003
        lw      $t1, 0x193C($t1)
        addu    $t0, $t0, $t1
        lhu     $v0, 0($t0)             # read again for the write
        nor     $v1, $a1, $zero
        and     $v0, $v0, $v1
        sh      $v0, 0($t0)
        lui     $t1, 0x8003
        lw      $t1, 0x193C($t1)
        sll     $t0, $a3, 1
        addu    $t0, $t0, $t1
        lhu     $v0, 0($t0)
        nor     $v1, $a1, $zero
        srl     $v1, $v1, 16
        ori     $v1, $v1, 0xFF00        # bits 8-15 kept
        and     $v0, $v0, $v1
        j       pair_clear_result
        sh      $v0, 0($t0)

pair_assign:                            # mode 8
        lui     $v0, 0x8003
        lw      $v0, 0x1A38($v0)        # tested again
        nop
        andi    $v0, $v0, 1
        beq     $v0, $zero, pair_assign_direct
        srl     $v1, $a1, 16
        lui     $t1, 0x800D             # the shadow
        addiu   $t1, $t1, -0x549C
        andi    $v1, $v1, 0xFF
        sll     $t0, $a2, 1
        addu    $t0, $t0, $t1
        sh      $a1, 0($t0)
        sll     $t0, $a3, 1
        addu    $t0, $t0, $t1
        sh      $v1, 0($t0)
        addiu   $v1, $a2, -0xC6         # the pair's dirty bit: (low index - 0xC6) / 2
        sra     $v1, $v1, 1
        addiu   $t2, $zero, 1
        sllv    $v1, $t2, $v1           # the shift takes the low five bits
        lui     $t0, 0x8003
        lw      $v0, 0x1A04($t0)
        nop
        or      $v0, $v0, $v1
        sw      $v0, 0x1A04($t0)
pair_assign_result:
        j       pair_done
        and     $t4, $a1, $t5
pair_assign_direct:
        lui     $t1, 0x8003
        lw      $t1, 0x193C($t1)
        andi    $v1, $v1, 0xFF
        sll     $t0, $a2, 1
        addu    $t0, $t0, $t1
        sh      $a1, 0($t0)             # the low register first
        sll     $t0, $a3, 1
        addu    $t0, $t0, $t1
        j       pair_assign_result
        sh      $v1, 0($t0)

pair_done:
        jr      $ra
        and     $v0, $t4, $t5

# 8002DC18: a0 = low index, a1 = high index; v0 = the pair's mask as the hardware holds it.
        .org    0x8002DC18 - 0x80010000
voice_pair_read:
        lui     $v0, 0x8003
        lw      $v0, 0x193C($v0)
        sll     $a1, $a1, 1
        sll     $a0, $a0, 1
        addu    $a1, $a1, $v0
        addu    $a0, $a0, $v0
        lhu     $v1, 0($a1)             # the high register first
        lhu     $v0, 0($a0)
        andi    $v1, $v1, 0xFF
        sll     $v1, $v1, 16
        jr      $ra
        or      $v0, $v0, $v1
