# The whole-file loader, 0x80037A94-0x80038083: a0 the name, a1 where the size goes (or 0), a2 the
# buffer (or 0: one block of size + 1 from the heap); v0 the buffer with a zero byte behind the
# file, 0 when the file is not found or no buffer is had. The whole sectors go straight into the
# buffer, the last partial one through the sector buffer 0x800393E8. Each read raises the busy
# flag, installs its completion callback, starts (again and again while refused) and spins on the
# flag. The read state, from 0x80040000 (lui 0x8004):
#   -0x6418 destination pointer   -0x6414 sector count   -0x6410 busy flag
#   -0x640C disc position record  -0x6408 previous callback   -0x6C18 the sector buffer
# fp the size word, s3 the buffer, s5 the size, s1 the try and later the bytes of the whole
# sectors, s0 the lookup's result and later the bytes still missing, s2 the first sector.
        .org    0x27A94

file_load:                              # 80037A94
        addiu   $sp, $sp, -0xC0
        addu    $v0, $a0, $zero
        sw      $fp, 0xB8($sp)
        addu    $fp, $a1, $zero
        sw      $s6, 0xB0($sp)
        addu    $s6, $a2, $zero
        sw      $s3, 0xA4($sp)
file_load_frame:                        # 80037AB0
        addu    $s3, $zero, $zero
        sw      $s5, 0xAC($sp)
        addu    $s5, $zero, $zero
        sw      $s4, 0xA8($sp)
        addu    $s4, $zero, $zero       # never changed: the buffered start is not taken
        sw      $s0, 0x98($sp)
        addiu   $s0, $sp, 0x18          # the path buffer, 128 bytes
        sw      $ra, 0xBC($sp)
        sw      $s7, 0xB4($sp)
        sw      $s2, 0xA0($sp)
        addu    $a0, $s0, $zero
        addu    $a1, $v0, $zero
        addu    $a2, $zero, $zero
file_load_path:                         # 80037AE4
        jal     0x80037980              # the disc path builder
        sw      $s1, 0x9C($sp)
        addiu   $s1, $zero, 1           # 80037AEC: the try
        addu    $s2, $s0, $zero
file_load_lookup:                       # 80037AF4
        addiu   $a0, $sp, 0x10          # the lookup record: first sector, size
        jal     0x80038B0C
        addu    $a1, $s2, $zero
        addu    $s0, $v0, $zero         # 80037B00: 0 and -1 are failures
        addiu   $v0, $s0, 1
        sltiu   $v0, $v0, 2
        beq     $v0, $zero, file_load_found
        lui     $a0, 0x8003
file_load_missed:                       # 80037B14
        addiu   $a0, $a0, 0x73F0
        addu    $a1, $s2, $zero
        jal     0x80017398
        addu    $a2, $s1, $zero
        lui     $a0, 0x8003             # 80037B24
        addiu   $a0, $a0, 0x7418
        jal     0x80017398
        addu    $a1, $s0, $zero
        jal     0x8001C608              # 80037B34
        nop
        jal     0x800186A8              # 80037B3C
        addu    $a0, $zero, $zero
        jal     0x80017628              # 80037B44
file_load_missed_slot:                  # 80037B48
        addu    $a0, $zero, $zero
file_load_missed_waits:                 # 80037B4C
        jal     0x80017628
        addu    $a0, $zero, $zero
        jal     0x80017628              # 80037B54
        addu    $a0, $zero, $zero
        sltiu   $v0, $s1, 0x20          # 80037B5C: 32 tries
        nop
        bne     $v0, $zero, file_load_lookup
        addiu   $s1, $s1, 1
        sltiu   $v0, $s1, 0x20          # 80037B6C
        bne     $v0, $zero, file_load_position
        lui     $a1, 0x8004
file_load_given_up:                     # 80037B78
        lui     $a0, 0x8003
        addiu   $a0, $a0, 0x7424
        addu    $a1, $s2, $zero
        jal     0x80017398
        addu    $a2, $s1, $zero
        j       file_load_failed        # 80037B8C
        nop
file_load_found:                        # 80037B94
        lui     $a1, 0x8004
