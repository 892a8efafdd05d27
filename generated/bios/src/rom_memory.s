# Element sort and the byte-wise memory block routines (ROM 0xBFC08478-0xBFC086E7).

# ---- 0xBFC08478: element sort: a0 base, a1 count, a2 element size, a3 comparison routine ----
# A Shell sort over byte offsets with gaps h * size, h = 1, 4, 13, 40, ... from the first member
# not below (count - 1) / 3 down to 1; counts of 2 and 3 give h = 0 and stay as they are. The
# comparison routine is called with the earlier element in a0, the later in a1; a result above 0
# exchanges them byte by byte.
# s0 gap, s1 offset, s2 size, s3 base, s4 the earlier element q, s5 count * size, s6 routine;
# p (the later element) and q are kept at sp+20 and sp+16 across the call.
        .org    0x8478
rom_sort:
        sltiu   $v0, $a1, 2
        bne     $v0, $zero, rom_sort_none    # fewer than two: no frame, nothing touched
        addiu   $v1, $zero, 3
        addiu   $sp, $sp, -64           # 0xBFC08484
        sw      $s0, 28($sp)
        sw      $s1, 32($sp)
        sw      $s2, 36($sp)
        sw      $s3, 40($sp)
        sw      $s4, 44($sp)
        sw      $s5, 48($sp)
        sw      $s6, 52($sp)
        sw      $s7, 56($sp)
        sw      $ra, 60($sp)
        beq     $a2, $zero, rom_sort_done
        mult    $a1, $a2
        mflo    $s5                     # 0xBFC084B4: count * size
        addiu   $v0, $a1, -1
        bne     $v1, $zero, rom_sort_limit
        divu    $zero, $v0, $v1
        break   7                       # 0xBFC084C4
rom_sort_limit:                         # 0xBFC084C8
        mflo    $v1                     # (count - 1) / 3
        beq     $v1, $zero, rom_sort_h_test
        or      $v0, $zero, $zero       # h = 0
rom_sort_h_step:                        # 0xBFC084D4
        sll     $t0, $v0, 1
        addu    $t0, $t0, $v0
        addiu   $v0, $t0, 1             # h = 3h + 1
        or      $s6, $a3, $zero
rom_sort_h_test:                        # 0xBFC084E4
        sltu    $t0, $v0, $v1
        mult    $v0, $a2
        or      $s2, $a2, $zero
        or      $s3, $a0, $zero
        bne     $t0, $zero, rom_sort_h_step
        mflo    $s0                     # gap = h * size
rom_sort_gap:                           # 0xBFC084FC
        bne     $s0, $zero, rom_sort_first
        sltu    $v0, $s0, $s5
rom_sort_done:                          # 0xBFC08504
        lw      $ra, 60($sp)
        lw      $s7, 56($sp)
        lw      $s6, 52($sp)
        lw      $s5, 48($sp)
        lw      $s4, 44($sp)
        lw      $s3, 40($sp)
        lw      $s2, 36($sp)
        lw      $s1, 32($sp)
        lw      $s0, 28($sp)
        jr      $ra
        addiu   $sp, $sp, 64
rom_sort_pair:                          # 0xBFC08530: a1 = p
        subu    $v0, $a1, $s3
        sltu    $v0, $v0, $s0
        bne     $v0, $zero, rom_sort_next    # p - base below the gap: this offset is done
        subu    $a0, $a1, $s0           # q = p - gap
        or      $s4, $a0, $zero         # 0xBFC08540
        sw      $a1, 20($sp)
        jalr    $s6
        sw      $a0, 16($sp)
        blez    $v0, rom_sort_next      # 0xBFC08550: in order
        lw      $t1, 20($sp)            # p
        lw      $a0, 16($sp)            # 0xBFC08558: q
        b       rom_sort_swap
        addu    $t0, $s4, $s2           # end of q's element
rom_sort_first:                         # 0xBFC08564: v0 = gap < count * size
        bne     $v0, $zero, rom_sort_offset
        or      $s1, $zero, $s0         # the first offset is the gap
rom_sort_shrink:                        # 0xBFC0856C
        subu    $v0, $s0, $s2
rom_sort_shrink_v0:                     # 0xBFC08570: v0 = gap - size
        addiu   $v1, $zero, 3
        nop
        bne     $v1, $zero, rom_sort_shrunk
        divu    $zero, $v0, $v1
        break   7                       # 0xBFC08580
rom_sort_shrunk:                        # 0xBFC08584
        mflo    $s0                     # the previous gap of the series
        b       rom_sort_gap
        nop
rom_sort_none:                          # 0xBFC08590
        jr      $ra
        nop
