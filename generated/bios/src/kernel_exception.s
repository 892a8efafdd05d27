# Exception path (RAM 0x279C-0x2A7F): entry and context save into the current TCB, the walk of
# the four handler lists, the long return through the exception-return buffer, and the context
# restore with RFE.
#
# TCB: register n at +8 + 4n, EPC +0x88, HI +0x8C, LO +0x90, SR +0x94, CAUSE +0x98. While the
# context is saved, k0 holds TCB + 8, so a register's word is at k0 + 4n. k0 itself is the
# vector's scratch register and is never saved.
#
# 0x27B4-0x27E3 and the patch slot 0x281C-0x282B may be rewritten at run time; the generated
# code compares them word by word before it runs any of them.

# ---- 0x279C: v0 = CAUSE, v1 = EPC ----
        .org    0x279C - KBASE
exc_cause_epc:
        mfc0    $v0, $13
        mfc0    $v1, $14
        jr      $ra
        nop

# ---- 0x27AC: exception entry, from the vector at 0x80 with k0 = 0x27AC ----
exc_entry:
        nop
        nop
        nop                             # 0x27B4: first guarded word
        nop
        addiu   $k0, $zero, 0x100
        lw      $k0, 8($k0)             # the current-TCB pointer's address (word 0x108)
        nop
        lw      $k0, 0($k0)             # the current TCB
        nop
        addi    $k0, $k0, 8
        sw      $at, 4($k0)
        sw      $v0, 8($k0)
        sw      $v1, 12($k0)
        sw      $ra, 0x7C($k0)          # 0x27E0: last guarded word
        jal     exc_cause_epc           # 0x27E4
        nop
        andi    $v0, $v0, 0x3C          # 0x27EC: exception code
        bne     $v0, $zero, exc_save_epc
        nop
        lw      $v0, 0($v1)             # 0x27F8: an interrupt: the interrupted instruction
        nop
        srl     $v0, $v0, 24
        andi    $v0, $v0, 0xFE
        addiu   $at, $zero, 0x4A        # a GTE command word is 0x4A000000-0x4BFFFFFF
        bne     $at, $v0, exc_save_epc

# ---- 0x2810: context save and handler dispatch ----
exc_save:
        nop                             # delay slot of the GTE test
        addi    $v1, $v1, 4             # 0x2814: the GTE command already ran; resume after it
exc_save_epc:                           # 0x2818
        sw      $v1, 0x80($k0)
        nop                             # 0x281C: the patch slot (four guarded words)
        nop
        nop
        nop
        .rept   12                      # 0x282C
        nop
        .endr
        sw      $a0, 0x10($k0)          # 0x285C
        sw      $a1, 0x14($k0)
        sw      $a2, 0x18($k0)
        sw      $a3, 0x1C($k0)
        mfc0    $a0, $12
        nop
        sw      $a0, 0x8C($k0)          # 0x2874: SR
        mfc0    $a1, $13
        nop
        sw      $a1, 0x90($k0)          # 0x2880: CAUSE
        sw      $k1, 0x6C($k0)
        sw      $s0, 0x40($k0)          # 0x2888
        sw      $s1, 0x44($k0)
        sw      $s2, 0x48($k0)
        sw      $s3, 0x4C($k0)
        sw      $s4, 0x50($k0)
        sw      $s5, 0x54($k0)
        sw      $s6, 0x58($k0)
        sw      $s7, 0x5C($k0)
        sw      $t0, 0x20($k0)          # 0x28A8
        sw      $t1, 0x24($k0)
        sw      $t2, 0x28($k0)
        sw      $t3, 0x2C($k0)
        sw      $t4, 0x30($k0)
        sw      $t5, 0x34($k0)
        sw      $t6, 0x38($k0)
        sw      $t7, 0x3C($k0)
        sw      $t8, 0x60($k0)          # 0x28C8
        sw      $t9, 0x64($k0)
        sw      $gp, 0x70($k0)          # 0x28D0
        sw      $sp, 0x74($k0)
        sw      $fp, 0x78($k0)
        mfhi    $a0                     # 0x28DC
        nop
        sw      $a0, 0x84($k0)          # 0x28E4: HI
        mflo    $a0
        nop
        sw      $a0, 0x88($k0)          # 0x28F0: LO
        lui     $sp, 0
        addiu   $s3, $zero, 0x100
        lw      $sp, 0x4B84($sp)        # 0x28FC: the handler stack
        lw      $s3, 0($s3)             # 0x2900: the handler list table
        lui     $gp, 0
        addiu   $gp, $gp, 0
        or      $fp, $sp, $zero
        addi    $s4, $s3, 32            # end of the four priorities
