# The CD file system of the ROM (0xBFC03000-0xBFC03D0B): drive status, the CD device
# registration, string append, path lookup with its directory cache, ISO 9660 volume mount, the
# CD device's open, read, next and first entry, change directory, the sector read and the last
# CD error. Kernel services are reached through the call gates (function number in t1); guest RAM
# words are reached through KUSEG with a zero base.
#
# RAM used: 0x5208 path buffer (128 bytes), 0x5288 search pattern (21), 0x52A0 search directory,
# 0x52A4 first search flag, 0x52A8 last found index, 0x52AC directory cache (40 x 24 bytes),
# 0x566C its count, 0x5670 its directory number, 0x5674 path table cache (45 x 44 bytes), 0x5E30
# its count, 0x5E34 volume signature, 0x5E38 current directory string, 0x8598 sector buffer.

# ---- 0xBFC03000: drive status: A(0x7C) up to 9 times, then the completion or error event;
# the status byte, or -1 after report 0x1F or 0x20 ----
        .org    0x3000
cd_status:
        addiu   $sp, $sp, -40
        sw      $s1, 28($sp)
        sw      $s0, 24($sp)
        sw      $ra, 36($sp)
        sw      $s2, 32($sp)
        addiu   $s0, $zero, 9
        addiu   $s1, $zero, 0xa0
        addiu   $t1, $zero, 0x7c
cd_status_ask:                          # 0xBFC03020
        jalr    $s1
        addiu   $a0, $sp, 16
        beq     $v0, $zero, cd_status_refused   # 0xBFC03028
        addiu   $s0, $s0, -1
        addiu   $s0, $s0, 1             # 0xBFC03030 (overwritten at once)
        move    $s1, $zero
        addiu   $s0, $zero, 0xb0
        move    $s2, $zero
cd_status_wait:                         # 0xBFC03040
        lw      $a0, 0x4be0($s1)        # completion
        jalr    $s0
        addiu   $t1, $zero, 0x0b
        beq     $v0, $zero, cd_status_error_test    # 0xBFC0304C
        nop
        lbu     $v0, 16($sp)            # 0xBFC03054: the status byte
cd_status_return:                       # 0xBFC03058
        lw      $ra, 36($sp)
        lw      $s2, 32($sp)
        lw      $s1, 28($sp)
        lw      $s0, 24($sp)
        jr      $ra
        addiu   $sp, $sp, 40
cd_status_refused:                      # 0xBFC03070
        bne     $s0, $zero, cd_status_ask
        addiu   $t1, $zero, 0x7c
        addiu   $a1, $zero, 0x1f        # 0xBFC03078
        addiu   $a0, $zero, 0x44
        jalr    $s1
        addiu   $t1, $zero, 0xa1
        b       cd_status_return        # 0xBFC03088
        addiu   $v0, $zero, -1
cd_status_error_test:                   # 0xBFC03090
        lw      $a0, 0x4bd4($s2)        # error
        jalr    $s0
        addiu   $t1, $zero, 0x0b
        beq     $v0, $zero, cd_status_wait      # 0xBFC0309C
        addiu   $t1, $zero, 0xa1
        addiu   $a1, $zero, 0x20        # 0xBFC030A4
        addiu   $v0, $zero, 0xa0
        jalr    $v0
        addiu   $a0, $zero, 0x44
        b       cd_status_return        # 0xBFC030B4
        addiu   $v0, $zero, -1

# ---- 0xBFC030BC: B(0x47) with the CD device's descriptor at 0xBFC0A020, as a tail call ----
cd_register:
        addiu   $t1, $zero, 0x47
        lui     $a0, 0xbfc1
        addiu   $t9, $zero, 0xb0
        jr      $t9
        addiu   $a0, $a0, -0x5fe0       # 0xBFC0A020

# ---- 0xBFC030D0: append the string at a1 to the one at a0; returns 0 ----
cd_append:
        lb      $v0, 0($a0)
        nop
        bne     $v0, $zero, cd_append_end       # 0xBFC030D8
        nop
cd_append_copy:                         # 0xBFC030E0
        lb      $v0, 0($a1)
        addiu   $a1, $a1, 1
        bne     $v0, $zero, cd_append_byte
        nop
        jr      $ra                     # 0xBFC030F0
        sb      $v0, 0($a0)             # 0xBFC030F4: the terminator
cd_append_end:                          # 0xBFC030F8
        b       cd_append
        addiu   $a0, $a0, 1
cd_append_byte:                         # 0xBFC03100
        addiu   $a0, $a0, 1
        b       cd_append_copy
        sb      $v0, -1($a0)

# ---- 0xBFC0310C: path lookup (a0 start index, a1 path): the directory cache record that
# matches the last component from the start index on ('?' matches any byte), or -1 ----
cd_lookup:
        addiu   $sp, $sp, -112
        sw      $s1, 76($sp)
        sw      $ra, 108($sp)
        sw      $fp, 104($sp)
        sw      $s7, 100($sp)
        sw      $s6, 96($sp)
        sw      $s5, 92($sp)
        sw      $s4, 88($sp)
        sw      $s3, 84($sp)
        sw      $s2, 80($sp)
        sw      $s0, 72($sp)
        move    $s1, $a0
        move    $a2, $a1
        lb      $v0, 0($a1)
        addiu   $t2, $zero, 0x5c        # '\'
        bne     $v0, $t2, cd_lookup_relative    # 0xBFC03148
        move    $v1, $zero
        move    $a0, $a2                # 0xBFC03150: an absolute path, copied as it is
