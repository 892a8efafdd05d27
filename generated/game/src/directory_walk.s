# The directory walk, 0x80039064-0x8003920B: a0 the directory's start sector word, a1 its length
# in sectors, a2 the name. Each sector is read into the sector buffer 0x800393E8 and its records
# walked until a zero length byte; the first record whose identifier (copied to the frame's
# 16-byte buffer and ended with a zero) equals the name gives v0 its data length, [a0] its extent
# and [a1] its length >> 11. v0 = 0 when none matches, the words unchanged. fp and s6 the two
# words, s5 the sector index, s3 the buffer, s4 the identifier copy, s0 the record's offset, s2
# and s1 its extent and data length.
        .org    0x29064

directory_walk:                         # 80039064
        addiu   $sp, $sp, -0x48
        sw      $fp, 0x40($sp)
        addu    $fp, $a0, $zero
        sw      $s6, 0x38($sp)
        addu    $s6, $a1, $zero
        sw      $ra, 0x44($sp)
        sw      $s7, 0x3C($sp)
        sw      $s5, 0x34($sp)
        sw      $s4, 0x30($sp)
        sw      $s3, 0x2C($sp)
        sw      $s2, 0x28($sp)
        sw      $s1, 0x24($sp)
        sw      $s0, 0x20($sp)
        sw      $a2, 0x50($sp)
        lw      $v0, 0($s6)
        nop
        blez    $v0, directory_walk_none
        addu    $s5, $zero, $zero
        lui     $s7, 0x8004             # 800390AC
        addiu   $s3, $s7, -0x6C18       # 0x800393E8
        addiu   $s4, $sp, 0x10
        addiu   $a0, $zero, 1
directory_walk_sector:                  # 800390BC
        lw      $a1, 0($fp)
        addiu   $a2, $s7, -0x6C18
        jal     disc_read_sectors
        addu    $a1, $a1, $s5
        lbu     $v0, -0x6C18($s7)       # 800390CC
        nop
        beq     $v0, $zero, directory_walk_next_sector
        addu    $s0, $zero, $zero
        addiu   $a1, $s0, 0x21          # 800390DC: the identifier's first byte
directory_walk_record:                  # 800390E0
        addu    $v0, $s0, $s3
        addu    $a0, $v0, $zero
        lbu     $s2, 2($v0)             # the extent, little-endian
        lbu     $v1, 3($v0)
        lbu     $s1, 0xA($a0)           # the data length
        lbu     $t0, 4($v0)
        sll     $v1, $v1, 8
        addu    $s2, $s2, $v1
        lbu     $v1, 5($v0)
        lbu     $t1, 0xB($v0)
        sll     $t0, $t0, 16
        addu    $s2, $s2, $t0
        lbu     $t0, 0xC($v0)
        sll     $v1, $v1, 24
        addu    $s2, $s2, $v1
        lbu     $v1, 0xD($v0)
        sll     $t1, $t1, 8
        addu    $s1, $s1, $t1
        lbu     $v0, 0x20($v0)          # the identifier's length
        sll     $t0, $t0, 16
        addu    $s1, $s1, $t0
        sll     $v1, $v1, 24
        addu    $s1, $s1, $v1
        addiu   $v0, $v0, 0x20
        addu    $a0, $s0, $v0           # its last byte
        slt     $v0, $a0, $a1
        bne     $v0, $zero, directory_walk_compare
        addu    $a2, $zero, $zero
directory_walk_copy:                    # 80039150: unchecked against the 16 bytes
        addu    $v0, $a1, $s3
        addiu   $a1, $a1, 1
        addu    $v1, $s4, $a2
        lbu     $v0, 0($v0)
        nop
        sb      $v0, 0($v1)
        slt     $v0, $a0, $a1
        beq     $v0, $zero, directory_walk_copy
        addiu   $a2, $a2, 1
directory_walk_compare:                 # 80039174
        addu    $v0, $s4, $a2
        sb      $zero, 0($v0)
        lw      $a1, 0x50($sp)
        jal     0x8001C538              # string compare: 0 when equal
        addu    $a0, $s4, $zero
        bne     $v0, $zero, directory_walk_next_record  # 80039188
        addu    $v0, $s0, $s3
        addu    $v0, $s1, $zero         # 80039190: found
        srl     $v1, $v0, 11
        sw      $s2, 0($fp)
        j       directory_walk_end
        sw      $v1, 0($s6)
directory_walk_next_record:             # 800391A4: unchecked against the sector's end
        lbu     $v0, 0($v0)
        nop
        addu    $s0, $s0, $v0
        addu    $v0, $s0, $s3
        lbu     $v0, 0($v0)
        nop
        bne     $v0, $zero, directory_walk_record
        addiu   $a1, $s0, 0x21
directory_walk_next_sector:             # 800391C4
        lw      $v0, 0($s6)
        addiu   $s5, $s5, 1
        slt     $v0, $s5, $v0
        bne     $v0, $zero, directory_walk_sector
        addiu   $a0, $zero, 1
directory_walk_none:                    # 800391D8
        addu    $v0, $zero, $zero
directory_walk_end:                     # 800391DC
        lw      $ra, 0x44($sp)
        lw      $fp, 0x40($sp)
        lw      $s7, 0x3C($sp)
        lw      $s6, 0x38($sp)
        lw      $s5, 0x34($sp)
        lw      $s4, 0x30($sp)
        lw      $s3, 0x2C($sp)
        lw      $s2, 0x28($sp)
        lw      $s1, 0x24($sp)
        lw      $s0, 0x20($sp)
        jr      $ra
        addiu   $sp, $sp, 0x48
