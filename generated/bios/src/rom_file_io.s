# The BIOS file I/O (0xBFC03F00-0xBFC050DB): directory entries and device format, the device
# installation and registry, the FCB and device tables' routines, descriptor open, seek, read,
# write, close and control, the console character and line routines, the console device setup
# with the stream reopen, and rename. Guest RAM words are reached through KUSEG with a zero
# base; kernel services through the call gates (function number in t1).
#
# RAM used: 0x140-0x154 table words, 0x4BF0 I/O error word, 0x4BF4 directory-search FCB,
# 0x4C6C console device selection, 0x5F14 I/O status word, 0x5F18 device table (10 x 80 bytes),
# 0x6238 FCB table (16 x 44 bytes), 0x64F8 console column, 0xAE58 I/O abort jump buffer.
#
# FCB: +0x00 status, +0x04 device number, +0x08 buffer, +0x0C count, +0x10 position,
# +0x14 device flags, +0x18 error, +0x1C DCB, +0x20/+0x24 the device's own, +0x28 descriptor.
# DCB: +0x00 name, +0x04 flags (2 tested, 4 block device, 0x10 moves its own data), +0x08 block
# size, +0x0C description, then the routines: +0x10 initialise, +0x14 open, +0x18 action,
# +0x1C close, +0x20 control, +0x24 read, +0x28 write, +0x34 first entry, +0x38 next entry,
# +0x3C format, +0x44 rename, +0x48 remove.

# ---- 0xBFC03F00: first directory entry (a0 path, a1 entry buffer): the device's first-entry
# result, or 0 with the I/O error word set; the search FCB is taken once and kept ----
        .org    0x3f00
io_first_entry:
        addiu   $sp, $sp, -32
        sw      $s0, 24($sp)
        lw      $v0, 0x4bf4($zero)      # the search FCB
        sw      $ra, 28($sp)
        sw      $a1, 36($sp)
        bne     $v0, $zero, io_first_entry_have     # 0xBFC03F14
        nop
        jal     io_fcb_alloc            # 0xBFC03F1C: none yet
        sw      $a0, 32($sp)
        sw      $v0, 0x4bf4($zero)      # 0xBFC03F24 (0 included)
        lw      $a0, 32($sp)
        bne     $v0, $zero, io_first_entry_parse
        addiu   $a2, $sp, 20
        addiu   $v1, $zero, 24          # 0xBFC03F34: no free FCB
        sw      $v1, 0x4bf0($zero)
        move    $v0, $zero
io_first_entry_return:                  # 0xBFC03F40
        lw      $ra, 28($sp)
        lw      $s0, 24($sp)
        jr      $ra
        addiu   $sp, $sp, 32
io_first_entry_have:                    # 0xBFC03F50
        addiu   $a2, $sp, 20
io_first_entry_parse:                   # 0xBFC03F54
        jal     io_parse_path
        addiu   $a1, $sp, 16
        lw      $a0, 0x4bf4($zero)      # 0xBFC03F5C
        addiu   $v1, $zero, -1
        bne     $v0, $v1, io_first_entry_call
        nop
        addiu   $v1, $zero, 19          # 0xBFC03F6C: no such device
        sw      $v1, 0x4bf0($zero)
        sw      $zero, 0($a0)
        b       io_first_entry_return
        move    $v0, $zero
io_first_entry_call:                    # 0xBFC03F80
        lw      $v1, 20($sp)
        lw      $t0, 16($sp)
        sw      $v1, 4($a0)
        sw      $t0, 0x1c($a0)
        lw      $t9, 0x34($t0)
        lw      $a2, 36($sp)
        move    $a1, $v0
        nop
        jalr    $t9                     # 0xBFC03FA0
        nop
        b       io_first_entry_return   # 0xBFC03FA8
        nop

# ---- 0xBFC03FB0: next directory entry (a0 entry buffer): a tail call of the search FCB's
# next-entry routine ----
io_next_entry:
        lui     $v0, 0
        lw      $v0, 0x4bf4($v0)
        move    $a1, $a0
        lw      $v1, 0x1c($v0)
        nop
        lw      $t9, 0x38($v1)
        move    $a0, $v0
        jr      $t9
        nop

# ---- 0xBFC03FD4: device format (a0 path): 1 when the device's format returned 0, else 0
# with the I/O error word set; the FCB is free again afterwards ----
io_format:
        addiu   $sp, $sp, -32
        sw      $a0, 32($sp)
        sw      $ra, 28($sp)
        jal     io_fcb_alloc
        sw      $s0, 24($sp)
        lw      $a0, 32($sp)            # 0xBFC03FE8
        bne     $v0, $zero, io_format_parse
        addiu   $a2, $sp, 20
        addiu   $v1, $zero, 24          # 0xBFC03FF4: no free FCB
        nop
io_format_error:                        # 0xBFC03FFC
        sw      $v1, 0x4bf0($zero)
io_format_zero:                         # 0xBFC04000
        move    $v0, $zero
io_format_return:                       # 0xBFC04004
        lw      $ra, 28($sp)
        lw      $s0, 24($sp)
        jr      $ra
        addiu   $sp, $sp, 32
io_format_parse:                        # 0xBFC04014
        move    $s0, $v0
        jal     io_parse_path
        addiu   $a1, $sp, 16
        addiu   $v1, $zero, -1          # 0xBFC04020
        bne     $v0, $v1, io_format_call
        nop
        addiu   $v1, $zero, 19          # 0xBFC0402C: no such device
        sw      $v1, 0x4bf0($zero)
        b       io_format_zero
        sw      $zero, 0($s0)
io_format_call:                         # 0xBFC0403C
        lw      $v1, 20($sp)
        lw      $t0, 16($sp)
        sw      $v1, 4($s0)
        sw      $t0, 0x1c($s0)
        lw      $t9, 0x3c($t0)
        move    $a0, $s0
        nop
        nop
        jalr    $t9                     # 0xBFC0405C
        nop
        sw      $zero, 0($s0)           # 0xBFC04064: free whatever the result
        nop
        beq     $v0, $zero, io_format_return
        addiu   $v0, $zero, 1
        lw      $v1, 0x18($s0)          # 0xBFC04074: the format failed
        b       io_format_error
        nop

# ---- 0xBFC04080: device installation (a0 console device selection): the table words, the FCB
# table cleared and numbered, POST 1, the console, POST 2, then A(0x96) and, as a tail call,
# A(0x97) ----
io_install:
        addiu   $sp, $sp, -24
        sw      $s0, 16($sp)
        sw      $ra, 20($sp)
        lui     $v0, 0
        ori     $v0, $v0, 0x2c0
        lui     $v1, 0
        sw      $v0, 0x144($v1)         # FCB table size
        lui     $v0, 0
        ori     $v0, $v0, 0x5f18
        sw      $v0, 0x150($v1)         # device table
        lui     $v0, 0
        ori     $v0, $v0, 0x6238
        sw      $v0, 0x154($v1)         # device table end
        sw      $v0, 0x140($v1)         # FCB table
        sw      $a0, 0x4c6c($v1)        # console device selection
        lui     $v1, 0
        ori     $v1, $v1, 0x6238
        lui     $v0, 0
        ori     $v0, $v0, 0x64f8
        addiu   $a1, $zero, 16
        nop