cd_lookup_absolute:                     # 0xBFC03154
        lb      $v0, 0($a0)
        addiu   $a0, $a0, 1
        sb      $v0, 0x5208($v1)
        bne     $v0, $zero, cd_lookup_absolute
        addiu   $v1, $v1, 1
        nop                             # 0xBFC03168
cd_lookup_walk:                         # 0xBFC0316C
        lui     $v0, 0
        lw      $t1, 0x5e30($v0)        # path table records
        sw      $zero, 16($sp)
        addiu   $a1, $zero, 8           # at most 7 directories before the last component
        addiu   $s6, $zero, 1           # the root
        addiu   $v1, $zero, 0x5208
        addiu   $t2, $zero, 0x5c
cd_lookup_component:                    # 0xBFC03188
        addiu   $s4, $sp, 16
        move    $v0, $s4
cd_lookup_char:                         # 0xBFC03190
        lb      $a0, 1($v1)
        addiu   $v1, $v1, 1
        beq     $a0, $t2, cd_lookup_more        # 0xBFC03198
        move    $s3, $zero
        beq     $a0, $zero, cd_lookup_end       # 0xBFC031A0
        nop
        sb      $a0, 0($v0)             # 0xBFC031A8
        b       cd_lookup_char
        addiu   $v0, $v0, 1
cd_lookup_relative:                     # 0xBFC031B4: the current directory, '\', the path
        addiu   $a0, $zero, 0x5e38
        addiu   $v0, $zero, 0x5208
        nop
cd_lookup_current:                      # 0xBFC031C0
        lb      $a3, 0($a0)
        addiu   $a0, $a0, 1
        sb      $a3, 0($v0)
        bne     $a3, $zero, cd_lookup_current
        addiu   $v0, $v0, 1
        addiu   $a0, $zero, 0x5208      # 0xBFC031D4
        lui     $a1, 0xbfc1
        jal     cd_append
        addiu   $a1, $a1, -0x690c       # the separator text at 0xBFC096F4
        addiu   $a0, $zero, 0x5208      # 0xBFC031E4
        jal     cd_append
        move    $a1, $a2
        b       cd_lookup_walk          # 0xBFC031F0
        nop
cd_lookup_more:                         # 0xBFC031F8: more components follow
        addiu   $s3, $zero, 1
cd_lookup_end:                          # 0xBFC031FC
        bne     $s3, $zero, cd_lookup_dir
        sb      $zero, 0($v0)
        lui     $v0, 0                  # 0xBFC03204: the last component
        lw      $v0, 0x5670($v0)
        nop
        beq     $s6, $v0, cd_lookup_search      # its directory is cached
        nop
        addiu   $v1, $s6, -1            # 0xBFC03218: read the directory's first sector
        sll     $v0, $v1, 1
        addu    $v0, $v0, $v1
        sll     $v0, $v0, 2
        subu    $v0, $v0, $v1
        sll     $v0, $v0, 2             # 44 x the path table record
        lw      $a1, 0x567c($v0)        # its extent location
        addiu   $a0, $zero, 1
        ori     $a2, $zero, 0x8598
        nop
        jal     cd_sector_read          # 0xBFC03240
        nop
        addiu   $v1, $zero, 1           # 0xBFC03248
        bne     $v0, $v1, cd_lookup_search      # not read: the cache as it was
        ori     $s0, $zero, 0x8598      # the record pointer
        addiu   $s2, $zero, 0x52ac      # 0xBFC03254: the cache record
        move    $s3, $zero              # records cached
        ori     $s7, $zero, 0x8d98      # the end of the sector
        nop
cd_lookup_record:                       # 0xBFC03264
        lbu     $v0, 0($s0)
        nop
        beq     $v0, $zero, cd_lookup_filled    # 0xBFC0326C: no more records
        addiu   $a2, $zero, 4
        addiu   $a0, $sp, 60            # 0xBFC03274
        jal     rom_copy                # the extent location
        addiu   $a1, $s0, 2
        lw      $v0, 60($sp)            # 0xBFC03280
        addiu   $a0, $sp, 60
        sw      $v0, 4($s2)
        addiu   $a2, $zero, 4
        jal     rom_copy                # the data length
        addiu   $a1, $s0, 10
        lw      $v0, 60($sp)            # 0xBFC03298
        lbu     $a2, 32($s0)            # LEN_FI
        sw      $v0, 8($s2)
        addiu   $a0, $s2, 12
        sw      $a2, 64($sp)
        jal     rom_copy                # the file identifier
        addiu   $a1, $s0, 33
        lbu     $v0, 0($s0)             # 0xBFC032B4
        lw      $v1, 64($sp)
        addiu   $s3, $s3, 1
        addu    $s0, $s0, $v0
        addu    $v1, $s2, $v1
        sltu    $v0, $s0, $s7
        beq     $v0, $zero, cd_lookup_filled
        sb      $zero, 12($v1)          # the identifier's terminator
        addiu   $v0, $zero, 40          # 0xBFC032D4
        bne     $s3, $v0, cd_lookup_record
        addiu   $s2, $s2, 24
cd_lookup_filled:                       # 0xBFC032E0
        lui     $v0, 0
        sw      $s3, 0x566c($v0)
        sw      $s6, 0x5670($v0)
