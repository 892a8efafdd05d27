# Sound RAM allocation (0x8002B060-0x8002B323): a0 the size in bytes, rounded up to the unit
# (mask 0x8003196C, shift 0x80031964); first fit in the table at 0x80036F64 (terminator index
# 0x80036F60, capacity 0x80036F5C), the tail less the reverb work area while one is reserved
# (0x800319E4, its start in units 0x800319E8). v0 the block's sound RAM address or -1.
        .org    0x8002B060 - 0x80010000
ram_alloc:                              # 0x8002B060
        addiu   $sp, $sp, -40
        sw      $s3, 0x1C($sp)
        sw      $s2, 0x18($sp)
        sw      $s1, 0x14($sp)
        sw      $s0, 0x10($sp)
        sw      $ra, 0x20($sp)
        addu    $s0, $a0, $zero
        lui     $v0, 0x8003             # the reverb reserve in s3
        lw      $v0, 0x19E4($v0)
        nop
        beq     $v0, $zero, ram_alloc_round
        addu    $s3, $zero, $zero
        lui     $v0, 0x8003
        lw      $v1, 0x19E8($v0)
        lw      $v0, 0x1964($v0)
        lui     $a0, 0x0001
        subu    $a0, $a0, $v1
        sllv    $s3, $a0, $v0
ram_alloc_round:
        nop
        nop
        nop
        nop
        lui     $v0, 0x8003
        lw      $v1, 0x196C($v0)
        lw      $a1, 0x1964($v0)
        nor     $a0, $v1, $zero
        and     $a0, $s0, $a0
        beq     $a0, $zero, ram_alloc_units
        nop
        addu    $s0, $s0, $v1
ram_alloc_units:
        nop
        nop
        nop
        nop
        srav    $s0, $s0, $a1
        sllv    $s0, $s0, $a1
        lui     $v0, 0x8003             # entry 0 the terminator: take the tail at once
        lw      $s1, 0x6F64($v0)
        nop
        lw      $v0, 0($s1)
        lui     $v1, 0x4000
        and     $v0, $v0, $v1
        beq     $v0, $zero, ram_alloc_compact
        addu    $s2, $zero, $zero
        j       ram_alloc_found
        nop
ram_alloc_compact:
        jal     0x8002CDE8
        nop
        lui     $v0, 0x8003
        lw      $a1, 0x6F5C($v0)
        addiu   $s2, $zero, -1
        blez    $a1, ram_alloc_found
        addu    $a0, $zero, $zero
        addu    $a2, $s1, $zero
ram_alloc_search:
        lw      $v0, 0($a2)
        lui     $v1, 0x4000
        and     $v1, $v0, $v1
        bne     $v1, $zero, ram_alloc_hit
        nop
        bgez    $v0, ram_alloc_next
        nop
        lw      $v1, 4($a2)
        nop
        sltu    $v1, $v1, $s0
        bne     $v1, $zero, ram_alloc_next
        nop
ram_alloc_hit:
        j       ram_alloc_found
        addu    $s2, $a0, $zero
ram_alloc_next:
        addiu   $a0, $a0, 1
        slt     $v0, $a0, $a1
        bne     $v0, $zero, ram_alloc_search
        addiu   $a2, $a2, 8
ram_alloc_found:
        nop
        nop
        nop
        nop
        nop
        nop
        addiu   $v0, $zero, -1
        beq     $s2, $v0, ram_alloc_fail
        nop
        sll     $v0, $s2, 3
        addu    $s1, $s1, $v0
        lw      $v0, 0($s1)
        lui     $v1, 0x4000
        and     $v1, $v0, $v1
        beq     $v1, $zero, ram_alloc_free
        nop
        lui     $v1, 0x8003             # the tail: entry k + 1 the new terminator
        lw      $v1, 0x6F5C($v1)
        nop
        slt     $v1, $s2, $v1
        beq     $v1, $zero, ram_alloc_fail
        nop
        lw      $a0, 4($s1)
        nop
        subu    $v1, $a0, $s3
        sltu    $v1, $v1, $s0
        bne     $v1, $zero, ram_alloc_fail
        nop
        lui     $v1, 0x0FFF
        ori     $v1, $v1, 0xFFFF
        and     $v0, $v0, $v1
        addu    $a1, $v0, $s0
        lui     $v1, 0x4000
        or      $a1, $a1, $v1
        sw      $a1, 8($s1)
        subu    $a0, $a0, $s0
        sw      $a0, 12($s1)
        lui     $v1, 0x8003
        addiu   $a1, $s2, 1
        sw      $a1, 0x6F60($v1)
        sw      $s0, 4($s1)
        j       ram_alloc_finish
        sw      $v0, 0($s1)
ram_alloc_free:                         # a free block: the rest a free block at the old terminator
        nop
        nop
        nop
        nop
        nop
        nop
        lw      $a0, 4($s1)
        nop
        sltu    $v1, $s0, $a0
        beq     $v1, $zero, ram_alloc_take
        nop
        lui     $v1, 0x8003
        lw      $a1, 0x6F60($v1)
        lw      $a2, 0x6F5C($v1)
        nop
        slt     $a2, $a1, $a2
        beq     $a2, $zero, ram_alloc_take
        nop
        lui     $a2, 0x8003
        lw      $a2, 0x6F64($a2)
        sll     $a3, $a1, 3
        addu    $a3, $a2, $a3
        lw      $t0, 0($a3)
        lw      $t1, 4($a3)
        sw      $t0, 8($a3)
        sw      $t1, 12($a3)
        addu    $t0, $v0, $s0
        lui     $t1, 0x8000
        or      $t0, $t0, $t1
        sw      $t0, 0($a3)
        subu    $t0, $a0, $s0
        sw      $t0, 4($a3)
        addiu   $a1, $a1, 1
        sw      $a1, 0x6F60($v1)
ram_alloc_take:
        nop
        nop
        nop
        nop
        nop
        lui     $v1, 0x0FFF
        ori     $v1, $v1, 0xFFFF
        and     $v0, $v0, $v1
        sw      $v0, 0($s1)
        sw      $s0, 4($s1)
ram_alloc_finish:
        nop
        nop
        nop
        nop
        nop
        jal     0x8002CDE8
        nop
        lw      $v0, 0($s1)
        j       ram_alloc_out
        nop
ram_alloc_fail:
        addiu   $v0, $zero, -1
ram_alloc_out:
        lw      $ra, 0x20($sp)
        lw      $s3, 0x1C($sp)
        lw      $s2, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 40