file_load_position:                     # 80037B98
        lw      $a0, 0x10($sp)
        jal     0x8001C648              # the first sector as a disc position
        addiu   $a1, $a1, -0x640C
        lw      $s5, 0x14($sp)          # 80037BA4: the size
        bne     $s6, $zero, file_load_buffer
file_load_given:                        # 80037BAC
        addu    $s3, $s6, $zero
file_load_allocate:                     # 80037BB0
        jal     0x80038288
        addiu   $a0, $s5, 1
        addu    $s3, $v0, $zero         # 80037BB8
file_load_buffer:                       # 80037BBC
        beq     $s3, $zero, file_load_no_buffer
        lui     $s1, 0x8004
        lw      $s2, 0x10($sp)          # 80037BC4
        bne     $s4, $zero, file_load_buffered
        sw      $s3, -0x6418($s1)
        lui     $s0, 0x8004             # 80037BD0
        sra     $v0, $s5, 11
        sw      $v0, -0x6414($s0)
file_load_sectors:                      # 80037BDC
        lw      $v0, -0x6414($s0)
        nop
        beq     $v0, $zero, file_load_short
        lui     $v1, 0x8004
        addiu   $v0, $zero, 1           # 80037BEC: busy
        sw      $v0, -0x6410($v1)
        lui     $a0, 0x8004
        addiu   $a0, $a0, -0x7F7C       # 0x80038084
        jal     0x8001AEB0
        lui     $s6, 0x8004
        lui     $s4, 0x8004             # 80037C04
        lui     $s0, 0x8004
file_load_sectors_saved:                # 80037C0C
        lui     $v1, 0x8004
        sw      $v0, -0x6408($v1)
        addiu   $a0, $s6, -0x640C
file_load_sectors_start:                # 80037C18
        lw      $a1, -0x6414($s4)
        lw      $a2, -0x6418($s0)
        jal     0x8001AA90
        addiu   $a3, $zero, 0x80
        bgtz    $v0, file_load_sectors_wait     # 80037C28
        lui     $v1, 0x8004
        jal     0x8001C608              # 80037C30: refused
        nop
        jal     0x80017628              # 80037C38
        addu    $a0, $zero, $zero
file_load_sectors_refused:              # 80037C40
        jal     0x80017628
        addu    $a0, $zero, $zero
        lui     $a0, 0x8004             # 80037C48
        jal     0x8001AEB0
        addiu   $a0, $a0, -0x7F7C
        lui     $a0, 0x8003             # 80037C54
        jal     0x80017398
        addiu   $a0, $a0, 0x744C
        j       file_load_sectors_start # 80037C60
        addiu   $a0, $s6, -0x640C
file_load_sectors_wait:                 # 80037C68
        lw      $v0, -0x6410($v1)
        nop
file_load_sectors_busy:                 # 80037C70
        bne     $v0, $zero, file_load_sectors_wait
        lui     $s4, 0x8004
        addiu   $a1, $s4, -0x640C       # 80037C78
        lui     $v0, 0x8004
        lw      $v1, -0x6414($v0)
        lw      $a0, -0x6414($v0)
        sll     $s1, $v1, 11            # the bytes delivered
        jal     0x8001C648              # the sector after them
        addu    $a0, $s2, $a0
        subu    $s0, $s5, $s1           # 80037C94: the bytes still missing
        beq     $s0, $zero, file_load_finish
        lui     $v1, 0x8004
file_load_tail:                         # 80037CA0
        lui     $a0, 0x8004
        addiu   $a0, $a0, -0x7EF8       # 0x80038108
        addiu   $v0, $zero, 1
        sw      $v0, -0x6410($v1)
        jal     0x8001AEB0
        lui     $s2, 0x8004
        lui     $v1, 0x8004             # 80037CB8
        sw      $v0, -0x6408($v1)
        addiu   $a0, $s4, -0x640C
file_load_tail_start:                   # 80037CC4
        addiu   $a1, $zero, 1
        addiu   $a2, $s2, -0x6C18
        jal     0x8001AA90
        addiu   $a3, $zero, 0x80