cd_lookup_search:                       # 0xBFC032EC
        lui     $v0, 0
        lw      $t0, 0x566c($v0)
        addiu   $a2, $zero, 0x3f        # '?'
        addiu   $t4, $zero, 24
        mult    $s1, $t4
        nop
        mflo    $t4
        addiu   $t4, $t4, 0x52b8        # the identifier of record s1
cd_lookup_next:                         # 0xBFC0330C
        slt     $v0, $s1, $t0
        beq     $v0, $zero, cd_lookup_none
        move    $a0, $t4
        move    $a3, $s4                # 0xBFC03318
        nop
cd_lookup_match:                        # 0xBFC03320
        lbu     $v1, 0($a3)             # the pattern byte
        lbu     $v0, 0($a0)             # the identifier byte
        beq     $v1, $a2, cd_lookup_match_end
        addiu   $a0, $a0, 1
        bne     $v0, $v1, cd_lookup_other       # 0xBFC03330
        nop
cd_lookup_match_end:                    # 0xBFC03338: the identifier goes on, or ends here
        bne     $v0, $zero, cd_lookup_match
        addiu   $a3, $a3, 1
        lui     $v0, 0                  # 0xBFC03340: found
        b       cd_lookup_return
        sw      $s1, 0x52a8($v0)
cd_lookup_dir:                          # 0xBFC0334C: a directory in the path table cache
        move    $a3, $zero
        addiu   $t3, $zero, 0x5674
cd_lookup_dir_next:                     # 0xBFC03354
        slt     $v0, $a3, $t1
        beq     $v0, $zero, cd_lookup_dir_none
        lw      $t4, 4($t3)             # its parent
        addiu   $a0, $t3, 12            # 0xBFC03360: its identifier
        move    $a2, $s4
        bne     $t4, $s6, cd_lookup_dir_skip
        nop
        nop                             # 0xBFC03370
        nop
cd_lookup_dir_match:                    # 0xBFC03378
        lbu     $t5, 0($a2)
        lbu     $t4, 0($a0)
        addiu   $a0, $a0, 1
        bne     $t4, $t5, cd_lookup_dir_skip
        addiu   $a2, $a2, 1
        nop                             # 0xBFC0338C
        bne     $t5, $zero, cd_lookup_dir_match
        nop
        addiu   $a1, $a1, -1            # 0xBFC03398: found; one level deeper
        bne     $a1, $zero, cd_lookup_component
        addiu   $s6, $a3, 1
cd_lookup_fail:                         # 0xBFC033A4
        addiu   $s1, $zero, -1
cd_lookup_return:                       # 0xBFC033A8
        move    $v0, $s1
        lw      $ra, 108($sp)
        lw      $fp, 104($sp)
        lw      $s7, 100($sp)
        lw      $s6, 96($sp)
        lw      $s5, 92($sp)
        lw      $s4, 88($sp)
        lw      $s3, 84($sp)
        lw      $s2, 80($sp)
        lw      $s1, 76($sp)
        lw      $s0, 72($sp)
        jr      $ra
        addiu   $sp, $sp, 112
cd_lookup_other:                        # 0xBFC033DC: the next record
        addiu   $s1, $s1, 1
        b       cd_lookup_next
        addiu   $t4, $t4, 24
cd_lookup_dir_none:                     # 0xBFC033E8
        b       cd_lookup_return
        addiu   $s1, $zero, -1
cd_lookup_none:                         # 0xBFC033F0
        b       cd_lookup_return
        addiu   $s1, $zero, -1
cd_lookup_dir_skip:                     # 0xBFC033F8
        addiu   $a3, $a3, 1
        b       cd_lookup_dir_next
        addiu   $t3, $t3, 44

# ---- 0xBFC03404: volume mount: the primary volume descriptor and the first sector of the
# type-L path table; 1 mounted, 0 not ----
cd_mount:
        addiu   $sp, $sp, -56
        sw      $s0, 24($sp)
        lui     $s0, 1
        sw      $ra, 52($sp)
        sw      $s6, 48($sp)
        sw      $s5, 44($sp)
        sw      $s4, 40($sp)
        sw      $s3, 36($sp)
        sw      $s2, 32($sp)
        addiu   $a0, $zero, 1
        addiu   $a1, $zero, 16
        addiu   $a2, $s0, -0x7a68       # 0x8598
        jal     cd_sector_read          # 0xBFC03434
        sw      $s1, 28($sp)
        addiu   $v1, $zero, 1           # 0xBFC0343C
        beq     $v0, $v1, cd_mount_id
        lui     $a1, 0xbfc1
cd_mount_fail:                          # 0xBFC03448
        move    $s1, $zero
cd_mount_return:                        # 0xBFC0344C
        move    $v0, $s1
        lw      $ra, 52($sp)
        lw      $s6, 48($sp)
        lw      $s5, 44($sp)
        lw      $s4, 40($sp)
        lw      $s3, 36($sp)
        lw      $s2, 32($sp)
        lw      $s1, 28($sp)
        lw      $s0, 24($sp)
        jr      $ra
        addiu   $sp, $sp, 56
cd_mount_id:                            # 0xBFC03478: the standard identifier, 5 bytes at most
        addiu   $a1, $a1, -0x6908       # the identifier text at 0xBFC096F8
        addiu   $a0, $s0, -0x7a67       # 0x8599
        addiu   $a2, $zero, 5
        nop
        nop