io_install_clear:                       # 0xBFC040D4: one byte a round
        sb      $zero, 0($v1)
        addiu   $v1, $v1, 1
        bne     $v1, $v0, io_install_clear
        nop
        addiu   $v0, $zero, 0x6260      # 0xBFC040E4: descriptor number of FCB 0
        move    $v1, $zero
io_install_number:                      # 0xBFC040EC
        sw      $v1, 0($v0)
        addiu   $v1, $v1, 1
        bne     $v1, $a1, io_install_number
        addiu   $v0, $v0, 44
        lui     $s0, 0xbf80             # 0xBFC040FC
        addiu   $v0, $zero, 1
        jal     io_console_setup
        sb      $v0, 0x2041($s0)        # POST 1
        addiu   $v0, $zero, 2           # 0xBFC0410C
        sb      $v0, 0x2041($s0)        # POST 2
        lui     $v0, 0
        sw      $zero, 0x4bf4($v0)      # no search FCB
        sw      $zero, 0x5f14($v0)      # I/O status word
        addiu   $t1, $zero, 0x96
        addiu   $s0, $zero, 0xa0
        nop
        jalr    $s0                     # 0xBFC0412C: A(0x96)
        nop
        addiu   $t1, $zero, 0x97        # 0xBFC04134
        move    $t9, $s0
        lw      $ra, 20($sp)
        lw      $s0, 16($sp)
        jr      $t9                     # A(0x97) returns to the installation's caller
        addiu   $sp, $sp, 24

# ---- 0xBFC0414C: I/O status word read; 0xBFC0415C: write (v0 = 0) ----
io_status_read:
        lui     $v0, 0
        nop
        jr      $ra
        lw      $v0, 0x5f14($v0)
io_status_write:
        lui     $v0, 0
        jr      $ra
        sw      $a0, 0x5f14($v0)

# ---- 0xBFC04168: device list: one print of name and description per installed device ----
io_list:
        addiu   $sp, $sp, -40
        sw      $s0, 28($sp)
        sw      $s1, 32($sp)
        sw      $ra, 36($sp)
        lui     $a0, 0xbfc1
        addiu   $a0, $a0, -0x68fc       # the list format at 0xBFC09704
        lui     $s0, 0
        ori     $s0, $s0, 0x5f18
        lui     $s1, 0
        ori     $s1, $s1, 0x6238
io_list_slot:                           # 0xBFC04190
        lw      $a1, 0($s0)
        nop
        beq     $a1, $zero, io_list_next
        nop
        lw      $a2, 12($s0)            # 0xBFC041A0
        jal     0xBFC06990
        sw      $a0, 16($sp)
        lw      $a0, 16($sp)            # 0xBFC041AC
io_list_next:                           # 0xBFC041B0
        addiu   $s0, $s0, 80
        bne     $s0, $s1, io_list_slot
        nop
        lw      $ra, 36($sp)            # 0xBFC041BC
        lw      $s1, 32($sp)
        lw      $s0, 28($sp)
        jr      $ra
        addiu   $sp, $sp, 40

# ---- 0xBFC041D0: device lookup (a0 name): the first slot whose name compares equal, or 0
# after the two messages and the device list ----
io_find_device:
        addiu   $sp, $sp, -32
        sw      $s0, 16($sp)
        sw      $s1, 20($sp)
        sw      $s2, 24($sp)
        sw      $ra, 28($sp)
        sw      $a0, 32($sp)
        move    $a1, $a0
        addiu   $s0, $zero, 0x5f18
        addiu   $s1, $zero, 0x6238
        addiu   $s2, $zero, 0xa0
        nop
io_find_slot:                           # 0xBFC041FC
        lw      $a0, 0($s0)
        nop
        bne     $a0, $zero, io_find_compare
        addiu   $t1, $zero, 0x17
        addiu   $s0, $s0, 80            # 0xBFC0420C: a free slot
io_find_test:                           # 0xBFC04210
        bne     $s0, $s1, io_find_slot
        lui     $a0, 0xbfc1
        jal     0xBFC06990              # 0xBFC04218: no such device
        addiu   $a0, $a0, -0x68f0       # 0xBFC09710
        lui     $a0, 0xbfc1             # 0xBFC04220
        jal     0xBFC06990
        addiu   $a0, $a0, -0x68d8       # 0xBFC09728
        jal     io_list                 # 0xBFC0422C
        nop
        b       io_find_return          # 0xBFC04234
        move    $v0, $zero
io_find_compare:                        # 0xBFC0423C: A(0x17)
        jalr    $s2
        nop
        lw      $a1, 32($sp)            # 0xBFC04244
        bne     $v0, $zero, io_find_test
        addiu   $s0, $s0, 80
        addiu   $v0, $s0, -80           # 0xBFC04250: the slot that matched
io_find_return:                         # 0xBFC04254
        lw      $ra, 28($sp)
        lw      $s2, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 32

# ---- 0xBFC04270: device removal (a0 name): 1 after the first matching slot's remove routine
# ran and the slot was freed; 0 when no slot holds the name ----
io_remove_device:
        addiu   $sp, $sp, -32
        sw      $s0, 16($sp)
        sw      $s1, 20($sp)
        sw      $s2, 24($sp)
        sw      $ra, 28($sp)
        addiu   $s0, $zero, 0x5f18
        addiu   $s1, $zero, 0x6238
        addiu   $s2, $zero, 0xa0
        nop
        nop
io_remove_slot:                         # 0xBFC04298
        lw      $a1, 0($s0)
        addiu   $t1, $zero, 0x17
        beq     $a1, $zero, io_remove_free
        nop
        jalr    $s2                     # 0xBFC042A8: A(0x17)
        sw      $a0, 32($sp)
        lw      $a0, 32($sp)            # 0xBFC042B0
        bne     $v0, $zero, io_remove_test
        addiu   $s0, $s0, 80
        lw      $t9, -8($s0)            # 0xBFC042BC: the matched slot's remove routine
        nop
        addiu   $s0, $s0, -80
        jalr    $t9
        nop
        sw      $zero, 0($s0)           # 0xBFC042D0
        addiu   $v0, $zero, 1
io_remove_return:                       # 0xBFC042D8
        lw      $ra, 28($sp)
        lw      $s2, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 32
io_remove_free:                         # 0xBFC042F0
        addiu   $s0, $s0, 80