file_load_tail_started:                 # 80037CD4
        bgtz    $v0, file_load_tail_wait
        lui     $a0, 0x8003
        jal     0x80017398              # 80037CDC: refused
        addiu   $a0, $a0, 0x7480
        jal     0x8001C608              # 80037CE4
        nop
        jal     0x80017628              # 80037CEC
        addu    $a0, $zero, $zero
        jal     0x80017628              # 80037CF4
        addu    $a0, $zero, $zero
        lui     $a0, 0x8004             # 80037CFC
        jal     0x8001AEB0
file_load_tail_slot:                    # 80037D04
        addiu   $a0, $a0, -0x7EF8
file_load_tail_again:                   # 80037D08
        j       file_load_tail_start
        addiu   $a0, $s4, -0x640C

file_load_tail_wait:                    # 80037D10
        lui     $v1, 0x8004
file_load_tail_busy:                    # 80037D14
        lw      $v0, -0x6410($v1)
        nop
        bne     $v0, $zero, file_load_tail_busy
        lui     $a1, 0x8004
        j       file_load_tail_copy     # 80037D24
        addiu   $a1, $a1, -0x6C18

file_load_short:                        # 80037D2C: shorter than a sector
        lui     $a0, 0x8004
        addiu   $a0, $a0, -0x7EF8
file_load_short_install:                # 80037D34
        lui     $v1, 0x8004
        addiu   $v0, $zero, 1
        sw      $v0, -0x6410($v1)
        jal     0x8001AEB0
        lui     $s1, 0x8004
        lui     $s0, 0x8004             # 80037D48
        lui     $v1, 0x8004
        sw      $v0, -0x6408($v1)
        addiu   $a0, $s1, -0x640C
file_load_short_start:                  # 80037D58
        addiu   $a1, $zero, 1
        addiu   $a2, $s0, -0x6C18
        jal     0x8001AA90
file_load_short_slot:                   # 80037D64
        addiu   $a3, $zero, 0x80
file_load_short_started:                # 80037D68
        bgtz    $v0, file_load_short_wait
        lui     $a0, 0x8003
        jal     0x80017398              # 80037D70: refused
        addiu   $a0, $a0, 0x74B4
        jal     0x8001C608              # 80037D78
        nop
        jal     0x80017628              # 80037D80
        addu    $a0, $zero, $zero
        jal     0x80017628              # 80037D88
        addu    $a0, $zero, $zero
        lui     $a0, 0x8004             # 80037D90
        jal     0x8001AEB0
file_load_short_reinstall:              # 80037D98
        addiu   $a0, $a0, -0x7EF8
file_load_short_again:                  # 80037D9C
        j       file_load_short_start
        addiu   $a0, $s1, -0x640C
file_load_short_wait:                   # 80037DA4
        lui     $v1, 0x8004
file_load_short_busy:                   # 80037DA8
        lw      $v0, -0x6410($v1)
        nop
        bne     $v0, $zero, file_load_short_busy
        lui     $v0, 0x8004
        lw      $a0, -0x6418($v0)       # 80037DB8
        lui     $a1, 0x8004
        j       file_load_copy_all
        addiu   $a1, $a1, -0x6C18

# The buffered start: s4 bytes from the end of the sector buffer first. No call gets here.
file_load_buffered:                     # 80037DC8
        lui     $s7, 0x8004
        addiu   $a1, $s7, -0x6C18
        addiu   $v0, $a1, 0x800
        subu    $a1, $v0, $s4
        sltu    $v0, $s4, $s5
        beq     $v0, $zero, file_load_copy_all
        addu    $a0, $s3, $zero
        jal     0x80016D5C              # 80037DE4
        addu    $a2, $s4, $zero
        subu    $s6, $s5, $s4           # 80037DEC
        lui     $s0, 0x8004
        srl     $v0, $s6, 11
file_load_buffered_split:               # 80037DF8
        sw      $v0, -0x6414($s0)
        lw      $v0, -0x6418($s1)
        lw      $v1, -0x6414($s0)
        addu    $v0, $v0, $s4
        beq     $v1, $zero, file_load_buffered_one
        sw      $v0, -0x6418($s1)
        lui     $a0, 0x8004             # 80037E10
        addiu   $a0, $a0, -0x7F7C
        lui     $v1, 0x8004
        addiu   $v0, $zero, 1
        sw      $v0, -0x6410($v1)
        jal     0x8001AEB0