cd_mount_id_byte:                       # 0xBFC0348C
        lbu     $v0, 0($a0)
        lbu     $v1, 0($a1)
        addiu   $a0, $a0, 1
        addiu   $a1, $a1, 1
        bne     $v0, $v1, cd_mount_fail
        addiu   $a2, $a2, -1
        beq     $v0, $zero, cd_mount_pvd        # 0xBFC034A4
        nop
        nop                             # 0xBFC034AC
        bne     $a2, $zero, cd_mount_id_byte
        nop
cd_mount_pvd:                           # 0xBFC034B8
        lwl     $v0, -0x7a15($s0)       # the volume space size, offset 0x50
        lwr     $v0, -0x7a18($s0)
        lwl     $a1, -0x79d9($s0)       # the type-L path table, offset 0x8C
        lwr     $a1, -0x79dc($s0)
        lui     $v1, 0
        sw      $v0, 0x5e34($v1)
        addiu   $a0, $zero, 1
        jal     cd_sector_read          # 0xBFC034D4
        addiu   $a2, $s0, -0x7a68
        move    $s1, $v0                # 0xBFC034DC
        addiu   $v1, $zero, 1
        bne     $s1, $v1, cd_mount_none
        addiu   $a0, $s0, -0x7a68
        addiu   $s4, $s0, -0x7268       # 0xBFC034EC: 0x8D98, the end of the sector
        lw      $v1, 0x5e34($zero)
        addiu   $s6, $zero, 46
cd_mount_sign:                          # 0xBFC034F8: the volume signature
        lw      $v0, 0($a0)
        addiu   $a0, $a0, 4
        bne     $a0, $s4, cd_mount_sign
        xor     $v1, $v1, $v0
        lui     $v0, 0                  # 0xBFC03508
        sw      $v1, 0x5e34($v0)
        addiu   $s2, $zero, 0x5674      # the cache record
        addiu   $s3, $zero, 1           # the directory number
        addiu   $s0, $s0, -0x7a68       # the path table record
cd_mount_record:                        # 0xBFC0351C
        lbu     $s5, 0($s0)             # LEN_DI
        nop
        beq     $s5, $zero, cd_mount_done
        addiu   $a0, $sp, 16
        addiu   $a1, $s0, 2             # 0xBFC0352C
        jal     rom_copy                # the extent location
        addiu   $a2, $zero, 4
        lw      $v0, 16($sp)            # 0xBFC03538
        lbu     $v1, 6($s0)
        sw      $v0, 8($s2)
        lbu     $v0, 7($s0)
        sw      $s3, 0($s2)
        addu    $v0, $v1, $v0
        sw      $v0, 4($s2)             # the parent, its two bytes added
        addiu   $a0, $s2, 12
        addiu   $a1, $s0, 8
        jal     rom_copy                # the directory identifier
        move    $a2, $s5
        lbu     $v0, 0($s0)             # 0xBFC03564
        addiu   $s0, $s0, 8
        andi    $v0, $v0, 1
        beq     $v0, $zero, cd_mount_even
        addu    $s0, $s0, $s5
        addiu   $s0, $s0, 1             # 0xBFC03578: the padding byte
cd_mount_even:                          # 0xBFC0357C
        addiu   $s3, $s3, 1
        sltu    $v0, $s0, $s4
        beq     $v0, $zero, cd_mount_done
        nop
        bne     $s3, $s6, cd_mount_record       # 0xBFC0358C
        addiu   $s2, $s2, 44
cd_mount_done:                          # 0xBFC03594
        lui     $v1, 0
        sw      $zero, 0x5670($v1)      # no directory cached
        addiu   $v0, $s3, -1
        sw      $v0, 0x5e30($v1)
        b       cd_mount_return
        nop
cd_mount_none:                          # 0xBFC035AC
        b       cd_mount_return
        move    $s1, $zero

# ---- 0xBFC035B4: CD open (a0 FCB, a1 name); 0, or -1 with the FCB error word 16 or 2 ----
cd_open:
        addiu   $sp, $sp, -64
        sw      $s1, 56($sp)
        sw      $s0, 52($sp)
        sw      $ra, 60($sp)
        move    $s0, $a0
        jal     cd_status
        move    $s1, $a1
        andi    $v0, $v0, 0x10          # 0xBFC035D0: the shell was opened
        beq     $v0, $zero, cd_open_name
        addiu   $v1, $sp, 16
        jal     cd_mount                # 0xBFC035DC
        nop
        bne     $v0, $zero, cd_open_name        # 0xBFC035E4
        addiu   $v1, $sp, 16
        addiu   $v0, $zero, 16          # 0xBFC035EC
        sw      $v0, 0x18($s0)
        addiu   $v0, $zero, -1
cd_open_return:                         # 0xBFC035F8
        lw      $ra, 60($sp)
        lw      $s1, 56($sp)
        lw      $s0, 52($sp)
        jr      $ra
        addiu   $sp, $sp, 64
cd_open_name:                           # 0xBFC0360C: the name, upper-cased, at sp+16
        move    $a0, $s1
cd_open_copy:                           # 0xBFC03610
        lb      $v0, 0($a0)
        addiu   $a0, $a0, 1
        addiu   $t0, $v0, -0x61
        sltiu   $t0, $t0, 26
        beq     $t0, $zero, cd_open_put
        nop
        andi    $v0, $v0, 0xffdf        # 0xBFC03628
        sll     $v0, $v0, 24
        sra     $v0, $v0, 24
cd_open_put:                            # 0xBFC03634
        sb      $v0, 0($v1)
        bne     $v0, $zero, cd_open_copy
        addiu   $v1, $v1, 1
        addiu   $v0, $sp, 16            # 0xBFC03640: a version suffix?
        addiu   $a1, $zero, 0x3b        # ';'
