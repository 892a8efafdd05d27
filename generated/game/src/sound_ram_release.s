# Sound RAM block release (0x8002BBB0-0x8002BC2B): the first of the table's first n entries
# (n the word 0x80036F5C) whose word 0 is a0, before the terminator, is marked free; then the
# table is compacted, also when nothing matched.
        .org    0x8002BBB0 - 0x80010000
ram_release:                            # 0x8002BBB0
        addiu   $sp, $sp, -0x18
        lui     $v0, 0x8003
        lw      $a1, 0x6F5C($v0)
        sw      $ra, 0x10($sp)
        blez    $a1, ram_release_compact
        addu    $a2, $zero, $zero
        lui     $v1, 0x8000             # 0x8002BBC8
        or      $a3, $a0, $v1
        lui     $v0, 0x8003
        lw      $v1, 0x6F64($v0)
        lui     $t0, 0x4000
        nop
        nop
ram_release_search:                     # 0x8002BBE4
        lw      $v0, 0($v1)
        nop
        and     $t1, $v0, $t0
        bne     $t1, $zero, ram_release_compact
        addiu   $a2, $a2, 1
        bne     $v0, $a0, ram_release_next      # 0x8002BBF8
        nop
        j       ram_release_compact     # 0x8002BC00
        sw      $a3, 0($v1)
ram_release_next:                       # 0x8002BC08
        slt     $v0, $a2, $a1
        bne     $v0, $zero, ram_release_search
        addiu   $v1, $v1, 8
ram_release_compact:                    # 0x8002BC14
        jal     0x8002CDE8
        nop
        lw      $ra, 0x10($sp)          # 0x8002BC1C
        nop
        jr      $ra
        addiu   $sp, $sp, 0x18
