# The directory cache's name compare 0x8003920C (v0 1 when the names at a0 and a1, both
# word-aligned, have the same length and bytes) and insert 0x800392C8 (a0 the name, a1 the two
# location words, a2 the parent sum). The insert fills the next slot of each table (globals
# gp+0x4208 name, gp+0x4210 location, gp+0x4214 sum) and, once the last name slot (gp+0x420C) is
# passed, points all three back to the tables' starts. Names are copied a word at a time, then
# byte by byte, unchecked against the 16-byte slot.
        .org    0x2920C

name_compare:                           # 8003920C
        addiu   $sp, $sp, -0x20
        sw      $s1, 0x14($sp)
        addu    $s1, $a0, $zero
        sw      $s2, 0x18($sp)
        addu    $s2, $a1, $zero
        sw      $ra, 0x1C($sp)
        jal     0x8001C4F8              # string length
        sw      $s0, 0x10($sp)
        addu    $a0, $s2, $zero         # 8003922C
        jal     0x8001C4F8
        addu    $s0, $v0, $zero
        addu    $a2, $v0, $zero         # 80039238
        beq     $s0, $a2, name_compare_words_test
        sltiu   $v0, $a2, 4
name_compare_differ:                    # 80039244
        j       name_compare_end
        addu    $v0, $zero, $zero
name_compare_word:                      # 8003924C
        lw      $v1, 0($s1)
        addiu   $s1, $s1, 4
        lw      $v0, 0($s2)
        addiu   $s2, $s2, 4
        bne     $v0, $v1, name_compare_differ
        nop
        addiu   $a2, $a2, -4            # 80039264
        sltiu   $v0, $a2, 4
name_compare_words_test:                # 8003926C
        beq     $v0, $zero, name_compare_word
        addu    $a1, $s1, $zero
        addiu   $a2, $a2, -1            # 80039274
        addiu   $v0, $zero, -1
        beq     $a2, $v0, name_compare_equal
        addu    $a0, $s2, $zero
        addu    $a3, $v0, $zero         # 80039284
name_compare_byte:                      # 80039288
        lbu     $v1, 0($a0)
        addiu   $a0, $a0, 1
        lbu     $v0, 0($a1)
        addiu   $a1, $a1, 1
        bne     $v0, $v1, name_compare_differ
        nop
        addiu   $a2, $a2, -1            # 800392A0
        bne     $a2, $a3, name_compare_byte
        nop
name_compare_equal:                     # 800392AC
        addiu   $v0, $zero, 1
name_compare_end:                       # 800392B0
        lw      $ra, 0x1C($sp)
        lw      $s2, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x20

cache_insert:                           # 800392C8
        addiu   $sp, $sp, -0x28
        sw      $s2, 0x18($sp)
        addu    $s2, $a1, $zero
        sw      $s3, 0x1C($sp)
        addu    $s3, $a2, $zero
        sw      $s0, 0x10($sp)
        sw      $s1, 0x14($sp)
        lw      $s1, 0x4208($gp)        # the next name slot
        sw      $ra, 0x20($sp)
        jal     0x8001C4F8
        addu    $s0, $a0, $zero
        addu    $v1, $v0, $zero         # 800392F4: bytes to copy
        sltiu   $v0, $v1, 4
        bne     $v0, $zero, cache_insert_bytes
        addu    $a0, $s0, $zero
cache_insert_word:                      # 80039304
        lw      $v0, 0($s0)
        addiu   $s0, $s0, 4
        addiu   $v1, $v1, -4
        sw      $v0, 0($s1)
        sltiu   $v0, $v1, 4
        beq     $v0, $zero, cache_insert_word
        addiu   $s1, $s1, 4
        addu    $a0, $s0, $zero         # 80039320
cache_insert_bytes:                     # 80039324
        addiu   $v1, $v1, -1
        addiu   $v0, $zero, -1
        beq     $v1, $v0, cache_insert_slots
        addu    $a1, $s1, $zero
        addu    $a2, $v0, $zero         # 80039334
cache_insert_byte:                      # 80039338
        lbu     $v0, 0($a0)
        addiu   $a0, $a0, 1
        addiu   $v1, $v1, -1
        sb      $v0, 0($a1)
        bne     $v1, $a2, cache_insert_byte
        addiu   $a1, $a1, 1
cache_insert_slots:                     # 80039350
        sb      $zero, 0($a1)
        lw      $a0, 0x4210($gp)        # the location words, each loaded just before its store
        lw      $v0, 0($s2)
        lw      $v1, 0x4214($gp)
        sw      $v0, 0($a0)
        lw      $v0, 4($s2)
        nop
        sw      $v0, 4($a0)
        sw      $s3, 0($v1)             # the parent sum
        lw      $a0, 0x4208($gp)
        lw      $v0, 0x4210($gp)
        lw      $v1, 0x420C($gp)
        addiu   $a0, $a0, 0x10
        addiu   $v0, $v0, 8
        sw      $v0, 0x4210($gp)
        lw      $v0, 0x4214($gp)
        sltu    $v1, $v1, $a0           # past the last name slot
        sw      $a0, 0x4208($gp)
        addiu   $v0, $v0, 4
        sw      $v0, 0x4214($gp)
        beq     $v1, $zero, cache_insert_end
        lui     $v0, 0x8004
        addiu   $v1, $v0, -0x5958       # 800393A8: 0x8003A6A8
        sw      $v1, 0x4208($gp)
        lui     $v1, 0x8004
        addiu   $v1, $v1, -0x5158       # 0x8003AEA8
        sw      $v1, 0x4210($gp)
        lui     $v0, 0x8004
        addiu   $v0, $v0, -0x4D58       # 0x8003B2A8
        sw      $v0, 0x4214($gp)
cache_insert_end:                       # 800393C8
        lw      $ra, 0x20($sp)
        lw      $s3, 0x1C($sp)
        lw      $s2, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x28