io_remove_test:                         # 0xBFC042F4
        bne     $s0, $s1, io_remove_slot
        nop
        b       io_remove_return        # 0xBFC042FC
        move    $v0, $zero

# ---- 0xBFC04304: descriptor lookup (a0): the FCB of descriptors 0..15, else 0 ----
io_fcb_of:
        sltiu   $v1, $a0, 16
        beq     $v1, $zero, io_fcb_of_return
        move    $v0, $zero
        addiu   $v0, $zero, 44          # 0xBFC04310
        mult    $a0, $v0
        lui     $v0, 0
        ori     $v0, $v0, 0x6238
        mflo    $v1
        addu    $v0, $v0, $v1
io_fcb_of_return:                       # 0xBFC04328
        jr      $ra
        nop

# ---- 0xBFC04330: I/O abort jump (a0 value): the long jump through the buffer at 0xAE58 ----
io_abort:
        move    $a1, $a0
        lui     $a0, 1
        addiu   $sp, $sp, -24
        sw      $ra, 20($sp)
        jal     0xBFC066EC
        addiu   $a0, $a0, -0x51a8       # 0xAE58

# ---- 0xBFC04348: fatal I/O error: the message (a1-a3 as given), then A(0xB2) with a0 = 1 ----
io_fatal:
        addiu   $sp, $sp, -24
        sw      $ra, 20($sp)
        lui     $a0, 0xbfc1
        jal     0xBFC06990
        addiu   $a0, $a0, -0x68c4       # 0xBFC0973C
        lw      $ra, 20($sp)            # 0xBFC0435C
        addiu   $t1, $zero, 0xb2
        addiu   $t9, $zero, 0xa0
        addiu   $a0, $zero, 1
        jr      $t9
        addiu   $sp, $sp, 24

# ---- 0xBFC04374: FCB allocator: the first FCB whose status word is 0 (not marked used) ----
io_fcb_alloc:
        lui     $v0, 0
        ori     $v0, $v0, 0x6238
        lui     $v1, 0
        ori     $v1, $v1, 0x64f8
io_fcb_alloc_test:                      # 0xBFC04384
        lw      $a0, 0($v0)
        nop
        beq     $a0, $zero, io_fcb_alloc_found
        nop
        addiu   $v0, $v0, 44            # 0xBFC04394
        bne     $v0, $v1, io_fcb_alloc_test
        lui     $a1, 0xbfc1
        addiu   $sp, $sp, -24           # 0xBFC043A0: none free
        sw      $ra, 20($sp)
        addiu   $a0, $a1, -0x68ac       # 0xBFC09754
        addiu   $a1, $a1, -0x62fc       # 0xBFC09D04
        jal     io_fatal
        nop
        lw      $ra, 20($sp)            # 0xBFC043B8
        move    $v0, $zero
        jr      $ra
        addiu   $sp, $sp, 24
io_fcb_alloc_found:                     # 0xBFC043C8
        jr      $ra
        nop

# ---- 0xBFC043D0: path parser (a0 path, a1 DCB out, a2 device number out): the rest after the
# colon, or -1 when no device has the name. Leading blanks are skipped; the name's digits from
# the first one on are hexadecimal nibbles (a character that is no digit counts as 0) and are
# cut off the name. The name buffer has no bound. t5 keeps the number. ----
io_parse_path:
        addiu   $sp, $sp, -56
        sw      $s0, 48($sp)
        sw      $ra, 52($sp)
        move    $s0, $a0
        addiu   $t0, $zero, 0x20
io_parse_blank:                         # 0xBFC043E4
        lb      $v0, 0($s0)
        addiu   $t1, $zero, 0x3a        # ':'
        bne     $v0, $t0, io_parse_copy_start
        move    $t5, $zero
        b       io_parse_blank          # 0xBFC043F4
        addiu   $s0, $s0, 1
io_parse_copy_start:                    # 0xBFC043FC
        sb      $zero, 16($sp)
        addiu   $v0, $sp, 16
        b       io_parse_copy_load
        addiu   $s0, $s0, -1
io_parse_copy:                          # 0xBFC0440C: stored before the test, so a 0 ends it
        beq     $v1, $zero, io_parse_no_colon
        sb      $v1, 0($v0)
        addiu   $v0, $v0, 1             # 0xBFC04414
io_parse_copy_load:                     # 0xBFC04418
        lb      $v1, 1($s0)
        b       io_parse_copy_test
        addiu   $s0, $s0, 1
io_parse_copy_test:                     # 0xBFC04424
        bne     $v1, $t1, io_parse_copy
        nop
        sb      $zero, 0($v0)           # 0xBFC0442C: the colon
        addiu   $s0, $s0, 1
        addiu   $v1, $sp, 16
        nop
io_parse_scan:                          # 0xBFC0443C: the name's first digit
        lb      $t2, 0($v1)
        move    $a3, $v1
        beq     $t2, $zero, io_parse_number
        addiu   $v1, $v1, 1
        addiu   $t3, $t2, -0x30         # 0xBFC0444C
        sltiu   $t3, $t3, 10
        bne     $t3, $zero, io_parse_number
        nop
        b       io_parse_scan           # 0xBFC0445C
io_parse_lookup:                        # 0xBFC04460
        addiu   $a0, $sp, 16
        sw      $v0, 0($a2)
        jal     io_find_device
        sw      $a1, 60($sp)
        lw      $a1, 60($sp)            # 0xBFC04470
        bne     $v0, $zero, io_parse_return
        sw      $v0, 0($a1)
        addiu   $s0, $zero, -1          # 0xBFC0447C: no device
io_parse_return:                        # 0xBFC04480
        move    $v0, $s0
        lw      $ra, 52($sp)
        lw      $s0, 48($sp)
        jr      $ra
        addiu   $sp, $sp, 56
io_parse_number:                        # 0xBFC04494
        beq     $t2, $zero, io_parse_number_end
        addiu   $t3, $t2, -0x30
        sltiu   $t4, $t3, 10            # 0xBFC0449C
        beq     $t4, $zero, io_parse_number_next
        sll     $t5, $t5, 4
        addu    $t5, $t5, $t3           # 0xBFC044A8
        nop
io_parse_number_next:                   # 0xBFC044B0
        lb      $t2, 1($a3)
        b       io_parse_number
        addiu   $a3, $a3, 1
io_parse_no_colon:                      # 0xBFC044BC: the 0 is in place; number 0
        addiu   $v1, $v0, 1
io_parse_number_end:                    # 0xBFC044C0: the name ends before its first digit
        sb      $zero, -1($v1)
        move    $v0, $t5
        b       io_parse_lookup
        nop