file_load_buffered_slot:                # 80037E28
        lui     $s7, 0x8004
file_load_buffered_saved:               # 80037E2C
        addu    $s4, $s0, $zero
        addu    $s0, $s1, $zero
        lui     $v1, 0x8004
        sw      $v0, -0x6408($v1)
        addiu   $a0, $s7, -0x640C
file_load_buffered_start:               # 80037E40
        lw      $a1, -0x6414($s4)
        lw      $a2, -0x6418($s0)
        jal     0x8001AA90
        addiu   $a3, $zero, 0x80
        bgtz    $v0, file_load_buffered_wait    # 80037E50
        lui     $a0, 0x8003
file_load_buffered_refused:             # 80037E58
        jal     0x80017398
        addiu   $a0, $a0, 0x74E8
        jal     0x8001C608              # 80037E60
        nop
        jal     0x80017628              # 80037E68
        addu    $a0, $zero, $zero
        jal     0x80017628              # 80037E70
        addu    $a0, $zero, $zero
        lui     $a0, 0x8004             # 80037E78
        jal     0x8001AEB0
        addiu   $a0, $a0, -0x7F7C
        j       file_load_buffered_start        # 80037E84
        addiu   $a0, $s7, -0x640C
file_load_buffered_wait:                # 80037E8C
        lui     $v1, 0x8004
file_load_buffered_busy:                # 80037E90
        lw      $v0, -0x6410($v1)
        nop
        bne     $v0, $zero, file_load_buffered_busy
        lui     $s4, 0x8004
        addiu   $a1, $s4, -0x640C       # 80037EA0
        lui     $v0, 0x8004
        lw      $v1, -0x6414($v0)
        lw      $a0, -0x6414($v0)
        sll     $s1, $v1, 11
        jal     0x8001C648
        addu    $a0, $s2, $a0
file_load_buffered_left:                # 80037EBC
        subu    $s0, $s6, $s1
        beq     $s0, $zero, file_load_finish
        lui     $v1, 0x8004
        lui     $a0, 0x8004             # 80037EC8
        addiu   $a0, $a0, -0x7EF8
        addiu   $v0, $zero, 1
        sw      $v0, -0x6410($v1)
        jal     0x8001AEB0
        lui     $s2, 0x8004
        lui     $v1, 0x8004             # 80037EE0
        sw      $v0, -0x6408($v1)
        addiu   $a0, $s4, -0x640C
file_load_buffered_tail_start:          # 80037EEC
        addiu   $a1, $zero, 1
        addiu   $a2, $s2, -0x6C18
        jal     0x8001AA90
        addiu   $a3, $zero, 0x80
        bgtz    $v0, file_load_buffered_tail_wait       # 80037EFC
        lui     $a0, 0x8003
        jal     0x80017398              # 80037F04
        addiu   $a0, $a0, 0x751C
        jal     0x8001C608              # 80037F0C
        nop
        jal     0x80017628              # 80037F14
        addu    $a0, $zero, $zero
file_load_buffered_tail_refused:        # 80037F1C
        jal     0x80017628
        addu    $a0, $zero, $zero
        lui     $a0, 0x8004             # 80037F24
        jal     0x8001AEB0
        addiu   $a0, $a0, -0x7EF8
        j       file_load_buffered_tail_start   # 80037F30
        addiu   $a0, $s4, -0x640C
file_load_buffered_tail_wait:           # 80037F38
        lui     $v1, 0x8004
file_load_buffered_tail_busy:           # 80037F3C
        lw      $v0, -0x6410($v1)
        nop
        bne     $v0, $zero, file_load_buffered_tail_busy
        lui     $a1, 0x8004

# The tail copy: s0 bytes from the sector buffer to the destination pointer + s1.
file_load_tail_copy_base:               # 80037F4C
        addiu   $a1, $a1, -0x6C18
