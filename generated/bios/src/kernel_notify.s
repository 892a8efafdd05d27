# Notification delivery (RAM 0x2610), notification clearing (0x26E4) and the zero-filled
# allocation (0x275C).
#
# Notification record: +0 class, +4 status (0x2000 enabled, 0x4000 signalled), +8 spec,
# +12 mode (0x2000 mark signalled, 0x1000 call the routine), +16 routine. The table's address is
# RAM word 0x120, its size in bytes word 0x124; records are 28 bytes.

# ---- 0x2610: a0 = class, a1 = spec; returns v0 = 0 ----
        .org    0x2610 - KBASE
notify_deliver:
        addiu   $sp, $sp, -0x20
        sw      $s2, 0x18($sp)
        sw      $ra, 0x1C($sp)
        sw      $s1, 0x14($sp)
        sw      $s0, 0x10($sp)
        lui     $v0, 0
        lw      $s0, 0x120($v0)         # first record
        lui     $v1, 0
        lw      $v1, 0x124($v1)
        addiu   $s2, $zero, 0x2000
        addu    $s1, $s0, $v1           # end of the table, computed once
notify_deliver_test:                    # 0x263C
        sltu    $v0, $s0, $s1
        bne     $v0, $zero, notify_deliver_record
        nop
        lw      $ra, 0x1C($sp)          # 0x2648
        lw      $s2, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x20
notify_deliver_record:                  # 0x2660
        lw      $v0, 4($s0)
        nop
        bne     $v0, $s2, notify_deliver_next
        nop
        lw      $v0, 0($s0)             # 0x2670
        nop
        bne     $v0, $a0, notify_deliver_next
        nop
        lw      $v0, 8($s0)             # 0x2680
        nop
        bne     $v0, $a1, notify_deliver_next
        nop
        lw      $v0, 12($s0)            # 0x2690
        nop
        bne     $v0, $s2, notify_deliver_mode
        addiu   $v1, $zero, 0x1000
        addiu   $v0, $zero, 0x4000      # 0x26A0: mark the record signalled
        sw      $v0, 4($s0)
notify_deliver_next:                    # 0x26A8
        b       notify_deliver_test
        addiu   $s0, $s0, 28
notify_deliver_mode:                    # 0x26B0
        bne     $v0, $v1, notify_deliver_next
        nop
        lw      $v0, 16($s0)            # 0x26B8
        nop
        beq     $v0, $zero, notify_deliver_next
        nop
        sw      $a1, 0x24($sp)          # 0x26C8: class and spec survive the routine
        jalr    $v0
        sw      $a0, 0x20($sp)
        lw      $a1, 0x24($sp)          # 0x26D4
        lw      $a0, 0x20($sp)
        b       notify_deliver_test
        addiu   $s0, $s0, 28

# ---- 0x26E4: a0 = class, a1 = spec; signalled mark-mode records become enabled again ----
notify_clear:
        lui     $v0, 0
        lw      $v0, 0x120($v0)
        lui     $a2, 0
        lw      $a2, 0x124($a2)
        addiu   $a3, $zero, 0x4000
        addu    $v1, $v0, $a2
notify_clear_test:                      # 0x26FC
        sltu    $a2, $v0, $v1
        bne     $a2, $zero, notify_clear_record
        nop
        jr      $ra                     # 0x2708
        nop
notify_clear_record:                    # 0x2710
        lw      $a2, 4($v0)
        nop
        bne     $a2, $a3, notify_clear_next
        nop
        lw      $a2, 0($v0)             # 0x2720
        nop
        bne     $a2, $a0, notify_clear_next
        nop
        lw      $a2, 8($v0)             # 0x2730
        nop
        bne     $a2, $a1, notify_clear_next
        addiu   $t0, $zero, 0x2000
        lw      $a2, 12($v0)            # 0x2740
        nop
        bne     $a2, $t0, notify_clear_next
        nop
        sw      $a2, 4($v0)             # 0x2750: status = 0x2000
notify_clear_next:                      # 0x2754
        b       notify_clear_test
        addiu   $v0, $v0, 28

# ---- 0x275C: a0 = element count, a1 = element size; kernel call A 0x2B clears the block ----
calloc_zeroed:
        mult    $a0, $a1
        addiu   $sp, $sp, -0x18
        sw      $s0, 0x10($sp)
        sw      $ra, 0x14($sp)
        mflo    $s0
        jal     0x2580                  # allocation from heap 0
        or      $a0, $s0, $zero
        addiu   $t1, $zero, 0x2B        # 0x2778
        lw      $ra, 0x14($sp)
        or      $a2, $s0, $zero
        lw      $s0, 0x10($sp)
        or      $a1, $zero, $zero
        or      $a0, $v0, $zero
        addiu   $t9, $zero, 0xA0
        jr      $t9
        addiu   $sp, $sp, 0x18