# ---- 0xBFC044D0: open-file scan: control 0x6602 to every FCB with status bit 0x1000 ----
io_scan_open:
        addiu   $sp, $sp, -40
        sw      $s0, 28($sp)
        sw      $s1, 32($sp)
        sw      $ra, 36($sp)
        addiu   $s0, $zero, 0x6238
        move    $a0, $zero
        addiu   $s1, $zero, 16
        nop
io_scan_open_test:                      # 0xBFC044F0
        lw      $v0, 0($s0)
        move    $a2, $zero
        andi    $v0, $v0, 0x1000
        beq     $v0, $zero, io_scan_open_next
        nop
        addiu   $a1, $zero, 0x6602      # 0xBFC04504
        jal     io_control
        sw      $a0, 16($sp)
        lw      $a0, 16($sp)            # 0xBFC04510
        nop
io_scan_open_next:                      # 0xBFC04518
        addiu   $a0, $a0, 1
        bne     $a0, $s1, io_scan_open_test
        addiu   $s0, $s0, 44
        lw      $ra, 36($sp)            # 0xBFC04524
        lw      $s1, 32($sp)
        lw      $s0, 28($sp)
        jr      $ra
        addiu   $sp, $sp, 40

# ---- 0xBFC04538: I/O reset (a0 for A(0x3A)): every descriptor closed, the console set up
# again, then A(0x3A) as a tail call ----
io_reset:
        addiu   $sp, $sp, -40
        sw      $s0, 28($sp)
        sw      $s1, 32($sp)
        sw      $ra, 36($sp)
        move    $s1, $a0
        addiu   $s0, $zero, 16
        move    $a0, $zero
io_reset_close:                         # 0xBFC04554
        jal     io_close
        sw      $a0, 16($sp)
        lw      $a0, 16($sp)            # 0xBFC0455C
        nop
        addiu   $a0, $a0, 1
        bne     $a0, $s0, io_reset_close
        nop
        lw      $a0, 0x4c6c($zero)      # 0xBFC04570: the console device selection
        jal     io_console_setup
        nop
        addiu   $t1, $zero, 0x3a        # 0xBFC0457C
        move    $a0, $s1
        lw      $ra, 36($sp)
        lw      $s1, 32($sp)
        lw      $s0, 28($sp)
        addiu   $t9, $zero, 0xa0
        jr      $t9
        addiu   $sp, $sp, 40

# ---- 0xBFC0459C: descriptor device-flag test (a0): (DCB flags >> 1) & 1, 0 out of range ----
io_flag_test:
        addiu   $sp, $sp, -24
        sw      $ra, 20($sp)
        jal     io_fcb_of
        nop
        or      $v1, $v0, $zero         # 0xBFC045AC
        beq     $v1, $zero, io_flag_test_return
        or      $v0, $zero, $zero
        lw      $v0, 28($v1)            # 0xBFC045B8
        nop
        lw      $v0, 4($v0)
        nop
        srl     $v0, $v0, 1
        andi    $v0, $v0, 1
