# Sound RAM allocation table compaction (0x8002CDE8-0x8002D0E7), five passes over entries 0..N
# (N the word 0x80036F60, the table at 0x80036F64): adjacent free blocks merged (vacant slots,
# 0x2FFFFFFF, skipped), size-0 entries made vacant, an exchange sort by address up to the
# terminator, the first vacant slot replaced by the terminator, trailing free blocks folded into
# it. Registers: t0 the table, t2 the terminator bit, t3 the vacant word, t4 the address mask.
        .org    0x8002CDE8 - 0x80010000
ram_compact:                            # 0x8002CDE8
        lui     $v0, 0x8003
        lw      $a0, 0x6F60($v0)
        lw      $t0, 0x6F64($v0)
        lui     $t3, 0x2FFF
        ori     $t3, $t3, 0xFFFF
        lui     $t4, 0x0FFF
        ori     $t4, $t4, 0xFFFF
        lui     $t2, 0x4000
        nop
        nop
        nop
        nop
        nop
        nop
        bltz    $a0, ram_compact_empty
        addu    $a1, $zero, $zero
ram_compact_merge:                      # pass 1, i in a1, entry i in a2
        slt     $v0, $a0, $a1
        bne     $v0, $zero, ram_compact_empty
        nop
        sll     $v0, $a1, 3
        addu    $a2, $t0, $v0
ram_compact_merge_again:
        lw      $v0, 0($a2)
        nop
        bgez    $v0, ram_compact_merge_next
        addiu   $a3, $a2, 8
ram_compact_merge_find:                 # the next live entry: no bound
        lw      $v1, 0($a3)
        nop
        bne     $v1, $t3, ram_compact_merge_k
        nop
        j       ram_compact_merge_find
        addiu   $a3, $a3, 8
ram_compact_merge_k:
        bgez    $v1, ram_compact_merge_next
        nop
        and     $t5, $v0, $t4
        lw      $t6, 4($a2)
        nop
        addu    $t5, $t5, $t6
        and     $t6, $v1, $t4
        bne     $t5, $t6, ram_compact_merge_next
        nop
        sw      $t3, 0($a3)
        lw      $v1, 4($a3)
        lw      $t5, 4($a2)
        nop
        addu    $t5, $t5, $v1
        j       ram_compact_merge_again
        sw      $t5, 4($a2)
ram_compact_merge_next:
        j       ram_compact_merge
        addiu   $a1, $a1, 1
ram_compact_empty:                      # pass 2
        nop
        nop
        nop
        nop
        lui     $v0, 0x8003
        lw      $a0, 0x6F60($v0)
        nop
        bltz    $a0, ram_compact_sort
        addu    $a1, $zero, $zero
        addu    $a2, $t0, $zero
ram_compact_empty_loop:
        slt     $v0, $a0, $a1
        bne     $v0, $zero, ram_compact_sort
        nop
        lw      $v0, 4($a2)
        nop
        bne     $v0, $zero, ram_compact_empty_next
        nop
        sw      $t3, 0($a2)
ram_compact_empty_next:
        addiu   $a1, $a1, 1
        j       ram_compact_empty_loop
        addiu   $a2, $a2, 8
ram_compact_sort:                       # pass 3, i in a1 (entry a2), j in a3 (entry t1)
        nop
        nop
        nop
        nop
        lui     $v0, 0x8003
        lw      $a0, 0x6F60($v0)
        nop
        bltz    $a0, ram_compact_vacant
        addu    $a1, $zero, $zero
ram_compact_sort_outer:
        lui     $v0, 0x8003
        lw      $a0, 0x6F60($v0)
        nop
        slt     $v0, $a0, $a1
        bne     $v0, $zero, ram_compact_vacant
        nop
        sll     $v0, $a1, 3
        addu    $a2, $t0, $v0
        lw      $v0, 0($a2)
        nop
        and     $v1, $v0, $t2
        bne     $v1, $zero, ram_compact_vacant
        addiu   $a3, $a1, 1
        lui     $v0, 0x8003
        lw      $a0, 0x6F60($v0)
ram_compact_sort_inner:
        slt     $v0, $a0, $a3
        bne     $v0, $zero, ram_compact_sort_next
        sll     $v0, $a3, 3
        addu    $t1, $t0, $v0
        lw      $v1, 0($t1)
        nop
        and     $v0, $v1, $t2
        bne     $v0, $zero, ram_compact_sort_next
        nop
        lw      $t5, 0($a2)
        and     $t6, $v1, $t4
        and     $at, $t5, $t4
        sltu    $v0, $t6, $at
        bne     $v0, $zero, ram_compact_sort_swap
        nop
        j       ram_compact_sort_step
        nop
ram_compact_sort_swap:
        lw      $t6, 4($a2)
        lw      $at, 4($t1)
        sw      $v1, 0($a2)
        sw      $at, 4($a2)
        sw      $t5, 0($t1)
        sw      $t6, 4($t1)
ram_compact_sort_step:
        j       ram_compact_sort_inner
        addiu   $a3, $a3, 1
ram_compact_sort_next:
        j       ram_compact_sort_outer
        addiu   $a1, $a1, 1
ram_compact_vacant:                     # pass 4: the terminator into the first vacant slot
        nop
        nop
        nop
        nop
        lui     $v0, 0x8003
        lw      $a0, 0x6F60($v0)
        nop
        bltz    $a0, ram_compact_fold
        addu    $a1, $zero, $zero
ram_compact_vacant_loop:
        lui     $v0, 0x8003
        lw      $a0, 0x6F60($v0)
        nop
        slt     $v0, $a0, $a1
        bne     $v0, $zero, ram_compact_fold
        nop
        sll     $v0, $a1, 3
        addu    $a2, $t0, $v0
        lw      $v0, 0($a2)
        nop
        and     $v1, $v0, $t2
        bne     $v1, $zero, ram_compact_fold
        nop
        bne     $v0, $t3, ram_compact_vacant_next
        nop
        sll     $v0, $a0, 3
        addu    $v0, $t0, $v0
        lw      $v1, 0($v0)
        lw      $v0, 4($v0)
        sw      $v1, 0($a2)
        sw      $v0, 4($a2)
        lui     $v0, 0x8003
        j       ram_compact_fold
        sw      $a1, 0x6F60($v0)
ram_compact_vacant_next:
        j       ram_compact_vacant_loop
        addiu   $a1, $a1, 1
ram_compact_fold:                       # pass 5, i in a1 from N - 1 down
        nop
        nop
        nop
        nop
        lui     $v0, 0x8003
        lw      $a0, 0x6F60($v0)
        nop
        addiu   $a1, $a0, -1
ram_compact_fold_loop:
        bltz    $a1, ram_compact_done
        sll     $v0, $a1, 3
        addu    $a2, $t0, $v0
        lw      $v0, 0($a2)
        nop
        bgez    $v0, ram_compact_done
        nop
        and     $v0, $v0, $t4
        or      $v0, $v0, $t2
        sw      $v0, 0($a2)
        sll     $v1, $a0, 3
        addu    $v1, $t0, $v1
        lw      $v1, 4($v1)
        lw      $t5, 4($a2)
        nop
        addu    $t5, $t5, $v1
        sw      $t5, 4($a2)
        lui     $v0, 0x8003
        sw      $a1, 0x6F60($v0)
        addu    $a0, $a1, $zero
        j       ram_compact_fold_loop
        addiu   $a1, $a1, -1
ram_compact_done:
        nop
        nop
        nop
        nop
        jr      $ra
        nop