rom_sort_swap:                          # 0xBFC08598: a0 = q, t1 = p, ascending
        lbu     $v0, 0($a0)
        lbu     $v1, 0($t1)
        addiu   $t1, $t1, 1
        sb      $v1, 0($a0)
        addiu   $a0, $a0, 1
        bne     $a0, $t0, rom_sort_swap
        sb      $v0, -1($t1)
        or      $a1, $s4, $zero         # 0xBFC085B4: p = q
        b       rom_sort_pair
        nop
rom_sort_next:                          # 0xBFC085C0
        addu    $s1, $s1, $s2
rom_sort_offset:                        # 0xBFC085C4
        sltu    $v0, $s1, $s5
        beq     $v0, $zero, rom_sort_shrink_v0
        subu    $v0, $s0, $s2
        b       rom_sort_pair           # 0xBFC085D0
        addu    $a1, $s3, $s1           # p = base + offset

# ---- 0xBFC085D8: copy a2 bytes from a1 to a0, ascending; returns a0 ----
        .org    0x85d8
rom_copy:
        or      $v0, $a0, $zero
        addu    $a2, $a0, $a2           # end of the destination
rom_copy_test:                          # 0xBFC085E0
        bne     $a0, $a2, rom_copy_byte
        nop
        jr      $ra                     # 0xBFC085E8
        nop
rom_copy_byte:                          # 0xBFC085F0
        lbu     $v1, 0($a1)
        addiu   $a1, $a1, 1
        sb      $v1, 0($a0)
        b       rom_copy_test
        addiu   $a0, $a0, 1

# ---- 0xBFC08604: move a2 bytes from a1 to a0: ascending below the source, descending above ----
        .org    0x8604
rom_move:
        sltu    $v1, $a0, $a1
        bne     $v1, $zero, rom_move_up
        or      $v0, $a0, $zero
        addu    $t0, $a0, $a2           # 0xBFC08610: end of the destination
        beq     $a0, $a1, rom_move_done
        addu    $a1, $a1, $a2           # end of the source
        b       rom_move_down_test      # 0xBFC0861C
        nop
rom_move_up:                            # 0xBFC08624
        addu    $t1, $a0, $a2           # end of the destination
        nop
        b       rom_move_up_test
        nop
rom_move_done:                          # 0xBFC08634
        jr      $ra
        nop
rom_move_down:                          # 0xBFC0863C: the highest byte first
        addiu   $a1, $a1, -1
        lbu     $v1, 0($a1)
        addiu   $t0, $t0, -1
        sb      $v1, 0($t0)
rom_move_down_test:                     # 0xBFC0864C
        bne     $t0, $a0, rom_move_down
        nop
        jr      $ra                     # 0xBFC08654
        nop
rom_move_up_test:                       # 0xBFC0865C
        beq     $a0, $t1, rom_move_done
        addiu   $a1, $a1, 1
        lbu     $v1, -1($a1)            # 0xBFC08664
        addiu   $a0, $a0, 1
        b       rom_move_up_test
        sb      $v1, -1($a0)

# ---- 0xBFC08674: compare a2 unsigned bytes: -1, 0 or 1 at the first difference ----
        .org    0x8674
rom_compare:
        addu    $t1, $a0, $a2           # end of the first block
rom_compare_test:                       # 0xBFC08678
        bne     $a0, $t1, rom_compare_byte
        nop
        jr      $ra                     # 0xBFC08680
        or      $v0, $zero, $zero
rom_compare_byte:                       # 0xBFC08688
        lbu     $v0, 0($a0)
        lbu     $v1, 0($a1)
        addiu   $a0, $a0, 1
        addiu   $a1, $a1, 1
        sltu    $t0, $v0, $v1
        bne     $t0, $zero, rom_compare_below
        nop
        bne     $v0, $v1, rom_compare_above  # 0xBFC086A4
        nop
        b       rom_compare_test        # 0xBFC086AC
        nop
rom_compare_below:                      # 0xBFC086B4
        jr      $ra
        addiu   $v0, $zero, -1
rom_compare_above:                      # 0xBFC086BC
        jr      $ra
        addiu   $v0, $zero, 1

# ---- 0xBFC086C4: fill a2 bytes at a0 with the low byte of a1; returns a0 ----
        .org    0x86c4
rom_fill:
        or      $v0, $a0, $zero
        addu    $a2, $a0, $a2           # end
        andi    $a1, $a1, 0xff
rom_fill_test:                          # 0xBFC086D0
        bne     $a0, $a2, rom_fill_byte
        addiu   $a0, $a0, 1
        jr      $ra                     # 0xBFC086D8
        nop
rom_fill_byte:                          # 0xBFC086E0
        b       rom_fill_test
        sb      $a1, -1($a0)