cd_open_scan:                           # 0xBFC03648
        lb      $v1, 0($v0)
        nop
        beq     $v1, $zero, cd_open_suffix
        addiu   $v0, $v0, 1
        bne     $v1, $a1, cd_open_scan  # 0xBFC03658
        nop
        move    $a0, $zero              # 0xBFC03660
cd_open_lookup:                         # 0xBFC03664
        jal     cd_lookup
        addiu   $a1, $sp, 16
        addiu   $v1, $zero, -1          # 0xBFC0366C
        bne     $v0, $v1, cd_open_found
        addiu   $t0, $zero, 2
        b       cd_open_return          # 0xBFC03678: not found
        sw      $t0, 0x18($s0)
cd_open_found:                          # 0xBFC03680
        sll     $v1, $v0, 3
        sll     $v0, $v0, 4
        addu    $v0, $v0, $v1           # 24 x the record
        lw      $v1, 0x52b0($v0)        # extent location
        lw      $a0, 0x52b4($v0)        # data length
        lui     $a1, 0
        sw      $v1, 0x24($s0)
        sw      $zero, 0x10($s0)
        lw      $v0, 0x5e34($a1)        # the volume signature
        sw      $a0, 0x20($s0)
        sw      $zero, 0x18($s0)
        sw      $v0, 4($s0)
        move    $v0, $zero
        lw      $ra, 60($sp)
        lw      $s1, 56($sp)
        lw      $s0, 52($sp)
        jr      $ra
        addiu   $sp, $sp, 64
cd_open_suffix:                         # 0xBFC036C8: no ';' in the name: ";1"
        addiu   $a0, $sp, 16
        lui     $a1, 0xbfc1
        jal     cd_append
        addiu   $a1, $a1, -0x6900       # the version suffix text at 0xBFC09700
        b       cd_open_lookup          # 0xBFC036D8
        move    $a0, $zero

# ---- 0xBFC036E0: CD read (a0 FCB, a1 buffer, a2 byte count): whole sectors at the position;
# the bytes delivered, or -1 with the FCB error word 22 or 16 ----
cd_read:
        addiu   $sp, $sp, -40
        sw      $s0, 28($sp)
        sw      $ra, 36($sp)
        sw      $s1, 32($sp)
        sw      $a1, 44($sp)
        andi    $v0, $a2, 0x7ff
        bne     $v0, $zero, cd_read_invalid
        move    $s0, $a0
        lw      $v1, 0x10($s0)          # 0xBFC03700: the position
        move    $s1, $a2
        andi    $v0, $v1, 0x7ff
        bne     $v0, $zero, cd_read_invalid
        nop
        bltz    $s1, cd_read_invalid    # 0xBFC03714
        nop
        lw      $v0, 0x20($s0)          # 0xBFC0371C: the size
        nop
        sltu    $v0, $v1, $v0
        bne     $v0, $zero, cd_read_status
        nop
cd_read_invalid:                        # 0xBFC03730
        addiu   $v0, $zero, 22
cd_read_error:                          # 0xBFC03734
        sw      $v0, 0x18($s0)
        addiu   $v0, $zero, -1
cd_read_return:                         # 0xBFC0373C
        lw      $ra, 36($sp)
        lw      $s1, 32($sp)
        lw      $s0, 28($sp)
        jr      $ra
        addiu   $sp, $sp, 40
cd_read_status:                         # 0xBFC03750
        jal     cd_status
        nop
        andi    $v0, $v0, 0x10          # 0xBFC03758: the shell was opened
        beq     $v0, $zero, cd_read_mount
        nop
cd_read_failed:                         # 0xBFC03764
        b       cd_read_error
        addiu   $v0, $zero, 16
cd_read_mount:                          # 0xBFC0376C
        jal     cd_mount
        nop
        beq     $v0, $zero, cd_read_failed      # 0xBFC03774
        nop
        lui     $v0, 0                  # 0xBFC0377C
        lw      $v1, 0x5e34($v0)
        lw      $v0, 4($s0)
        lw      $a1, 0x10($s0)
        bne     $v0, $v1, cd_read_failed        # another disc
        sra     $a0, $s1, 11
        lw      $v0, 0x24($s0)          # 0xBFC03794: the file's first sector
        srl     $a1, $a1, 11
        sw      $a0, 16($sp)
        addu    $a1, $v0, $a1
        lw      $a2, 44($sp)
        jal     cd_sector_read
        nop
        lw      $v1, 16($sp)            # 0xBFC037B0
        nop
        bne     $v0, $v1, cd_read_failed
        nop
        lw      $v1, 0x10($s0)          # 0xBFC037C0
        lw      $a1, 0x20($s0)
        addiu   $t0, $zero, -2048
        and     $v0, $s1, $t0
        addu    $a0, $v1, $v0
        sltu    $t0, $a1, $a0
        beq     $t0, $zero, cd_read_done
        nop
        subu    $v0, $a1, $v1           # 0xBFC037E0: up to the file's end
cd_read_done:                           # 0xBFC037E4
        addu    $v1, $v1, $v0
        b       cd_read_return
        sw      $v1, 0x10($s0)

