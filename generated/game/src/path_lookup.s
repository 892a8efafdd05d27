# The file lookup by path, 0x80038B0C-0x80039063: a0 the lookup record {first sector, size},
# a1 the path ("\" before each component); v0 the record, 0 (no leading backslash, a ninth
# component, the file not found) or -1 (a directory not found). The root directory is located on
# the first lookup only. Each component is searched in the directory cache (tables 0x8003A6A8,
# 0x8003AEA8, 0x8003B2A8; globals from gp+0x4204) once it holds an entry read from the disc, else
# read from the disc with the directory walk; once a directory came from the disc, the rest of
# the path does too. Every entry found on the disc is added to the cache.
# Frame: the name buffer sp+0x10 (16 bytes), the current directory sp+0x20 (sector) and sp+0x24
# (sectors), the component count sp+0x28, the current entry's sum slot sp+0x2C. s3 the path sum
# (the parent components' names as little-endian words), s5 the path cursor, s6 set once a
# directory was read from the disc, fp and s7 the current entry's name and location slots.
        .org    0x28B0C

path_lookup:                            # 80038B0C
        addiu   $sp, $sp, -0x58
        sw      $s6, 0x48($sp)
        addu    $s6, $zero, $zero
        lui     $v0, 0x8004
        sw      $fp, 0x50($sp)
        addiu   $fp, $v0, -0x5958       # 0x8003A6A8, the name table
        addiu   $v1, $v0, -0x4D58       # 0x8003B2A8, the sum table
        sw      $s7, 0x4C($sp)
        addiu   $s7, $v0, -0x5158       # 0x8003AEA8, the location table
        nop
        nop
        sw      $s3, 0x3C($sp)
        sw      $ra, 0x54($sp)
        sw      $s5, 0x44($sp)
        sw      $s4, 0x40($sp)
        sw      $s2, 0x38($sp)
        sw      $s1, 0x34($sp)
        sw      $s0, 0x30($sp)
        sw      $a0, 0x58($sp)
        sw      $a1, 0x5C($sp)
        sw      $v1, 0x2C($sp)
        lbu     $v1, 0($a1)
        addiu   $v0, $zero, 0x5C        # a backslash
        beq     $v1, $v0, path_lookup_root
        addu    $s3, $zero, $zero
        lui     $a0, 0x8003             # 80038B70
        j       path_lookup_none
        addiu   $a0, $a0, 0x7860
path_lookup_root:                       # 80038B7C
        lw      $v0, 0x4204($gp)        # the root is known
        nop
        bne     $v0, $zero, path_lookup_root_known
        addiu   $a0, $sp, 0x20
        jal     root_directory          # 80038B8C
        addiu   $a1, $sp, 0x24
        lui     $a0, 0x8003             # 80038B94
        lw      $a1, 0x20($sp)
        addiu   $v0, $zero, 1
        sw      $v0, 0x4204($gp)
        sw      $a1, 0x421C($gp)
        jal     0x80017398
        addiu   $a0, $a0, 0x7890
        lw      $v0, 0x24($sp)          # 80038BB0
        nop
        sw      $v0, 0x4220($gp)
        j       path_lookup_path
        nop

path_lookup_file_walked:                # 80038BC4: after a cache search
        lui     $a0, 0x8003
        lw      $a1, 0x5C($sp)
        j       path_lookup_found
        addiu   $a0, $a0, 0x78AC
path_lookup_file_first:                 # 80038BD4: the cache was not searched
        lui     $a0, 0x8003
        addiu   $a0, $a0, 0x78AC
        lw      $a1, 0x5C($sp)
        addiu   $v0, $zero, 1
        sb      $v0, 0x4218($gp)        # the cache is filled
path_lookup_found:                      # 80038BE8
        jal     0x80017398
        nop
        lui     $a0, 0x8003             # 80038BF0
        addiu   $a0, $a0, 0x78B8
        lw      $a1, 0x20($sp)
        jal     0x80017398
        addu    $a2, $s0, $zero
        lw      $a1, 0x58($sp)          # 80038C04
        lw      $v0, 0x20($sp)
        addiu   $a0, $sp, 0x10
        sw      $s0, 4($a1)             # the size in bytes
        lw      $a3, 0x58($sp)
        addu    $a2, $s3, $zero
        jal     cache_insert
        sw      $v0, 0($a3)
        lw      $v0, 0x58($sp)          # 80038C24
        j       path_lookup_end
        nop

