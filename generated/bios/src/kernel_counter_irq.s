# Root counter interrupt routines (RAM 0x1A74-0x1C9F): one test and one acknowledge routine for
# each root counter, the check and handler routines of the counter's handler record (0x45EC +
# 16 x n). Counter 3 is the vertical blank.
#
# A test delivers class 0xF2000000 + n, spec 2, and answers 1 when the counter's interrupt is
# enabled in I_MASK and pending in I_STAT, else 0; it never writes I_STAT. An acknowledge routine
# with its counter's flag (0x64FC + 4 x n) set clears the counter's I_STAT bit and ends the
# exception through the context restore, so no later record is walked; with the flag 0 it
# returns to the walk.

        .macro  counter_test mask, n, not_pending
        lui     $v1, 0xBF80
        lw      $v0, 0x1074($v1)        # I_MASK
        nop
        andi    $v0, $v0, \mask
        beq     $v0, $zero, \not_pending
        nop
        lw      $v0, 0x1070($v1)        # entry + 0x18: I_STAT
        nop
        andi    $v0, $v0, \mask
        beq     $v0, $zero, \not_pending
        lui     $a0, 0xF200
        addiu   $sp, $sp, -24           # entry + 0x2C
        addiu   $a1, $zero, 2
        sw      $ra, 20($sp)
        jal     0x2610
        addiu   $a0, $a0, \n
        lw      $ra, 20($sp)            # the return point
        addiu   $v0, $zero, 1
        jr      $ra
        addiu   $sp, $sp, 24
\not_pending:
        jr      $ra                     # v0 = 0 from the failed test
        nop
        .endm

        .org    0x1A74 - KBASE
        counter_test 0x01, 3, cirq_t3_no        # 0x1A74: vertical blank
        counter_test 0x40, 2, cirq_t2_no        # 0x1ACC: timer 2
        counter_test 0x20, 1, cirq_t1_no        # 0x1B24: timer 1

# ---- 0x1B7C: timer 0; a1 = 2 rides in the I_STAT branch's delay slot, a0 in the call's ----
        lui     $v1, 0xBF80
        lw      $v0, 0x1074($v1)
        nop
        andi    $v0, $v0, 0x10
        beq     $v0, $zero, cirq_t0_no
        nop
        lw      $v0, 0x1070($v1)        # 0x1B94
        nop
        andi    $v0, $v0, 0x10
        beq     $v0, $zero, cirq_t0_no
        addiu   $a1, $zero, 2
        addiu   $sp, $sp, -24           # 0x1BA8
        sw      $ra, 20($sp)
        jal     0x2610
        lui     $a0, 0xF200
        lw      $ra, 20($sp)            # 0x1BB8
        addiu   $v0, $zero, 1
        jr      $ra
        addiu   $sp, $sp, 24
cirq_t0_no:                             # 0x1BC8
        jr      $ra
        nop

# ---- the acknowledge routines (13 words each): flag, then I_STAT and the context restore ----
        .macro  counter_ack flag, value, flag_zero
        lui     $v0, 0
        lw      $v0, \flag($v0)
        nop
        beq     $v0, $zero, \flag_zero
        lui     $v0, 0xBF80
        addiu   $sp, $sp, -24           # the frame the context restore discards
        addiu   $v1, $zero, \value
        sw      $ra, 20($sp)
        sw      $v1, 0x1070($v0)        # every bit 1 but the counter's
        jal     0x29CC                  # never returns
        nop
\flag_zero:
        jr      $ra
        nop
        .endm

        counter_ack 0x6508, -0x02, cack_3_no    # 0x1BD0: vertical blank
        counter_ack 0x6504, -0x41, cack_2_no    # 0x1C04: timer 2
        counter_ack 0x6500, -0x21, cack_1_no    # 0x1C38: timer 1
        counter_ack 0x64FC, -0x11, cack_0_no    # 0x1C6C: timer 0
