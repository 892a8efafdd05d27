# Memory fill (RAM 0x540-0x6F7): a0 destination, a1 byte value, a2 byte count; returns v0 = a0.
#
# Under 32 bytes the range is filled byte by byte. Otherwise the value is spread over a word,
# the destination is word-aligned through the table at 0x5A8 (entry a0 & 3 stores the bytes up to
# the word boundary), and the rest goes in passes of 64 word stores (256 bytes) and a byte tail.
# The bits of a1 above the low byte mix into the word.

        .org    0x540 - KBASE
fill:
        beq     $a2, $zero, fill_done
        or      $v0, $a0, $zero
        sltiu   $v1, $a2, 32            # 0x548
        beq     $v1, $zero, fill_words
        or      $t0, $a1, $zero
        addu    $a2, $a2, $a0           # 0x554: the address of the last byte
        addiu   $a2, $a2, -1
fill_bytes:                             # 0x55C
        sb      $a1, 0($a0)
        bne     $a0, $a2, fill_bytes
        addiu   $a0, $a0, 1
        jr      $ra                     # 0x568: its delay slot is the first word of 0x56C
fill_words:                             # 0x56C
        sll     $t0, $t0, 8
        or      $t0, $t0, $a1
        sll     $a1, $t0, 16
        or      $a1, $a1, $t0           # the pattern word
        andi    $v1, $a0, 3
        subu    $t1, $zero, $v1
        andi    $t1, $t1, 3             # the bytes up to the word boundary
        subu    $a2, $a2, $t1
        sll     $v1, $v1, 2
        lw      $t2, 0x5A8($v1)         # 0x590: the alignment entry
        srl     $t0, $a2, 8             # passes of 256 bytes
        nop
        nop
        jr      $t2                     # 0x5A0
        andi    $t1, $a2, 0xFF          # the byte tail
fill_align:                             # 0x5A8: by a0 & 3
        .word   0x5D0
        .word   0x5B8
        .word   0x5C0
        .word   0x5C8
        sb      $a1, 0($a0)             # 0x5B8: three bytes to the word boundary
        addiu   $a0, $a0, 1
        sb      $a1, 0($a0)             # 0x5C0: two
        addiu   $a0, $a0, 1
        sb      $a1, 0($a0)             # 0x5C8: one
        addiu   $a0, $a0, 1
fill_passes:                            # 0x5D0
        beq     $t0, $zero, fill_tail
fill_pass:                              # 0x5D4
        addiu   $t0, $t0, -1
        .set    fill_k, 0               # 0x5D8: 64 word stores
        .rept   64
        sw      $a1, fill_k($a0)
        .set    fill_k, fill_k + 4
        .endr
        bne     $t0, $zero, fill_pass   # 0x6D8
        addiu   $a0, $a0, 0x100
fill_tail:                              # 0x6E0
        beq     $t1, $zero, fill_done
        addu    $a2, $t1, $a0
        b       fill_bytes              # 0x6E8
        addiu   $a2, $a2, -1
fill_done:                              # 0x6F0
        jr      $ra
        nop