path_lookup_root_known:                 # 80038C30
        lw      $v0, 0x421C($gp)
        lw      $v1, 0x4220($gp)
        sw      $v0, 0x20($sp)
        sw      $v1, 0x24($sp)
path_lookup_path:                       # 80038C40
        lw      $s5, 0x5C($sp)
        sw      $zero, 0x28($sp)
path_lookup_component:                  # 80038C48
        lw      $a3, 0x28($sp)
        nop
        slti    $v0, $a3, 8
        beq     $v0, $zero, path_lookup_too_deep
        addiu   $s5, $s5, 1             # past the backslash
        sb      $zero, 0x10($sp)        # 80038C5C
        lbu     $v1, 0($s5)
        addiu   $v0, $zero, 0x5C
        beq     $v1, $v0, path_lookup_named
        addiu   $a0, $sp, 0x10
path_lookup_copy:                       # 80038C70
        beq     $v1, $zero, path_lookup_named
        nop
        addiu   $s5, $s5, 1             # 80038C78
        sb      $v1, 0($a0)
        lbu     $v1, 0($s5)
        nop
        bne     $v1, $v0, path_lookup_copy
        addiu   $a0, $a0, 1
path_lookup_named:                      # 80038C90
        sb      $zero, 0($a0)
        lbu     $v0, 0($s5)
        nop
        bne     $v0, $zero, path_lookup_directory
        nop
        lbu     $v0, 0x4218($gp)        # 80038CA4: the file; the cache is filled
        nop
        beq     $v0, $zero, path_lookup_file_disc
        andi    $v0, $s6, 0xFF
        bne     $v0, $zero, path_lookup_file_disc       # 80038CB4
        addu    $s4, $zero, $zero
        addu    $s0, $fp, $zero         # 80038CBC: the cache from the current directory's entry
        lw      $v0, 0x4208($gp)
        lw      $s1, 0x2C($sp)
        sltu    $v0, $s0, $v0
        beq     $v0, $zero, path_lookup_file_searched
        addu    $s2, $s7, $zero
path_lookup_file_entry:                 # 80038CD4
        lw      $v0, 0($s1)
        nop
        bne     $v0, $s3, path_lookup_file_next
        addiu   $a0, $sp, 0x10
        jal     name_compare            # 80038CE4
        addu    $a1, $s0, $zero
        bne     $v0, $zero, path_lookup_file_matched    # 80038CEC
        nop
path_lookup_file_next:                  # 80038CF4
        addiu   $s0, $s0, 0x10
        addiu   $s2, $s2, 8
        lw      $v0, 0x4208($gp)
        nop
        sltu    $v0, $s0, $v0
        bne     $v0, $zero, path_lookup_file_entry
        addiu   $s1, $s1, 4
path_lookup_file_searched:              # 80038D10
        beq     $s4, $zero, path_lookup_file_walk
        addiu   $a0, $sp, 0x20
        lw      $v0, 0($s2)             # 80038D18: from the cache
        lw      $a3, 0x58($sp)
        nop
        sw      $v0, 0($a3)
        lw      $v1, 4($s2)
        lw      $v0, 0x58($sp)
        j       path_lookup_end
        sw      $v1, 4($v0)
path_lookup_file_matched:               # 80038D38
        j       path_lookup_file_searched
        addiu   $s4, $zero, 1
path_lookup_file_walk:                  # 80038D40
        addiu   $a1, $sp, 0x24
        jal     directory_walk
        addiu   $a2, $sp, 0x10
        addu    $s0, $v0, $zero         # 80038D4C: the size, 0 when not found
        bne     $s0, $zero, path_lookup_file_walked
        nop
        lui     $a0, 0x8003             # 80038D58
        lw      $a1, 0x5C($sp)
        j       path_lookup_none
        addiu   $a0, $a0, 0x78C8
path_lookup_file_disc:                  # 80038D68
        addiu   $a0, $sp, 0x20
        addiu   $a1, $sp, 0x24
        jal     directory_walk
        addiu   $a2, $sp, 0x10
        addu    $s0, $v0, $zero         # 80038D78
        bne     $s0, $zero, path_lookup_file_first
        lui     $a0, 0x8003
        lw      $a1, 0x5C($sp)          # 80038D84
        j       path_lookup_none
        addiu   $a0, $a0, 0x78C8