exc_walk_list:                          # 0x2914
        lw      $s6, 0($s3)
        nop
        beq     $s6, $zero, exc_walk_priority_done
        nop
exc_walk_record:                        # 0x2924
        lw      $s1, 8($s6)             # test routine
        lw      $s0, 4($s6)             # handler routine
        beq     $s1, $zero, exc_walk_next
        nop
        jalr    $s1                     # 0x2934
        nop
        beq     $v0, $zero, exc_walk_next       # 0x293C
        nop
        beq     $s0, $zero, exc_walk_next       # 0x2944
        or      $a0, $v0, $zero         # the handler gets the test's answer
        jalr    $s0                     # 0x294C
        nop
exc_walk_next:                          # 0x2954
        lw      $s6, 0($s6)             # the link, read after the calls
        nop
        bne     $s6, $zero, exc_walk_record
        nop
exc_walk_priority_done:                 # 0x2964
        addi    $s3, $s3, 8
        bne     $s3, $s4, exc_walk_list

# ---- 0x296C: long return through the exception-return buffer (word 0x4BF8) ----
exc_return_buffer:
        nop                             # delay slot of the priority loop
        addiu   $k0, $zero, 0x100       # 0x2970
        lw      $k0, 8($k0)
        lui     $a0, 0
        lw      $k0, 0($k0)
        addiu   $a0, $a0, 0x4BF8
        lw      $a0, 0($a0)
        nop
        addiu   $a1, $zero, 1
        addi    $k0, $k0, 8
        lw      $ra, 0($a0)
        lw      $gp, 44($a0)
        lw      $sp, 4($a0)
        lw      $fp, 8($a0)
        lw      $s0, 12($a0)
        lw      $s1, 16($a0)
        lw      $s2, 20($a0)
        lw      $s3, 24($a0)
        lw      $s4, 28($a0)
        lw      $s5, 32($a0)
        lw      $s6, 36($a0)
        lw      $s7, 40($a0)
        jr      $ra                     # 0x29C4
        or      $v0, $a1, $zero

# ---- 0x29CC: context restore from the current TCB and return from the exception ----
exc_restore:
        addiu   $k1, $zero, 0x100
        lw      $k1, 8($k1)
        nop
        lw      $k1, 0($k1)
        nop
        lw      $v0, 0x90($k1)          # LO
        addiu   $k1, $k1, 8
        mtlo    $v0
        lw      $v1, 0x84($k1)          # HI
        lw      $k0, 0x80($k1)          # EPC
        mthi    $v1
        lw      $a1, 0x8C($k1)          # SR
        lw      $at, 4($k1)
        mtc0    $a1, $12                # 0x2A00
        lw      $v0, 8($k1)
        lw      $v1, 12($k1)
        lw      $a0, 0x10($k1)
        lw      $a1, 0x14($k1)
        lw      $a2, 0x18($k1)
        lw      $a3, 0x1C($k1)
        lw      $t0, 0x20($k1)
        lw      $t1, 0x24($k1)
        lw      $t2, 0x28($k1)
        lw      $t3, 0x2C($k1)
        lw      $t4, 0x30($k1)
        lw      $t5, 0x34($k1)
        lw      $t6, 0x38($k1)
        lw      $t7, 0x3C($k1)
        lw      $s0, 0x40($k1)
        lw      $s1, 0x44($k1)
        lw      $s2, 0x48($k1)
        lw      $s3, 0x4C($k1)
        lw      $s4, 0x50($k1)
        lw      $s5, 0x54($k1)
        lw      $s6, 0x58($k1)
        lw      $s7, 0x5C($k1)
        lw      $t8, 0x60($k1)
        lw      $t9, 0x64($k1)          # 0x2A60
        lw      $gp, 0x70($k1)
        lw      $sp, 0x74($k1)
        lw      $fp, 0x78($k1)
        lw      $ra, 0x7C($k1)
        lw      $k1, 0x6C($k1)          # 0x2A74: k1 last
        jr      $k0
        rfe