io_flag_test_return:                    # 0xBFC045D0
        lw      $ra, 20($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24

# ---- 0xBFC045E0: device add (a0 80-byte DCB image): copied into the lowest free slot, the
# cache flushed, the device initialised; 1, or 0 when all ten slots are taken ----
io_add_device:
        addiu   $sp, $sp, -32
        sw      $s0, 20($sp)
        sw      $s1, 24($sp)
        sw      $ra, 28($sp)
        move    $a1, $a0
        lui     $s0, 0
        ori     $s0, $s0, 0x5f18
        lui     $v0, 0
        ori     $v0, $v0, 0x6238
io_add_slot:                            # 0xBFC04604
        lw      $v1, 0($s0)
        addiu   $t1, $zero, 0x2a
        beq     $v1, $zero, io_add_free
        nop
        addiu   $s0, $s0, 80            # 0xBFC04614
        bne     $s0, $v0, io_add_slot
        nop
        b       io_add_return           # 0xBFC04620: the table is full
        move    $v0, $zero
io_add_free:                            # 0xBFC04628
        addiu   $s1, $zero, 0xa0
        move    $a0, $s0
        jalr    $s1                     # A(0x2A): 80 bytes from a1 to a0
        addiu   $a2, $zero, 0x50
        jalr    $s1                     # 0xBFC04638: A(0x44)
        addiu   $t1, $zero, 0x44
        lw      $t9, 0x10($s0)          # 0xBFC04640: the device's initialise routine
        nop
        jalr    $t9
        nop
        addiu   $v0, $zero, 1           # 0xBFC04650
io_add_return:                          # 0xBFC04654
        lw      $ra, 28($sp)
        lw      $s1, 24($sp)
        lw      $s0, 20($sp)
        jr      $ra
        addiu   $sp, $sp, 32

# ---- 0xBFC04668: write bytes to console (a0 buffer, a1 count): each byte, sign-extended,
# through B(0x3D); the output routine of the console formatted output ----
io_write_console:
        addiu   $sp, $sp, -32
        sw      $s0, 16($sp)
        sw      $s1, 20($sp)
        sw      $s2, 24($sp)
        sw      $ra, 28($sp)
        move    $s0, $a0
        addu    $s1, $a0, $a1
        addiu   $s2, $zero, 0xb0
io_write_console_test:                  # 0xBFC04688
        bne     $s0, $s1, io_write_console_byte
        addiu   $t1, $zero, 0x3d
        lw      $ra, 28($sp)            # 0xBFC04690
        lw      $s2, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 32
io_write_console_byte:                  # 0xBFC046A8
        addiu   $s0, $s0, 1
        lb      $a0, -1($s0)
        jalr    $s2
        nop
        b       io_write_console_test   # 0xBFC046B8
        nop

# ---- 0xBFC046C0: descriptor open (a0 path, a1 flags): the descriptor, or -1 with the I/O
# error word set. The status word is the flags: flags 0 leave the FCB free ----
io_open:
        addiu   $sp, $sp, -40
        sw      $a0, 40($sp)
        sw      $s0, 28($sp)
        sw      $s1, 32($sp)
        sw      $ra, 36($sp)
        jal     io_fcb_alloc
        move    $s1, $a1
        lw      $a0, 40($sp)            # 0xBFC046DC
        bne     $v0, $zero, io_open_parse
        addiu   $a2, $sp, 20
        addiu   $v1, $zero, 24          # 0xBFC046E8: no free FCB
        sw      $v1, 0x4bf0($zero)
        nop
io_open_fail:                           # 0xBFC046F4
        addiu   $v0, $zero, -1
io_open_return:                         # 0xBFC046F8
        lw      $ra, 36($sp)
        lw      $s1, 32($sp)
        lw      $s0, 28($sp)
        jr      $ra
        addiu   $sp, $sp, 40
io_open_parse:                          # 0xBFC0470C
        move    $s0, $v0
        jal     io_parse_path
        addiu   $a1, $sp, 16
        addiu   $v1, $zero, -1          # 0xBFC04718
        bne     $v0, $v1, io_open_device
        move    $a2, $s1
        addiu   $v1, $zero, 19          # 0xBFC04724: no such device
        sw      $v1, 0x4bf0($zero)
        nop
io_open_release:                        # 0xBFC04730
        b       io_open_fail
        sw      $zero, 0($s0)
io_open_device:                         # 0xBFC04738
        lw      $v1, 20($sp)
        lw      $t0, 16($sp)
        sw      $s1, 0($s0)             # status word = the flags
        sw      $v1, 4($s0)             # device number
        sw      $t0, 0x1c($s0)          # DCB
        lw      $v1, 4($t0)
        lw      $t9, 0x14($t0)          # the device's open routine
        sw      $v1, 0x14($s0)          # device flags
        move    $a0, $s0
        move    $a1, $v0
        nop
        nop
        jalr    $t9                     # 0xBFC04768
        nop
        beq     $v0, $zero, io_open_done    # 0xBFC04770
        nop
        lw      $v1, 0x18($s0)          # 0xBFC04778: the device failed
        b       io_open_release
        sw      $v1, 0x4bf0($zero)
io_open_done:                           # 0xBFC04784
        lw      $v0, 0x28($s0)
        b       io_open_return
        sw      $zero, 0x10($s0)

# ---- 0xBFC04790: descriptor seek (a0, a1 offset, a2 whence 0 set, 1 add, 2 keep): the new
# position, or -1 with the I/O error word 9 or 22 ----
io_seek:
        addiu   $sp, $sp, -24
        sw      $ra, 20($sp)
        sw      $a1, 28($sp)
        sw      $a2, 32($sp)
        jal     io_fcb_of
        sw      $s0, 16($sp)
        beq     $v0, $zero, io_seek_bad     # 0xBFC047A8
        nop
        lw      $v1, 0($v0)             # 0xBFC047B0
        move    $s0, $v0
        lw      $a1, 28($sp)
        lw      $a2, 32($sp)
        bne     $v1, $zero, io_seek_whence
        addiu   $v1, $zero, 1
io_seek_bad:                            # 0xBFC047C8
        addiu   $v0, $zero, 9
        sw      $v0, 0x4bf0($zero)
        nop
io_seek_fail:                           # 0xBFC047D4
        addiu   $v0, $zero, -1
io_seek_return:                         # 0xBFC047D8
        lw      $ra, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 24
io_seek_whence:                         # 0xBFC047E8
        beq     $a2, $v1, io_seek_add
        addiu   $v1, $zero, 2
        beq     $a2, $v1, io_seek_position  # 0xBFC047F0
        nop
        bne     $a2, $zero, io_seek_message # 0xBFC047F8
        lui     $a0, 0xbfc1
        sw      $a1, 0x10($s0)          # 0xBFC04800: whence 0
io_seek_position:                       # 0xBFC04804
        lw      $v0, 0x10($s0)
        b       io_seek_return
        nop
io_seek_add:                            # 0xBFC04810: whence 1, without bounds
        lw      $v0, 0x10($s0)
        nop
        addu    $v0, $v0, $a1
        b       io_seek_position
        sw      $v0, 0x10($s0)
io_seek_message:                        # 0xBFC04824: any other whence
        jal     0xBFC06990
        addiu   $a0, $a0, -0x6894       # 0xBFC0976C (a1 offset, a2 whence)
        addiu   $v0, $zero, 22          # 0xBFC0482C
        sw      $v0, 0x4bf0($zero)
        sw      $v0, 0x18($s0)
        b       io_seek_fail
        nop

# ---- 0xBFC04840: descriptor read; 0xBFC04974: write (a0 descriptor, a1 buffer, a2 count):
# > 0 the amount moved, 0, or < 0 (-1 for a bad descriptor or a block transfer off a block
# boundary). A device with flag 0x10 moves the data itself through its read (+0x24) or write
# (+0x28) routine; the others get buffer and count in the FCB (whole blocks for a block device)
# and the action routine (+0x18) with 1 (read) or 2 (write). One body, assembled twice. ----
        .macro  io_transfer name, slot, code
\name:
        addiu   $sp, $sp, -32
        sw      $s0, 16($sp)
        sw      $s1, 20($sp)
        sw      $s2, 24($sp)
        sw      $ra, 28($sp)
        move    $s2, $a1
        jal     io_fcb_of
        move    $s1, $a2
        beq     $v0, $zero, \name\()_bad    # +0x20
        nop
        lw      $v1, 0($v0)             # +0x28
        move    $s0, $v0
        nop
        bne     $v1, $zero, \name\()_scan
        nop
\name\()_bad:                           # +0x3C: not open
        addiu   $v1, $zero, 9
        sw      $v1, 0x4bf0($zero)
        b       \name\()_return
        addiu   $v0, $zero, -1
\name\()_return:                        # +0x4C
        lw      $ra, 28($sp)
        lw      $s2, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 32
\name\()_scan:                          # +0x64
        jal     io_scan_open
        nop
        lw      $v1, 0x14($s0)          # +0x6C: device flags
        lw      $t0, 0x1c($s0)          # the DCB
        andi    $v1, $v1, 0x10
        beq     $v1, $zero, \name\()_fcb
        move    $a2, $s1
        lw      $t9, \slot($t0)         # +0x80: the device moves the data
        move    $a0, $s0
        jalr    $t9
        move    $a1, $s2
\name\()_result:                        # +0x90
        bgez    $v0, \name\()_return
        nop
        lw      $v1, 0x18($s0)          # +0x98: a failure: the FCB's error
        b       \name\()_return
        sw      $v1, 0x4bf0($zero)
\name\()_fcb:                           # +0xA4
        sw      $s2, 8($s0)
        sw      $s1, 0xc($s0)
        lw      $v1, 4($t0)
        nop
        andi    $v1, $v1, 4
        beq     $v1, $zero, \name\()_action
        nop
        lw      $v1, 0x10($s0)          # +0xC0: a block device: whole blocks only
        lw      $a3, 8($t0)
        nop
        bne     $a3, $zero, \name\()_aligned_test
        divu    $zero, $v1, $a3
        break   7                       # +0xD4
\name\()_aligned_test:                  # +0xD8
        mfhi    $v1
        beq     $v1, $zero, \name\()_blocks
        lui     $a0, 0xbfc1
        jal     0xBFC06990              # +0xE4: off a block boundary
        addiu   $a0, $a0, -0x6880       # 0xBFC09780
        b       \name\()_return         # +0xEC
        addiu   $v0, $zero, -1
\name\()_blocks:                        # +0xF4
        bne     $a3, $zero, \name\()_count
        divu    $zero, $s1, $a3
        break   7                       # +0xFC
\name\()_count:                         # +0x100
        mflo    $v1
        sw      $v1, 0xc($s0)
\name\()_action:                        # +0x108
        lw      $t9, 0x18($t0)
        move    $a0, $s0
        jalr    $t9
        addiu   $a1, $zero, \code
        blez    $v0, \name\()_result    # +0x118
        nop
        lw      $v1, 0x10($s0)          # +0x120: the position moves by the result
        nop
        addu    $v1, $v1, $v0
        b       \name\()_return
        sw      $v1, 0x10($s0)
        .endm

        io_transfer io_read, 0x24, 1
        io_transfer io_write, 0x28, 2

# ---- 0xBFC04AA8: descriptor close (a0): the descriptor, or -1; the FCB is free afterwards
# whatever the device answers ----
io_close:
        addiu   $sp, $sp, -32
        sw      $s0, 24($sp)
        sw      $ra, 28($sp)
        jal     io_fcb_of
        move    $s0, $a0
        beq     $v0, $zero, io_close_bad    # 0xBFC04ABC
        nop
        lw      $v1, 0($v0)             # 0xBFC04AC4
        nop
        nop
        bne     $v1, $zero, io_close_device
        nop
io_close_bad:                           # 0xBFC04AD8
        addiu   $t0, $zero, 9
        nop
io_close_fail:                          # 0xBFC04AE0
        sw      $t0, 0x4bf0($zero)
        addiu   $s0, $zero, -1
io_close_return:                        # 0xBFC04AE8: returns s0
        move    $v0, $s0
        lw      $ra, 28($sp)
        lw      $s0, 24($sp)
        jr      $ra
        addiu   $sp, $sp, 32
io_close_device:                        # 0xBFC04AFC
        lw      $t0, 0x1c($v0)
        sw      $v0, 16($sp)
        lw      $t9, 0x1c($t0)          # the device's close routine
        move    $a0, $v0
        jalr    $t9
        nop
        lw      $v1, 16($sp)            # 0xBFC04B14
        beq     $v0, $zero, io_close_return
        sw      $zero, 0($v1)
        lw      $t0, 0x18($v1)          # 0xBFC04B20: the device failed
        b       io_close_fail
        nop

# ---- 0xBFC04B2C: console stream reopen: descriptors 0 and 1 closed and opened again on the
# console path (0 for reading, 1 for writing); the second open is a tail call ----
io_reopen:
        addiu   $sp, $sp, -24
        sw      $s0, 16($sp)
        sw      $ra, 20($sp)
        jal     io_close
        move    $a0, $zero
        lui     $s0, 0xbfc1             # 0xBFC04B40
        jal     io_close
        addiu   $a0, $zero, 1
        addiu   $a0, $s0, -0x6860       # 0xBFC04B4C: the console path at 0xBFC097A0
        jal     io_open
        addiu   $a1, $zero, 1
        bne     $v0, $zero, io_reopen_return    # 0xBFC04B58
        addiu   $a1, $zero, 2
        addiu   $a0, $s0, -0x6860       # 0xBFC04B60: descriptor 0 is the input
        lw      $ra, 20($sp)
        lw      $s0, 16($sp)
        j       io_open
        addiu   $sp, $sp, 24
io_reopen_return:                       # 0xBFC04B74
        lw      $ra, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 24

# ---- 0xBFC04B84: console device setup (a0 selection 0, 1 or other), POST 3-6: the console
# device removed, A(0x99) for 0 or A(0x98) for 1 installs it again, the streams reopened ----
io_console_setup:
        addiu   $sp, $sp, -32
        sw      $s0, 20($sp)
        sw      $s1, 24($sp)
        sw      $ra, 28($sp)
        lui     $s1, 0xbf80
        move    $s0, $a0
        addiu   $v0, $zero, 3
        sb      $v0, 0x2041($s1)        # POST 3
        sw      $zero, 0x64f8($zero)    # console column
        lui     $a0, 0xbfc1
        addiu   $a0, $a0, -0x6858       # the console device's name at 0xBFC097A8
        jal     io_remove_device
        nop
        addiu   $v0, $zero, 4           # 0xBFC04BB8
        sb      $v0, 0x2041($s1)        # POST 4
        beq     $s0, $zero, io_console_setup_0
        addiu   $v0, $zero, 1
        beq     $s0, $v0, io_console_setup_call # 0xBFC04BC8
        addiu   $t1, $zero, 0x98
io_console_setup_return:                # 0xBFC04BD0
        lw      $ra, 28($sp)
        lw      $s1, 24($sp)
        lw      $s0, 20($sp)
        jr      $ra
        addiu   $sp, $sp, 32
io_console_setup_0:                     # 0xBFC04BE4
        addiu   $t1, $zero, 0x99
io_console_setup_call:                  # 0xBFC04BE8
        addiu   $v0, $zero, 0xa0
        jalr    $v0
        lui     $s0, 0xbf80
        addiu   $v0, $zero, 5           # 0xBFC04BF4
        jal     io_reopen
        sb      $v0, 0x2041($s0)        # POST 5
        addiu   $v0, $zero, 6           # 0xBFC04C00
        b       io_console_setup_return
        sb      $v0, 0x2041($s0)        # POST 6

# ---- 0xBFC04C0C: descriptor control (a0, a1 command, a2 argument): 1 success, 0 device
# failure, -1 bad descriptor. Command 0x6601 sets (argument not 0) or clears status bit 4 here;
# the others go to the device's control routine. ra is reloaded early on every path. ----
io_control:
        addiu   $sp, $sp, -32
        sw      $ra, 28($sp)
        sw      $a1, 36($sp)
        jal     io_fcb_of
        sw      $a2, 40($sp)
        beq     $v0, $zero, io_control_bad  # 0xBFC04C20
        lw      $ra, 28($sp)
        lw      $v1, 0($v0)             # 0xBFC04C28
        lw      $t0, 0x1c($v0)
        lw      $a1, 36($sp)
        bne     $v1, $zero, io_control_open
        lw      $a2, 40($sp)
io_control_bad:                         # 0xBFC04C3C
        addiu   $t0, $zero, 9
        sw      $t0, 0x4bf0($zero)
        b       io_control_return
        addiu   $v0, $zero, -1
io_control_open:                        # 0xBFC04C4C
        lw      $v1, 0($v0)
        addiu   $t1, $zero, 0x6601
        bne     $a1, $t1, io_control_device
        lw      $t9, 0x20($t0)
        move    $t2, $v0                # 0xBFC04C5C: 0x6601
        beq     $a2, $zero, io_control_clear
        addiu   $v0, $zero, 1
        b       io_control_store        # 0xBFC04C68
        ori     $v1, $v1, 4
io_control_clear:                       # 0xBFC04C70
        addiu   $t3, $zero, -5
        and     $v1, $v1, $t3
io_control_store:                       # 0xBFC04C78
        sw      $v1, 0($t2)
io_control_return:                      # 0xBFC04C7C
        jr      $ra
        addiu   $sp, $sp, 32
io_control_device:                      # 0xBFC04C84
        sw      $v0, 16($sp)
        move    $a0, $v0
        nop
        nop
        jalr    $t9
        nop
        lw      $ra, 28($sp)            # 0xBFC04C9C
        bgez    $v0, io_control_return
        addiu   $v0, $zero, 1
        lw      $v1, 16($sp)            # 0xBFC04CA8: the device failed
        move    $v0, $zero
        lw      $t0, 0x18($v1)
        b       io_control_return
        sw      $t0, 0x4bf0($zero)

# ---- 0xBFC04CBC: descriptor character read (a0): the byte, sign-extended, or -1 ----
io_getc:
        addiu   $sp, $sp, -32
        sw      $ra, 28($sp)
        addiu   $a1, $sp, 16
        jal     io_read
        addiu   $a2, $zero, 1
        slti    $v1, $v0, 1             # 0xBFC04CD0
        bne     $v1, $zero, io_getc_return
        addiu   $v0, $zero, -1
        lb      $v0, 16($sp)            # 0xBFC04CDC
io_getc_return:                         # 0xBFC04CE0
        lw      $ra, 28($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 32

# ---- 0xBFC04CF0: descriptor character write (a0 character, a1 descriptor) ----
io_putc:
        addiu   $sp, $sp, -32
        sw      $ra, 28($sp)
        sb      $a0, 16($sp)
        move    $a0, $a1
        addiu   $a1, $sp, 16
        jal     io_write
        addiu   $a2, $zero, 1
        lw      $ra, 28($sp)            # 0xBFC04D0C
        nop
        jr      $ra
        addiu   $sp, $sp, 32

# ---- 0xBFC04D1C: console character output (a0): a tab becomes spaces up to the next
# multiple of 8, a line feed a carriage return; everything else goes to descriptor 1 and
# counts a column ----
io_console_putc:
        addiu   $sp, $sp, -32
        sw      $s0, 24($sp)
        addiu   $v0, $zero, 9
        sw      $ra, 28($sp)
        bne     $a0, $v0, io_console_putc_lf
        move    $s0, $zero
io_console_putc_tab:                    # 0xBFC04D34
        jal     io_console_putc
        addiu   $a0, $zero, 32
        lw      $v0, 0x64f8($s0)        # 0xBFC04D3C
        nop
        andi    $v0, $v0, 7
        bne     $v0, $zero, io_console_putc_tab
        nop
io_console_putc_return:                 # 0xBFC04D50
        lw      $ra, 28($sp)
        lw      $s0, 24($sp)
        jr      $ra
        addiu   $sp, $sp, 32
io_console_putc_lf:                     # 0xBFC04D60
        addiu   $v0, $zero, 10
        bne     $a0, $v0, io_console_putc_char
        addiu   $a1, $sp, 16
        jal     io_console_putc         # 0xBFC04D6C
        addiu   $a0, $zero, 13
        b       io_console_putc_return  # 0xBFC04D74
        sw      $zero, 0x64f8($s0)
io_console_putc_char:                   # 0xBFC04D7C
        lw      $v0, 0x64f8($s0)
        sb      $a0, 16($sp)
        addiu   $v0, $v0, 1
        sw      $v0, 0x64f8($s0)
        addiu   $a0, $zero, 1
        jal     io_write
        addiu   $a2, $zero, 1
        b       io_console_putc_return  # 0xBFC04D98
        nop

# ---- 0xBFC04DA0: console character input: a byte of descriptor 0, AND 0x7F ----
io_console_getc:
        addiu   $sp, $sp, -32
        sw      $ra, 28($sp)
        move    $a0, $zero
        addiu   $a1, $sp, 16
        jal     io_read
        addiu   $a2, $zero, 1
        lbu     $v0, 16($sp)            # 0xBFC04DB8
        lw      $ra, 28($sp)
        andi    $v0, $v0, 0x7f
        jr      $ra
        addiu   $sp, $sp, 32

# ---- 0xBFC04DCC: console line reader (a0 buffer of 126 bytes): an edited line with echo, at
# most 125 characters; returns a0. s0 start, s1 cursor, s2 end; s3-s7 hold 8, 127, 9, 10, 13.
# A tab is taken again as a space. The input is 0..127, so its low byte sign-extended is the
# code itself. ----
io_getline:
        addiu   $sp, $sp, -56
        sw      $s0, 20($sp)
        sw      $s1, 24($sp)
        sw      $s2, 28($sp)
        sw      $s3, 32($sp)
        sw      $s4, 36($sp)
        sw      $s5, 40($sp)
        sw      $s6, 44($sp)
        sw      $s7, 48($sp)
        sw      $ra, 52($sp)
        move    $s0, $a0
        move    $s1, $a0
        addiu   $s2, $a0, 125
        addiu   $s3, $zero, 8
        addiu   $s4, $zero, 127
        addiu   $s5, $zero, 9
        addiu   $s6, $zero, 10
        addiu   $s7, $zero, 13
io_getline_next:                        # 0xBFC04E14
        jal     io_console_getc
        nop
        beq     $v0, $s3, io_getline_back   # 0xBFC04E1C: backspace
        sltu    $v1, $s0, $s1
        beq     $v0, $s4, io_getline_back   # 0xBFC04E24: delete
        sltu    $v1, $s0, $s1
        beq     $v0, $s5, io_getline_tab    # 0xBFC04E2C
        nop
        beq     $v0, $s6, io_getline_enter  # 0xBFC04E34
        nop
        beq     $v0, $s7, io_getline_enter  # 0xBFC04E3C
        addiu   $v1, $zero, 22
        beq     $v0, $v1, io_getline_literal    # 0xBFC04E44
        sltiu   $v1, $v0, 32
io_getline_control:                     # 0xBFC04E4C
        bne     $v1, $zero, io_getline_bell
        sltu    $v1, $s1, $s2
io_getline_store:                       # 0xBFC04E54: v1 = room left
        beq     $v1, $zero, io_getline_full
        move    $a0, $v0
        jal     io_console_putc         # 0xBFC04E5C
        sb      $a0, 0($s1)
        b       io_getline_next         # 0xBFC04E64
        addiu   $s1, $s1, 1
io_getline_bell:                        # 0xBFC04E6C
        jal     io_console_putc
        addiu   $a0, $zero, 7
        b       io_getline_next         # 0xBFC04E74
        nop
io_getline_literal:                     # 0xBFC04E7C
        jal     io_console_getc
        nop
        sltu    $v1, $s1, $s2           # 0xBFC04E84
        b       io_getline_store
        nop
io_getline_tab:                         # 0xBFC04E90
        b       io_getline_next + 8
        addiu   $v0, $zero, 32
io_getline_back:                        # 0xBFC04E98: v1 = not at the start
        beq     $v1, $zero, io_getline_control
        sltiu   $v1, $v0, 32
        jal     io_console_putc         # 0xBFC04EA0
        addiu   $a0, $zero, 8
        jal     io_console_putc         # 0xBFC04EA8
        addiu   $a0, $zero, 32
        addiu   $s1, $s1, -1            # 0xBFC04EB0
        jal     io_console_putc
        addiu   $a0, $zero, 8
        b       io_getline_next         # 0xBFC04EBC
        nop
io_getline_full:                        # 0xBFC04EC4
        nop
        jal     io_console_putc
        addiu   $a0, $zero, 7
        b       io_getline_next         # 0xBFC04ED0
        nop
io_getline_enter:                       # 0xBFC04ED8
        jal     io_console_putc
        addiu   $a0, $zero, 13
        sb      $zero, 0($s1)           # 0xBFC04EE0
        sw      $zero, 0x64f8($zero)
        move    $v0, $s0
        lw      $ra, 52($sp)
        lw      $s7, 48($sp)
        lw      $s6, 44($sp)
        lw      $s5, 40($sp)
        lw      $s4, 36($sp)
        lw      $s3, 32($sp)
        lw      $s2, 28($sp)
        lw      $s1, 24($sp)
        lw      $s0, 20($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 56

# ---- 0xBFC04F1C: console text output (a0 text or 0): the bytes through the character output;
# a null pointer prints the text at 0xBFC097AC ----
io_puts:
        addiu   $sp, $sp, -24
        sw      $s0, 16($sp)
        sw      $ra, 20($sp)
        bne     $a0, $zero, io_puts_test
        move    $s0, $a0
        lui     $s0, 0xbfc1             # 0xBFC04F30
        b       io_puts_test
        addiu   $s0, $s0, -0x6854       # 0xBFC097AC
io_puts_char:                           # 0xBFC04F3C
        jal     io_console_putc
        addiu   $s0, $s0, 1
io_puts_test:                           # 0xBFC04F44
        lb      $a0, 0($s0)
        nop
        bne     $a0, $zero, io_puts_char
        nop
        lw      $ra, 20($sp)            # 0xBFC04F54
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 24

# ---- 0xBFC04F64: console formatted output (a0 format, then the values): the formatter with
# write bytes to console as its output routine and the values in a row from sp+36 ----
io_printf:
        addiu   $sp, $sp, -32
        sw      $ra, 28($sp)
        sw      $a1, 36($sp)
        sw      $a2, 40($sp)
        sw      $a3, 44($sp)
        move    $a2, $a0
        addiu   $a3, $sp, 36
        sw      $a3, 16($sp)
        lui     $a0, 0xbfc0
        ori     $a0, $a0, 0x4668        # write bytes to console
        jal     0xBFC088F0
        move    $a1, $zero
        lw      $ra, 28($sp)            # 0xBFC04F94
        nop
        jr      $ra
        addiu   $sp, $sp, 32

# ---- 0xBFC04FA4: rename (a0 old path, a1 new path): 1, or 0 with the I/O error word set.
# Both paths must name the same device number; the old path's DCB renames. The two FCBs the
# allocator gives are the same one, since neither is marked used in between. ----
io_rename:
        addiu   $sp, $sp, -56
        sw      $s0, 36($sp)
        sw      $s1, 40($sp)
        sw      $s2, 44($sp)
        sw      $s3, 48($sp)
        sw      $ra, 52($sp)
        sw      $a1, 60($sp)
        jal     io_fcb_alloc
        move    $s2, $a0
        bne     $v0, $zero, io_rename_second    # 0xBFC04FC8
        move    $s0, $v0
        addiu   $v1, $zero, 24          # 0xBFC04FD0: no free FCB
        b       io_rename_return
io_rename_error:                        # 0xBFC04FD8: v1 the error, v0 the result
        sw      $v1, 0x4bf0($zero)
io_rename_return:                       # 0xBFC04FDC
        lw      $ra, 52($sp)
        lw      $s3, 48($sp)
        lw      $s2, 44($sp)
        lw      $s1, 40($sp)
        lw      $s0, 36($sp)
        jr      $ra
        addiu   $sp, $sp, 56
io_rename_second:                       # 0xBFC04FF8
        jal     io_fcb_alloc
        nop
        bne     $v0, $zero, io_rename_parse # 0xBFC05000
        move    $s1, $v0
        sw      $zero, 0($s0)           # 0xBFC05008: no second FCB
        addiu   $v1, $zero, 24
        move    $v0, $zero
        b       io_rename_error
        nop
io_rename_parse:                        # 0xBFC0501C
        move    $a0, $s2
        addiu   $a1, $sp, 28
        jal     io_parse_path
        addiu   $a2, $sp, 24
        addiu   $v1, $zero, -1          # 0xBFC0502C
        bne     $v0, $v1, io_rename_parse_new
        move    $s2, $v0
        addiu   $v1, $zero, 19          # 0xBFC05038: the old path names no device
        b       io_rename_release
        move    $v0, $zero
io_rename_parse_new:                    # 0xBFC05044
        lw      $a0, 60($sp)
        addiu   $a1, $sp, 20
        jal     io_parse_path
        addiu   $a2, $sp, 16
        lw      $t0, 16($sp)            # 0xBFC05054
        lw      $t1, 24($sp)
        addiu   $t2, $zero, -1
        bne     $t0, $t1, io_rename_other
        addiu   $v1, $zero, 19
        bne     $v0, $t2, io_rename_call    # 0xBFC05068
        move    $a3, $v0
io_rename_fail:                         # 0xBFC05070
        move    $v0, $zero
io_rename_release:                      # 0xBFC05074: both FCBs free again
        sw      $zero, 0($s0)
        b       io_rename_error
        sw      $zero, 0($s1)
io_rename_other:                        # 0xBFC05080: different device numbers
        b       io_rename_fail
        addiu   $v1, $zero, 18
io_rename_call:                         # 0xBFC05088
        lw      $t0, 24($sp)
        lw      $t1, 28($sp)
        lw      $t3, 20($sp)
        sw      $t0, 4($s0)
        sw      $t1, 0x1c($s0)
        sw      $t0, 4($s1)
        sw      $t3, 0x1c($s1)
        lw      $t9, 0x44($t1)          # the old path's rename routine
        move    $a0, $s0
        move    $a1, $s2
        jalr    $t9
        move    $a2, $s1
        beq     $v0, $zero, io_rename_done  # 0xBFC050B8
        nop
        lw      $v1, 0x18($s0)          # 0xBFC050C0: the device failed
        b       io_rename_release
        move    $v0, $zero
io_rename_done:                         # 0xBFC050CC
        sw      $zero, 0($s0)
        sw      $zero, 0($s1)
        b       io_rename_return
        addiu   $v0, $zero, 1