path_lookup_directory_matched:          # 80038D90
        j       path_lookup_directory_searched
        addiu   $s2, $zero, 1

path_lookup_directory:                  # 80038D98
        lbu     $v0, 0x4218($gp)
        nop
        beq     $v0, $zero, path_lookup_directory_first
        andi    $v0, $s6, 0xFF
        bne     $v0, $zero, path_lookup_directory_disc  # 80038DA8
        addiu   $a0, $sp, 0x20
        addu    $s2, $zero, $zero       # 80038DB0
        addu    $s0, $fp, $zero
        lw      $v0, 0x4208($gp)
        lw      $s1, 0x2C($sp)
        sltu    $v0, $fp, $v0
        beq     $v0, $zero, path_lookup_directory_searched
        addu    $s4, $s7, $zero
path_lookup_directory_entry:            # 80038DCC
        lw      $v0, 0($s1)
        nop
        bne     $v0, $s3, path_lookup_directory_next
        addiu   $a0, $sp, 0x10
        jal     name_compare            # 80038DDC
        addu    $a1, $s0, $zero
        bne     $v0, $zero, path_lookup_directory_matched       # 80038DE4
        nop
path_lookup_directory_next:             # 80038DEC
        addiu   $s0, $s0, 0x10
        addiu   $s4, $s4, 8
        lw      $v0, 0x4208($gp)
        nop
        sltu    $v0, $s0, $v0
        bne     $v0, $zero, path_lookup_directory_entry
        addiu   $s1, $s1, 4
path_lookup_directory_searched:         # 80038E08
        beq     $s2, $zero, path_lookup_directory_walk
        addiu   $a0, $sp, 0x20
        jal     0x8001C4F8              # 80038E10: the name's length
        addiu   $a0, $sp, 0x10
        addu    $a0, $v0, $zero         # 80038E18: the entry becomes the current directory
        addu    $a2, $zero, $zero
        addiu   $a1, $sp, 0x10
        addu    $s7, $s4, $zero
        lw      $v0, 0($s7)
        lw      $v1, 4($s7)
        addu    $fp, $s0, $zero
        sw      $s1, 0x2C($sp)
        sw      $v0, 0x20($sp)
        slti    $v0, $a0, 4
        bne     $v0, $zero, path_lookup_cached_bytes
        sw      $v1, 0x24($sp)
path_lookup_cached_words:               # 80038E48
        lw      $v0, 0($a1)
        addiu   $a0, $a0, -4
        addu    $s3, $s3, $v0
        slti    $v0, $a0, 4
        beq     $v0, $zero, path_lookup_cached_words
        addiu   $a1, $a1, 4
path_lookup_cached_bytes:               # 80038E60
        blez    $a0, path_lookup_next
        nop
path_lookup_cached_byte:                # 80038E68
        lbu     $v0, 0($a1)
        addiu   $a1, $a1, 1
        addiu   $a0, $a0, -1            # 80038E70
        sllv    $v0, $v0, $a2
        addu    $s3, $s3, $v0
        bgtz    $a0, path_lookup_cached_byte
        addiu   $a2, $a2, 8
        j       path_lookup_next        # 80038E84
        nop

path_lookup_directory_walk:             # 80038E8C: after a cache search
        addiu   $a1, $sp, 0x24
        jal     directory_walk
        addiu   $a2, $sp, 0x10
        beq     $v0, $zero, path_lookup_no_directory    # 80038E98
        lui     $a0, 0x8003
        jal     0x8001C4F8              # 80038EA0
        addiu   $a0, $sp, 0x10
        addu    $s1, $v0, $zero         # 80038EA8
        addu    $s2, $zero, $zero
        addiu   $s0, $sp, 0x10
        addiu   $s6, $zero, 1
        lui     $a0, 0x8003
        addiu   $a0, $a0, 0x78F8
        lw      $a2, 0x20($sp)
        jal     0x80017398
        addu    $a1, $s0, $zero
        addu    $a0, $s0, $zero         # 80038ECC: into the slot where the search stopped
        addu    $a1, $s4, $zero
        lw      $v0, 0x20($sp)
        lw      $v1, 0x24($sp)
        addu    $a2, $s3, $zero
        sw      $v0, 0($a1)
        jal     cache_insert
        sw      $v1, 4($a1)
        slti    $v0, $s1, 4             # 80038EEC
        bne     $v0, $zero, path_lookup_searched_bytes
        nop