# ---- 0xBFC037F0: CD next entry (a0 FCB, a1 entry buffer): the next match of the search; an
# address inside the directory cache, or 0 ----
cd_next:
        addiu   $sp, $sp, -32
        sw      $s0, 16($sp)
        sw      $ra, 28($sp)
        sw      $s2, 24($sp)
        sw      $s1, 20($sp)
        jal     cd_status
        move    $s0, $a1
        andi    $v0, $v0, 0x10          # 0xBFC0380C: the shell was opened
        beq     $v0, $zero, cd_next_search
        nop
        lw      $s2, 0x5e34($zero)      # 0xBFC03818
        jal     cd_mount
        nop
        beq     $v0, $zero, cd_next_none        # 0xBFC03824
        nop
        lw      $v0, 0x5e34($zero)      # 0xBFC0382C
        nop
        beq     $v0, $s2, cd_next_search
        nop
        sw      $s2, 0x5e34($zero)      # 0xBFC0383C: another disc; the old signature back
cd_next_none:                           # 0xBFC03840
        b       cd_next_return
        move    $v0, $zero
cd_next_search:                         # 0xBFC03848
        lui     $v1, 0
        lw      $v0, 0x52a4($v1)        # the first search flag
        nop
        bne     $v0, $zero, cd_next_find
        nop
        lw      $v0, 0x52a0($v1)        # 0xBFC0385C: the search's directory
        lw      $v1, 0x5670($v1)
        nop
        nop
        bne     $v0, $v1, cd_next_none  # the cache holds another one
        nop
cd_next_find:                           # 0xBFC03874
        lw      $a0, 0x52a8($zero)
        addiu   $a1, $zero, 0x5288
        nop
        addiu   $a0, $a0, 1
        nop
        jal     cd_lookup
        sw      $zero, 0x52a4($zero)
        addiu   $v1, $zero, -1          # 0xBFC03890
        beq     $v0, $v1, cd_next_none
        nop
        sw      $v0, 0x52a8($zero)      # 0xBFC0389C
        sll     $v1, $v0, 3
        sll     $v0, $v0, 4
        addu    $v0, $v0, $v1           # 24 x the record
        sw      $zero, 0x14($s0)
        lw      $v1, 0x52b0($v0)
        lw      $a0, 0x52b4($v0)
        addiu   $v0, $v0, 0x52b8        # its identifier
        sw      $v1, 0x20($s0)
        sw      $a0, 0x18($s0)
        move    $a1, $s0
        nop
        nop
cd_next_copy:                           # 0xBFC038D0
        lb      $v1, 0($v0)
        addiu   $v0, $v0, 1
        sb      $v1, 0($a1)
        bne     $v1, $zero, cd_next_copy
        addiu   $a1, $a1, 1
cd_next_return:                         # 0xBFC038E4
        lw      $ra, 28($sp)
        lw      $s2, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 32

# ---- 0xBFC038FC: CD first entry (a0 FCB, a1 pattern, a2 entry buffer): the search pattern at
# 0x5288, then the first match through CD next entry ----
cd_first:
        addiu   $sp, $sp, -24
        sw      $s0, 16($sp)
        sw      $ra, 20($sp)
        sw      $a0, 24($sp)
        sw      $a2, 32($sp)
        jal     cd_mount
        move    $s0, $a1
        addiu   $v1, $zero, 0x5288      # 0xBFC03918
        beq     $v0, $zero, cd_first_unmounted
        lb      $t2, 0($s0)
        addiu   $a2, $zero, 0x3f        # 0xBFC03924: '?'
        beq     $t2, $zero, cd_first_empty
        addiu   $a1, $zero, 0x529c      # where 20 characters end
cd_first_copy:                          # 0xBFC03930
        lb      $a0, 0($s0)
        addiu   $s0, $s0, 1
        addiu   $t4, $a0, -0x2a
        beq     $t4, $zero, cd_first_star       # '*'
        slti    $t1, $a0, 0x61
        beq     $a0, $zero, cd_first_end        # 0xBFC03944
        slti    $t3, $a0, 0x7b
        beq     $t1, $zero, cd_first_lower      # 0xBFC0394C: 'a' or above
        nop
cd_first_store:                         # 0xBFC03954
        sb      $a0, 0($v1)
        addiu   $v1, $v1, 1
        b       cd_first_copy
        nop
cd_first_end:                           # 0xBFC03964
        sb      $zero, 0($v1)
cd_first_search:                        # 0xBFC03968
        sw      $zero, 0x52a8($zero)    # the last found index
        addiu   $v0, $zero, 1
        sw      $v0, 0x52a4($zero)      # the first search flag
        lw      $a0, 24($sp)
        jal     cd_next
        lw      $a1, 32($sp)
        lui     $a0, 0                  # 0xBFC03980
        lw      $v1, 0x5670($a0)
        nop
        sw      $v1, 0x52a0($a0)        # the directory the search runs in
cd_first_return:                        # 0xBFC03990
        lw      $ra, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 24
cd_first_empty:                         # 0xBFC039A0: 20 '?'
        addiu   $a1, $v1, 20
        nop
cd_first_fill:                          # 0xBFC039A8
        beq     $v1, $a1, cd_first_filled
        nop
        sb      $a2, 0($v1)             # 0xBFC039B0
        b       cd_first_fill
        addiu   $v1, $v1, 1
cd_first_later:                         # 0xBFC039BC: the terminator at the later of the
        sltu    $t3, $v1, $a1           # position and 0x529C
        beq     $t3, $zero, cd_first_here
        nop
        b       cd_first_search         # 0xBFC039C8
        sb      $zero, 0($a1)
cd_first_filled:                        # 0xBFC039D0
        nop
        nop
        b       cd_first_search
        sb      $zero, 0($v1)
