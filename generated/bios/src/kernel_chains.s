# Handler chains (RAM 0x1EB8-0x1F6B) and the system-call handler (0x1F6C-0x1FFF).
#
# The word at 0x100 points at the chain table: priority p's first record at table + 8 x p.
# A record: +0 next, +4 handler routine, +8 check routine. Neither the priority nor the record is
# checked by the chain routines.

# ---- 0x1EB8: a0 = priority, a1 = record: the record goes first on the chain; v0 = 0 ----
        .org    0x1EB8 - KBASE
chain_push:
        lui     $v0, 0
        lw      $v0, 0x100($v0)
        sll     $a0, $a0, 3
        addu    $v0, $v0, $a0
        lw      $v1, 0($v0)
        sw      $a1, 0($v0)
        sw      $v1, 0($a1)
        jr      $ra
        or      $v0, $zero, $zero

# ---- 0x1EDC: a0 = priority, a1 = record: unlinks it; v0 = the record, or 0 when it is not on
# the chain. Record 0 on a chain of two or more reaches the unlink with candidate 0: the last
# record's next becomes the word at guest address 0 ----
chain_unlink:
        lui     $v0, 0
        lw      $v0, 0x100($v0)
        sll     $a0, $a0, 3
        addu    $v1, $v0, $a0           # the slot
        lw      $v0, 0($v1)             # the first record
        nop
        beq     $v0, $zero, chain_unlink_none
        nop
        bne     $v0, $a1, chain_unlink_walk     # 0x1EFC
        nop
        lw      $a0, 0($v0)             # 0x1F04: the first record: the slot takes its next
        jr      $ra
        sw      $a0, 0($v1)
chain_unlink_walk:                      # 0x1F10: v0 = predecessor, v1 = candidate
        lw      $v1, 0($v0)
        nop
        beq     $v1, $zero, chain_unlink_none
        nop
        nop                             # 0x1F20
chain_unlink_test:                      # 0x1F24
        beq     $v1, $a1, chain_unlink_found
        nop
        lw      $a0, 0($v1)             # 0x1F2C: the candidate's next
        nop
        beq     $a0, $zero, chain_unlink_step
        or      $v0, $v1, $zero         # the candidate becomes the predecessor
        b       chain_unlink_test       # 0x1F3C
chain_unlink_step:                      # 0x1F40
        or      $v1, $a0, $zero         # the next candidate: 0 at the end of the chain
        b       chain_unlink_end
chain_unlink_found:                     # 0x1F48
        lw      $a0, 0($v1)
        nop
        sw      $a0, 0($v0)             # the predecessor's next = the candidate's next
        jr      $ra
        or      $v0, $v1, $zero
chain_unlink_end:                       # 0x1F5C
        beq     $a1, $zero, chain_unlink_found
        nop
chain_unlink_none:                      # 0x1F64
        jr      $ra
        or      $v0, $zero, $zero

# ---- 0x1F6C: the check routine of the system-call handler record 0x463C. An interrupt is
# declined (v0 = 0). A system call: EPC + 4, then code 0 returns, 1 and 2 change the saved SR
# (0x2000, 0x2024), 3 switches to the TCB in the saved a1 (0x2038), 4 and up deliver class
# 0xF0000010 spec 0x4000 first; each ends in the context restore at 0x1FD4. Any other
# exception goes to 0x2050. v0 = the current TCB, a0 = the address of the current-TCB pointer ----
syscall_handler:
        # The arms in the high half (kernel_syscall.s), as places in this section.
        .set    syscall_code2, syscall_handler + (0x2024 - 0x1F6C)
        .set    syscall_code3, syscall_handler + (0x2038 - 0x1F6C)
        .set    syscall_other, syscall_handler + (0x2050 - 0x1F6C)
        .set    syscall_declined, syscall_handler + (0x2074 - 0x1F6C)
        lui     $a0, 0
        lw      $a0, 0x108($a0)
        nop
        lw      $v0, 0($a0)
        nop
        lw      $v1, 0x98($v0)          # CAUSE
        nop
        andi    $v1, $v1, 0x3C
        beq     $v1, $zero, syscall_declined
        nop
        addiu   $sp, $sp, -24           # 0x1F94
        addiu   $a1, $zero, 0x20
        bne     $v1, $a1, syscall_other
        sw      $ra, 20($sp)
        lw      $v1, 0x88($v0)          # 0x1FA4: EPC + 4
        nop
        addiu   $v1, $v1, 4
        sw      $v1, 0x88($v0)
        lw      $v1, 0x18($v0)          # the code: the saved a0
        addiu   $a1, $zero, 2
        beq     $v1, $a1, syscall_code2
        sltiu   $a1, $v1, 3
        beq     $a1, $zero, syscall_high        # 0x1FC4
        nop
        bne     $v1, $zero, syscall_code1       # 0x1FCC
        nop
syscall_exit:                           # 0x1FD4
        jal     0x29CC                  # never returns
        nop
syscall_high:                           # 0x1FDC
        addiu   $a1, $zero, 3
        beq     $v1, $a1, syscall_code3
        addiu   $a1, $zero, 0x4000
        lui     $a0, 0xF000             # 0x1FE8
        jal     0x2610
        ori     $a0, $a0, 0x10
        b       syscall_exit            # 0x1FF4
        nop
syscall_code1:                          # 0x1FFC: on at 0x2000 with the saved SR
        lw      $a0, 0x94($v0)