file_load_tail_copy:                    # 80037F50
        lui     $v0, 0x8004
        lw      $a0, -0x6418($v0)
        addu    $a2, $s0, $zero
        addu    $a0, $a0, $s1
        jal     0x80016D5C
        sw      $a0, -0x6418($v0)
        j       file_load_finish        # 80037F68
        nop

file_load_buffered_one:                 # 80037F70: no whole sector
        lui     $a0, 0x8004
        addiu   $a0, $a0, -0x7EF8
        lui     $v1, 0x8004
file_load_buffered_one_install:         # 80037F7C
        addiu   $v0, $zero, 1
        sw      $v0, -0x6410($v1)
        jal     0x8001AEB0
        lui     $s1, 0x8004
        addu    $s0, $s7, $zero         # 80037F8C
        lui     $v1, 0x8004
        sw      $v0, -0x6408($v1)
        addiu   $a0, $s1, -0x640C
file_load_buffered_one_start:           # 80037F9C
        addiu   $a1, $zero, 1
        addiu   $a2, $s0, -0x6C18
        jal     0x8001AA90
        addiu   $a3, $zero, 0x80
file_load_buffered_one_started:         # 80037FAC
        bgtz    $v0, file_load_buffered_one_wait
        lui     $a0, 0x8003
        jal     0x80017398              # 80037FB4
        addiu   $a0, $a0, 0x7550
        jal     0x8001C608              # 80037FBC
        nop
        jal     0x80017628              # 80037FC4
        addu    $a0, $zero, $zero
        jal     0x80017628              # 80037FCC
        addu    $a0, $zero, $zero
        lui     $a0, 0x8004             # 80037FD4
        jal     0x8001AEB0
file_load_buffered_one_slot:            # 80037FDC
        addiu   $a0, $a0, -0x7EF8
file_load_buffered_one_again:           # 80037FE0
        j       file_load_buffered_one_start
        addiu   $a0, $s1, -0x640C
file_load_buffered_one_wait:            # 80037FE8
        lui     $v1, 0x8004
file_load_buffered_one_busy:            # 80037FEC
        lw      $v0, -0x6410($v1)
        nop
        bne     $v0, $zero, file_load_buffered_one_busy
        lui     $v0, 0x8004
        lw      $a0, -0x6418($v0)       # 80037FFC
        lui     $a1, 0x8004
        addiu   $a1, $a1, -0x6C18
        jal     0x80016D5C
file_load_buffered_one_slot2:           # 8003800C
        addu    $a2, $s6, $zero

# The exit: a last copy, the release on failure, the zero byte, the size, the registers.
file_load_copied:                       # 80038010
        j       file_load_finish
        nop
file_load_copy_all:                     # 80038018: s5 bytes from a1 to a0
        jal     0x80016D5C
        addu    $a2, $s5, $zero
        j       file_load_finish        # 80038020
        nop
file_load_failed:                       # 80038028
        beq     $s3, $zero, file_load_no_buffer
        nop
        jal     0x800384DC              # 80038030: the heap release
        addu    $a0, $s3, $zero
file_load_no_buffer:                    # 80038038
        addu    $s3, $zero, $zero
file_load_finish:                       # 8003803C
        beq     $s3, $zero, file_load_result
        addu    $v0, $s3, $s5
        sb      $zero, 0($v0)           # 80038044: the byte behind the file
file_load_result:                       # 80038048
        beq     $fp, $zero, file_load_restore
        addu    $v0, $s3, $zero
        sw      $s5, 0($fp)             # 80038050
file_load_restore:                      # 80038054
        lw      $ra, 0xBC($sp)
        lw      $fp, 0xB8($sp)
        lw      $s7, 0xB4($sp)
        lw      $s6, 0xB0($sp)
        lw      $s5, 0xAC($sp)
        lw      $s4, 0xA8($sp)
file_load_return:                       # 8003806C
        lw      $s3, 0xA4($sp)
        lw      $s2, 0xA0($sp)
        lw      $s1, 0x9C($sp)
        lw      $s0, 0x98($sp)
        jr      $ra
        addiu   $sp, $sp, 0xC0