cd_first_unmounted:                     # 0xBFC039E0
        b       cd_first_return
        move    $v0, $zero
cd_first_here:                          # 0xBFC039E8
        nop
        b       cd_first_search
        sb      $zero, 0($v1)
cd_first_star:                          # 0xBFC039F4: '?' from here up to 0x529C
        move    $t5, $v1
        nop
cd_first_star_fill:                     # 0xBFC039FC
        sltu    $t3, $t5, $a1
        beq     $t3, $zero, cd_first_later
        nop
        sb      $a2, 0($t5)             # 0xBFC03A08
        b       cd_first_star_fill
        addiu   $t5, $t5, 1
cd_first_lower:                         # 0xBFC03A14
        beq     $t3, $zero, cd_first_store      # above 'z'
        nop
        andi    $t3, $a0, 0xffdf        # 0xBFC03A1C: upper case
        sll     $t3, $t3, 24
        sra     $a0, $t3, 24
        b       cd_first_store
        nop

# ---- 0xBFC03A30: change directory (a1 path): the current directory string, upper-cased, then
# on into the volume mount ----
cd_chdir:
        lui     $v1, 0
        addiu   $v1, $v1, 0x5e38
        addiu   $a2, $zero, -33         # 0xFFFFFFDF
cd_chdir_byte:                          # 0xBFC03A3C
        lb      $v0, 0($a1)
        nop
        bne     $v0, $zero, cd_chdir_store
        addiu   $t0, $v0, -0x61
        j       cd_mount                # 0xBFC03A4C
        sb      $zero, 0($v1)           # 0xBFC03A50: the terminator
cd_chdir_store:                         # 0xBFC03A54
        sltiu   $t0, $t0, 26
        beq     $t0, $zero, cd_chdir_put
        addiu   $a1, $a1, 1
        and     $v0, $v0, $a2           # 0xBFC03A60: upper case
        sll     $v0, $v0, 24
        sra     $v0, $v0, 24
cd_chdir_put:                           # 0xBFC03A6C
        sb      $v0, 0($v1)
        b       cd_chdir_byte
        addiu   $v1, $v1, 1

# ---- 0xBFC03A78: sector read (a0 sectors of 2048 bytes from LBA a1 to a2): seek, wait, read,
# wait, up to 10 attempts after read errors; a0, or -1 after its error report ----
# The divisions turn LBA + 150 into BCD minute, second and frame; each sits behind the guest's
# divide-by-zero check (a BREAK 7 its constant divisor never reaches).
cd_sector_read:
        addiu   $v0, $a1, 150
        addiu   $t0, $zero, 4500
        bne     $t0, $zero, cd_sr_msf_m
        div     $zero, $v0, $t0         # minute and the rest
        break   7                       # 0xBFC03A88
cd_sr_msf_m:                          # 0xBFC03A8C
        mflo    $a1                     # m
        mfhi    $v0                     # r
        addiu   $sp, $sp, -64
        sw      $s0, 28($sp)
        sw      $s4, 44($sp)
        sw      $s3, 40($sp)
        sw      $s2, 36($sp)
        sw      $ra, 60($sp)
        sw      $s7, 56($sp)
        sw      $s6, 52($sp)
        sw      $s5, 48($sp)
        sw      $s1, 32($sp)
        sw      $a2, 72($sp)
        move    $s0, $a0
        addiu   $s2, $zero, 10          # attempts
        lui     $s4, 1
        addiu   $s3, $zero, 0xa0
        addiu   $t0, $zero, 75
        nop
        nop
        bne     $s2, $zero, cd_sr_msf_mbcd
        div     $zero, $a1, $s2         # m by 10
        break   7                       # 0xBFC03AE4
cd_sr_msf_mbcd:                       # 0xBFC03AE8
        mflo    $v1
        mfhi    $a3
        sll     $v1, $v1, 4
        addu    $v1, $v1, $a3           # BCD(m)
        bne     $t0, $zero, cd_sr_msf_s
        div     $zero, $v0, $t0         # r by 75: second and frame
        break   7                       # 0xBFC03B00
cd_sr_msf_s:                          # 0xBFC03B04
        sb      $v1, 16($sp)
        mflo    $a1                     # s
        mfhi    $a3                     # f
        addiu   $t0, $zero, 750
        nop
        bne     $s2, $zero, cd_sr_msf_su
        div     $zero, $a1, $s2         # s by 10: its units
        break   7                       # 0xBFC03B20
cd_sr_msf_su:                         # 0xBFC03B24
        mfhi    $v1
        nop
        bne     $t0, $zero, cd_sr_msf_st
        div     $zero, $v0, $t0         # r by 750: the tens of s
        break   7                       # 0xBFC03B34
cd_sr_msf_st:                         # 0xBFC03B38
        mflo    $a1
        sll     $a1, $a1, 4
        addu    $a1, $a1, $v1           # BCD(s)
        bne     $s2, $zero, cd_sr_msf_f
        div     $zero, $a3, $s2         # f by 10
        break   7                       # 0xBFC03B4C
cd_sr_msf_f:                          # 0xBFC03B50
        sb      $a1, 17($sp)
        mflo    $v1
        mfhi    $a3
        sll     $v1, $v1, 4
        addu    $v1, $v1, $a3           # BCD(f)
        sb      $v1, 18($sp)
cd_sr_seek:                           # 0xBFC03B68
        ori     $s1, $s4, 0x869f        # 99999 attempts
        addiu   $t1, $zero, 0x78