path_lookup_searched_words:             # 80038EF8
        lw      $v0, 0($s0)
        addiu   $s1, $s1, -4
        addu    $s3, $s3, $v0
        slti    $v0, $s1, 4
        beq     $v0, $zero, path_lookup_searched_words
        addiu   $s0, $s0, 4
path_lookup_searched_bytes:             # 80038F10
        blez    $s1, path_lookup_next
        nop
path_lookup_searched_byte:              # 80038F18
        lbu     $v0, 0($s0)
        addiu   $s0, $s0, 1
        addiu   $s1, $s1, -1
        sllv    $v0, $v0, $s2
        addu    $s3, $s3, $v0
        bgtz    $s1, path_lookup_searched_byte
        addiu   $s2, $s2, 8
        j       path_lookup_next        # 80038F34
        nop

path_lookup_directory_first:            # 80038F3C: the cache is not filled
        addiu   $a0, $sp, 0x20
path_lookup_directory_disc:             # 80038F40
        addiu   $a1, $sp, 0x24
        jal     directory_walk          # 80038F44
        addiu   $a2, $sp, 0x10
        beq     $v0, $zero, path_lookup_no_directory    # 80038F4C
        lui     $a0, 0x8003
        jal     0x8001C4F8              # 80038F54
        addiu   $a0, $sp, 0x10
        addu    $s1, $v0, $zero         # 80038F5C
        addu    $s2, $zero, $zero
        addiu   $s0, $sp, 0x10
        lui     $a0, 0x8003
        addiu   $a0, $a0, 0x78F8
        addu    $a1, $s0, $zero
        lw      $a2, 0x20($sp)
        jal     0x80017398
        addiu   $s6, $zero, 1
        addu    $a0, $s0, $zero         # 80038F80: into the next location slot
        lw      $a1, 0x4210($gp)
        lw      $v0, 0x20($sp)
        lw      $v1, 0x24($sp)
        addu    $a2, $s3, $zero
        sb      $s6, 0x4218($gp)        # the cache is filled
        sw      $v0, 0($a1)
        jal     cache_insert
        sw      $v1, 4($a1)
        slti    $v0, $s1, 4             # 80038FA4
        bne     $v0, $zero, path_lookup_disc_bytes
        nop
path_lookup_disc_words:                 # 80038FB0
        lw      $v0, 0($s0)
        addiu   $s1, $s1, -4
        addu    $s3, $s3, $v0
        slti    $v0, $s1, 4
        beq     $v0, $zero, path_lookup_disc_words
        addiu   $s0, $s0, 4
path_lookup_disc_bytes:                 # 80038FC8
        blez    $s1, path_lookup_next
        nop
path_lookup_disc_byte:                  # 80038FD0
        lbu     $v0, 0($s0)
        addiu   $s0, $s0, 1
        addiu   $s1, $s1, -1
        sllv    $v0, $v0, $s2
        addu    $s3, $s3, $v0
        bgtz    $s1, path_lookup_disc_byte
        addiu   $s2, $s2, 8
        j       path_lookup_next        # 80038FEC
        nop

path_lookup_no_directory:               # 80038FF4: a0 = 0x80030000 on both ways in
        lw      $a1, 0x5C($sp)
        jal     0x80017398
        addiu   $a0, $a0, 0x7914
        j       path_lookup_end         # 80039000
        addiu   $v0, $zero, -1
path_lookup_next:                       # 80039008
        lw      $a3, 0x28($sp)
        nop
        addiu   $a3, $a3, 1
        j       path_lookup_component
        sw      $a3, 0x28($sp)
path_lookup_too_deep:                   # 8003901C
        lui     $a0, 0x8003
        addiu   $a0, $a0, 0x794C
        lw      $a1, 0x5C($sp)
path_lookup_none:                       # 80039028: a0 the message
        jal     0x80017398
        nop
        addu    $v0, $zero, $zero       # 80039030
path_lookup_end:                        # 80039034
        lw      $ra, 0x54($sp)
        lw      $fp, 0x50($sp)
        lw      $s7, 0x4C($sp)
        lw      $s6, 0x48($sp)
        lw      $s5, 0x44($sp)
        lw      $s4, 0x40($sp)
        lw      $s3, 0x3C($sp)
        lw      $s2, 0x38($sp)
        lw      $s1, 0x34($sp)
        lw      $s0, 0x30($sp)
        jr      $ra
        addiu   $sp, $sp, 0x58