cd_sr_seek_ask:                       # 0xBFC03B70
        jalr    $s3
        addiu   $a0, $sp, 16
        beq     $v0, $zero, cd_sr_seek_refused    # 0xBFC03B78
        addiu   $s1, $s1, -1
        addiu   $s1, $zero, 0xb0        # 0xBFC03B80: the seek wait
        move    $s5, $zero
        move    $s6, $zero
        nop
cd_sr_seek_wait:                      # 0xBFC03B90
        lw      $a0, 0x4be0($s5)        # completion
        jalr    $s1
        addiu   $t1, $zero, 0x0b
        beq     $v0, $zero, cd_sr_seek_error_test     # 0xBFC03B9C
        nop
        ori     $s1, $s4, 0x869f        # 0xBFC03BA4: the read request
        addiu   $s6, $zero, 0xa0
        addiu   $t1, $zero, 0x7e
        nop
cd_sr_ask:                            # 0xBFC03BB4
        lw      $a1, 72($sp)
        move    $a0, $s0
        jalr    $s6
        addiu   $a2, $zero, 0x80
        beq     $v0, $zero, cd_sr_refused     # 0xBFC03BC4
        addiu   $s1, $s1, -1
        addiu   $s1, $zero, 0xb0        # 0xBFC03BCC: the read wait
        move    $s6, $zero
        move    $s7, $zero
        nop
cd_sr_wait:                           # 0xBFC03BDC
        lw      $a0, 0x4be0($s6)        # completion
        jalr    $s1
        addiu   $t1, $zero, 0x0b
        bne     $v0, $zero, cd_sr_end # 0xBFC03BE8: the sectors are in
        nop
        lw      $a0, 0x4bd4($s7)        # 0xBFC03BF0: error
        jalr    $s1
        addiu   $t1, $zero, 0x0b
        bne     $v0, $zero, cd_sr_bad # 0xBFC03BFC
        nop
        lw      $a0, 0x4bd8($s6)        # 0xBFC03C04: data end
        jalr    $s1
        addiu   $t1, $zero, 0x0b
        beq     $v0, $zero, cd_sr_wait        # 0xBFC03C10
        addiu   $t1, $zero, 0xa1
        b       cd_sr_report          # 0xBFC03C18: data end: report 23
        addiu   $a1, $zero, 23
cd_sr_seek_refused:                   # 0xBFC03C20
        bne     $s1, $zero, cd_sr_seek_ask
        addiu   $t1, $zero, 0x78
        addiu   $a1, $zero, 11          # 0xBFC03C28
        addiu   $a0, $zero, 0x44
        jalr    $s3
        addiu   $t1, $zero, 0xa1
        addiu   $s0, $zero, -1          # 0xBFC03C38
cd_sr_end:                            # 0xBFC03C3C
        lw      $ra, 60($sp)
        lw      $s7, 56($sp)
        lw      $s6, 52($sp)
        lw      $s5, 48($sp)
        lw      $s4, 44($sp)
        lw      $s3, 40($sp)
        lw      $s2, 36($sp)
        lw      $s1, 32($sp)
        move    $v0, $s0
        lw      $s0, 28($sp)
        jr      $ra
        addiu   $sp, $sp, 64
cd_sr_seek_error_test:                # 0xBFC03C6C
        lw      $a0, 0x4bd4($s6)        # error
        jalr    $s1
        addiu   $t1, $zero, 0x0b
        beq     $v0, $zero, cd_sr_seek_wait   # 0xBFC03C78
        addiu   $a1, $zero, 12
        addiu   $t1, $zero, 0xa1        # 0xBFC03C80: an error in the seek: report 12
cd_sr_report:                         # 0xBFC03C84
        addiu   $v0, $zero, 0xa0
        jalr    $v0
        addiu   $a0, $zero, 0x44
        b       cd_sr_end             # 0xBFC03C90
        addiu   $s0, $zero, -1
cd_sr_refused:                        # 0xBFC03C98
        bne     $s1, $zero, cd_sr_ask
        addiu   $t1, $zero, 0x7e
        addiu   $a1, $zero, 12          # 0xBFC03CA0
        addiu   $a0, $zero, 0x44
        jalr    $s6
        addiu   $t1, $zero, 0xa1
        b       cd_sr_end             # 0xBFC03CB0
        addiu   $s0, $zero, -1
cd_sr_bad:                            # 0xBFC03CB8: a read error: report 22, then again
        addiu   $s1, $zero, 0xa0
        addiu   $a1, $zero, 22
        addiu   $a0, $zero, 0x44
        addiu   $t1, $zero, 0xa1
        jalr    $s1
        addiu   $s2, $s2, -1
        bne     $s2, $zero, cd_sr_seek        # 0xBFC03CD0
        addiu   $t1, $zero, 0xa1
        addiu   $a1, $zero, 12          # 0xBFC03CD8: the tenth: report 12
        jalr    $s1
        addiu   $a0, $zero, 0x44
        b       cd_sr_end             # 0xBFC03CE4
        addiu   $s0, $zero, -1

# ---- 0xBFC03CEC: the last CD error: *a0 = the status byte, *a1 = the code byte of the last
# error interrupt; returns the code byte ----
cd_last_error:
        lui     $v1, 0
        lbu     $v0, 0x5eed($v1)
        nop
        sb      $v0, 0($a0)
        lbu     $v0, 0x5eec($v1)
        nop
        jr      $ra
        sb      $v0, 0($a1)
