# The card event routine (0xBFC00EE0-0xBFC0153B): the head finds the port of the event and jumps
# through the state table at 0xBFC09FAC to the handler of the port's state; the handlers carry an
# asynchronous read, write or directory load one frame further and share the exits at 0xBFC0127C
# (end of the operation) and 0xBFC01300 / 0xBFC01308 (refusal).
#
# Handler context, made by the head: a 0x78-byte frame with s0-s7, fp and ra at 0x50-0x74;
# s0 = port p, s1 = 4p, s2 = the request's file control block, s3 = 0x4BA4 (port states),
# s4 = the unit, s5 = 0 (the completion word is 0x4C00(s5)), s6 = 0x4BAC (request slots).
# Request slots of port p: 0x4BAC fcb, 0x4BB4 buffer, 0x4BBC card sector, 0x4BC4 sectors left,
# 0x4BCC file sector. Load step 0x4C80 + 4p, load counter 0x4C78 + 4p.

# ---- 0xBFC00EE0: the head ----
        .org    0x0ee0
card_event:
        addiu   $sp, $sp, -0x78
        addiu   $v0, $zero, 1
        sw      $s0, 0x50($sp)
        sw      $s1, 0x54($sp)
        sw      $s2, 0x58($sp)
        sw      $s3, 0x5c($sp)
        sw      $s4, 0x60($sp)
        sw      $s5, 0x64($sp)
        sw      $s6, 0x68($sp)
        sw      $s7, 0x6c($sp)
        sw      $fp, 0x70($sp)
        sw      $ra, 0x74($sp)
        lui     $s5, 0
        sw      $v0, 0x4c00($s5)        # 0xBFC00F14: completion word := 1
        addiu   $t1, $zero, 0x58
        addiu   $v0, $zero, 0xb0
        jalr    $v0                     # B(0x58): the unit of the event's port
        nop
        move    $s4, $v0                # 0xBFC00F28
        bltz    $v0, card_event_port
        addiu   $s0, $v0, 0xf
        move    $s0, $v0                # 0xBFC00F34
card_event_port:                        # 0xBFC00F38
        sra     $s0, $s0, 4
        sll     $s1, $s0, 2
        lui     $s6, 0
        addiu   $s6, $s6, 0x4bac
        addu    $v0, $s1, $s6
        lw      $s2, 0($v0)
        lui     $s3, 0
        addiu   $s3, $s3, 0x4ba4
        addu    $v0, $s1, $s3
        lw      $v0, 0($v0)
        nop
        sltiu   $v1, $v0, 9
        beq     $v1, $zero, card_refuse_state   # a state of 9 or more (or negative)
        sll     $v1, $v0, 2
        lui     $v0, 0xbfc1             # 0xBFC00F70
        addiu   $v0, $v0, -0x6054       # 0xBFC09FAC: the state table
        addu    $v0, $v0, $v1
        lw      $v0, 0($v0)
        nop
        jr      $v0
        nop

# ---- 0xBFC00F8C: end of a write (state 7): the request's own event, position past the sector ----
card_write_end:
        addiu   $t1, $zero, 7
        lw      $a0, 0x28($s2)
        addiu   $v0, $zero, 0xb0
        jalr    $v0                     # B(0x07)(fcb+0x28, 4)
        addiu   $a1, $zero, 4
        lw      $v0, 0x10($s2)          # 0xBFC00FA0
        nop
        addiu   $v0, $v0, 0x80
        sw      $v0, 0x10($s2)          # 0xBFC00FAC

# ---- 0xBFC00FB0: the operation ends with event code 4 ----
card_event_done:
        j       card_event_end
        addiu   $a1, $zero, 4

# ---- 0xBFC00FB8: read step ----
card_read_step:
        lui     $v0, 0
        addiu   $v0, $v0, 0x4bc4
        addu    $v0, $v0, $s1
        lw      $v1, 0($v0)
        nop
        addiu   $v1, $v1, -1
        bne     $v1, $zero, card_read_next
        sw      $v1, 0($v0)
        move    $a0, $s0                # 0xBFC00FD8: the last sector is in
        addiu   $a1, $zero, 4
        jal     0xBFC00E98
        addu    $s6, $s6, $s1
        lw      $v0, 0($s6)             # 0xBFC00FE8
        addiu   $t1, $zero, 7
        lw      $a0, 0x28($v0)
        lw      $ra, 0x74($sp)
        lw      $fp, 0x70($sp)
        lw      $s7, 0x6c($sp)
        lw      $s6, 0x68($sp)
        lw      $s5, 0x64($sp)
        lw      $s4, 0x60($sp)
        lw      $s3, 0x5c($sp)
        lw      $s2, 0x58($sp)
        lw      $s1, 0x54($sp)
        lw      $s0, 0x50($sp)
        addiu   $a1, $zero, 4
        addiu   $t9, $zero, 0xb0
        jr      $t9                     # B(0x07)(fcb+0x28, 4) as a tail call
        addiu   $sp, $sp, 0x78
card_read_next:                         # 0xBFC0102C
        lui     $s3, 0
        addiu   $s3, $s3, 0x4bb4
        addu    $v1, $s3, $s1
        lw      $v0, 0($v1)
        move    $a0, $s0
        addiu   $v0, $v0, 0x80
        sw      $v0, 0($v1)             # buffer slot += 128
        lw      $v0, 0x10($s2)
        lw      $a1, 0x24($s2)
        addiu   $v0, $v0, 0x80
        sw      $v0, 0x10($s2)          # position += 128
        lui     $v0, 0
        addiu   $v0, $v0, 0x4bcc
        addu    $v0, $v0, $s1
        lw      $a2, 0($v0)
        nop
        addiu   $a2, $a2, 1
        jal     0xBFC02594              # the card sector of the next file sector
        sw      $a2, 0($v0)
        move    $a1, $v0                # 0xBFC01078
        move    $a0, $s0
        jal     0xBFC025EC              # its spare frame, if any
        move    $s2, $v0
        addiu   $v1, $zero, -1          # 0xBFC01088
        beq     $v0, $v1, card_read_request
        nop
        move    $s2, $v0                # 0xBFC01094
card_read_request:                      # 0xBFC01098
        addu    $s3, $s3, $s1
        lw      $a2, 0($s3)
        addiu   $t1, $zero, 0x4f
card_request_sector:                    # 0xBFC010A4: sector s2, buffer a2, function t1
        move    $a1, $s2
card_request_frame:                     # 0xBFC010A8: frame a1
        addiu   $v0, $zero, 0xb0
        jalr    $v0
        move    $a0, $s4
        bne     $v0, $zero, card_event_return   # 0xBFC010B4
        lui     $v0, 1
        j       card_refuse             # 0xBFC010BC
        addiu   $v1, $zero, 1

# ---- 0xBFC010C4: write step entered through the table: port state 3 ----
card_write_state:
        addu    $v0, $s3, $s1
        addiu   $v1, $zero, 3
        sw      $v1, 0($v0)

# ---- 0xBFC010D0: write step ----
card_write_step:
        lui     $v0, 0
        addiu   $v0, $v0, 0x4bc4
        addu    $v0, $v0, $s1
        lw      $v1, 0($v0)
        nop
        addiu   $v1, $v1, -1
        bne     $v1, $zero, card_write_next
        sw      $v1, 0($v0)
        move    $a0, $s4                # 0xBFC010F0: the last sector is out: probe the card
        jal     0xBFC00CFC
        sw      $zero, 0x4c00($s5)
        bne     $v0, $zero, card_write_probed   # 0xBFC010FC
        lui     $v0, 1
        addiu   $v1, $zero, 1           # 0xBFC01104: the probe was refused
        ori     $a1, $zero, 0x8000
        move    $a0, $s0
        jal     0xBFC00E98
        sw      $v1, -0x5164($v0)       # status word 1
card_write_probed:                      # 0xBFC01118
        addu    $s3, $s3, $s1
        addiu   $v0, $zero, 7
        sw      $v0, 0($s3)

# ---- 0xBFC01124: the handlers' return ----
card_event_return:
        lw      $ra, 0x74($sp)
        lw      $fp, 0x70($sp)
        lw      $s7, 0x6c($sp)
        lw      $s6, 0x68($sp)
        lw      $s5, 0x64($sp)
        lw      $s4, 0x60($sp)
        lw      $s3, 0x5c($sp)
        lw      $s2, 0x58($sp)
        lw      $s1, 0x54($sp)
        lw      $s0, 0x50($sp)
        jr      $ra
        addiu   $sp, $sp, 0x78

# ---- 0xBFC01154: the next sector of a write ----
card_write_next:
        lui     $s3, 0
        addiu   $s3, $s3, 0x4bb4
        addu    $v1, $s3, $s1
        lw      $v0, 0($v1)
        move    $a0, $s0
        addiu   $v0, $v0, 0x80
        sw      $v0, 0($v1)
        lw      $v0, 0x10($s2)
        lw      $a1, 0x24($s2)
        addiu   $v0, $v0, 0x80
        sw      $v0, 0x10($s2)
        lui     $v0, 0
        addiu   $v0, $v0, 0x4bcc
        addu    $v0, $v0, $s1
        lw      $a2, 0($v0)
        nop
        addiu   $a2, $a2, 1
        jal     0xBFC02594
        sw      $a2, 0($v0)
        move    $a1, $v0                # 0xBFC011A0
        move    $a0, $s0
        jal     0xBFC025EC
        move    $s2, $v0
        addiu   $v1, $zero, -1          # 0xBFC011B0
        beq     $v0, $v1, card_write_request
        nop
        move    $s2, $v0                # 0xBFC011BC
card_write_request:                     # 0xBFC011C0
        lui     $v0, 0
        addiu   $v0, $v0, 0x4bbc
        addu    $v0, $v0, $s1
        addu    $s3, $s3, $s1
        lw      $a2, 0($s3)
        sw      $s2, 0($v0)             # the card sector slot
        j       card_request_sector
        addiu   $t1, $zero, 0x4e

# ---- 0xBFC011E0: directory load step; s2 = frame buffer, fp = cache, s3 = bad-sector table ----
card_dl_step:
        lui     $s2, 0
        sll     $v0, $s0, 7
        addiu   $s2, $s2, 0x4d28
        addu    $s2, $s2, $v0
        sll     $v0, $s0, 4
        subu    $v0, $v0, $s0
        lui     $s3, 0
        sll     $v0, $v0, 5
        addiu   $s3, $s3, 0x4e28
        addu    $fp, $s3, $v0
        lui     $s6, 0
        addu    $v0, $s1, $s0
        lui     $s3, 0
        sll     $v0, $v0, 4
        addiu   $s3, $s3, 0x4c88
        addiu   $s6, $s6, 0x4c80
        addu    $s3, $s3, $v0
        addu    $v0, $s6, $s1
        lw      $v0, 0($v0)             # the load step
        addiu   $v1, $zero, 2
        beq     $v0, $v1, card_dl_dir
        addiu   $v1, $zero, 3
        beq     $v0, $v1, card_dl_bad # 0xBFC01238
        addiu   $v1, $zero, 1
        bne     $v0, $v1, card_event_return     # 0xBFC01240
        addiu   $v0, $zero, 0x4d
        lbu     $v1, 0($s2)             # 0xBFC01248: step 1, frame 0 is in
        nop
        bne     $v1, $v0, card_dl_no_header
        addiu   $v0, $zero, 0x43
        lbu     $v1, 1($s2)             # 0xBFC01258
        nop
        beq     $v1, $v0, card_dl_clear
        addiu   $s7, $fp, 0x1e0
card_dl_no_header:                    # 0xBFC01268
        lui     $v0, 1
        addiu   $v1, $zero, 1
        sw      $zero, 0x4c00($s5)
        sw      $v1, -0x515c($v0)       # status word 3
        addiu   $a1, $zero, 0x2000
card_event_end:                         # 0xBFC0127C: end of the operation with code a1
        lw      $ra, 0x74($sp)
        lw      $fp, 0x70($sp)
        lw      $s7, 0x6c($sp)
        lw      $s6, 0x68($sp)
        lw      $s5, 0x64($sp)
        lw      $s4, 0x60($sp)
        lw      $s3, 0x5c($sp)
        lw      $s2, 0x58($sp)
        lw      $s1, 0x54($sp)
        move    $a0, $s0
        lw      $s0, 0x50($sp)
        j       0xBFC00E98
        addiu   $sp, $sp, 0x78
card_dl_clear:                        # 0xBFC012B0: every entry free
        move    $s3, $fp
        addiu   $fp, $zero, 0xa0
        move    $a0, $s3
card_dl_clear_entry:                  # 0xBFC012BC
        jal     0xBFC06084
        addiu   $a1, $zero, 0x20
        addiu   $v1, $zero, -1          # 0xBFC012C4
        sw      $zero, 4($s3)
        sh      $v1, 8($s3)
        sw      $fp, 0($s3)
        addiu   $s3, $s3, 0x20
        bne     $s3, $s7, card_dl_clear_entry
        move    $a0, $s3
        addiu   $t1, $zero, 0x4f        # 0xBFC012E0: read frame 1
        addiu   $a1, $zero, 1
        move    $a2, $s2
        addiu   $v0, $zero, 0xb0
        jalr    $v0
        move    $a0, $s4
        bne     $v0, $zero, card_dl_to_dir    # 0xBFC012F8
        lui     $v0, 0
card_refuse_state:                      # 0xBFC01300
        lui     $v0, 1
        addiu   $v1, $zero, 1
card_refuse:                            # 0xBFC01308: status word 1, code 0x8000
        sw      $zero, 0x4c00($s5)
        sw      $v1, -0x5164($v0)
        j       card_event_end
        ori     $a1, $zero, 0x8000
card_dl_to_dir:                       # 0xBFC01318
        addiu   $v0, $v0, 0x4c78
        addu    $v0, $v0, $s1
        sw      $zero, 0($v0)           # load counter 0
        addu    $s6, $s6, $s1
        addiu   $v0, $zero, 2
card_dl_set_step:                     # 0xBFC0132C
        j       card_event_return
        sw      $v0, 0($s6)
card_dl_dir:                          # 0xBFC01334: step 2, directory frame n + 1 is in
        move    $a0, $s2
        jal     0xBFC003C4
        lui     $s7, 0
        beq     $v0, $zero, card_dl_dir_count # 0xBFC01340: a bad check byte
        addiu   $s7, $s7, 0x4c78
        addu    $v0, $s7, $s1           # 0xBFC01348
        lw      $a0, 0($v0)
        addiu   $a2, $zero, 0x20
        sll     $a0, $a0, 5
        move    $a1, $s2
        jal     0xBFC085D8
        addu    $a0, $fp, $a0
card_dl_dir_count:                    # 0xBFC01364
        addu    $v1, $s7, $s1
        lw      $a1, 0($v1)
        nop
        addiu   $v0, $a1, 1
        sw      $v0, 0($v1)
        slti    $v0, $v0, 0xf
        bne     $v0, $zero, card_dl_next_frame
        addiu   $a1, $a1, 2
        addiu   $t3, $sp, 0x10          # 0xBFC01384: all 15 in: repair the chains
        move    $t5, $t3
        move    $t4, $zero
        addiu   $t7, $zero, 0x52
        addiu   $t6, $zero, 0xf
card_dl_repair:                       # 0xBFC01398
        sw      $zero, 0($t5)
        move    $a1, $t4
        jal     0xBFC003F8
        move    $a0, $s0
        beq     $v0, $zero, card_dl_repaired  # 0xBFC013A8
        nop
        sw      $t7, 0($t5)             # 0xBFC013B0
card_dl_repaired:                     # 0xBFC013B4
        addiu   $t4, $t4, 1
        bne     $t4, $t6, card_dl_repair
        addiu   $t5, $t5, 4
        addiu   $v1, $t3, 0x3c          # 0xBFC013C0: markers cleared again
        move    $v0, $t3
card_dl_unmark:                       # 0xBFC013C8
        sw      $zero, 0($v0)
        addiu   $v0, $v0, 4
        bne     $v0, $v1, card_dl_unmark
        move    $a1, $fp
        addiu   $t1, $fp, 0x1e0         # 0xBFC013D8: mark the blocks of the 0x51 chains
        move    $a3, $t3
        move    $a0, $fp
        addiu   $t2, $zero, 0x51
        addiu   $t4, $zero, 1
        addiu   $t5, $zero, -1
card_dl_mark_entry:                   # 0xBFC013F0
        lw      $v0, 0($a0)
        nop
        bne     $v0, $t2, card_dl_mark_next
        nop
        lw      $v0, 4($a0)             # 0xBFC01400
        lh      $v1, 8($a0)
        bgez    $v0, card_dl_mark_size
        sw      $t4, 0($a3)
        addiu   $v0, $v0, 0x1fff        # 0xBFC01410
card_dl_mark_size:                    # 0xBFC01414
        sra     $v0, $v0, 0xd
card_dl_mark_chain:                   # 0xBFC01418
        addiu   $v0, $v0, -1
        blez    $v0, card_dl_mark_next
        nop
        bne     $v1, $t5, card_dl_mark_link   # 0xBFC01424
        sll     $a2, $v1, 2
card_dl_mark_next:                    # 0xBFC0142C
        addiu   $a0, $a0, 0x20
        bne     $a0, $t1, card_dl_mark_entry
        addiu   $a3, $a3, 4
        addiu   $v0, $zero, 0xa0        # 0xBFC01438: free what no chain reaches
        addiu   $v1, $zero, -1
card_dl_free:                         # 0xBFC01440
        lw      $a0, 0($t3)
        nop
        bne     $a0, $zero, card_dl_free_next
        nop
        sw      $zero, 4($a1)           # 0xBFC01450
        sw      $v0, 0($a1)
        sh      $v1, 8($a1)
card_dl_free_next:                    # 0xBFC0145C
        addiu   $a1, $a1, 0x20
        bne     $a1, $t1, card_dl_free
        addiu   $t3, $t3, 4
        addiu   $v0, $s3, 0x50          # 0xBFC01468: every bad-sector word free
        addiu   $v1, $zero, -1
card_dl_bad_clear:                    # 0xBFC01470
        sw      $v1, 0($s3)
        addiu   $s3, $s3, 4
        bne     $s3, $v0, card_dl_bad_clear
        nop
        addiu   $t1, $zero, 0x4f        # 0xBFC01480: read frame 16
        addiu   $a1, $zero, 0x10
        move    $a2, $s2
        addiu   $v0, $zero, 0xb0
        jalr    $v0
        move    $a0, $s4
        bne     $v0, $zero, card_dl_to_bad    # 0xBFC01498
        ori     $a1, $zero, 0x8000
        jal     0xBFC00E98              # 0xBFC014A0: refused
        move    $a0, $s0
card_dl_to_bad:                       # 0xBFC014A8
        addu    $s7, $s7, $s1
        sw      $zero, 0($s7)
        addu    $s6, $s6, $s1
        j       card_dl_set_step
        addiu   $v0, $zero, 3
card_dl_mark_link:                    # 0xBFC014BC
        addu    $a2, $t3, $a2
        lw      $t0, 0($a2)
        sll     $v1, $v1, 5
        addiu   $t0, $t0, 1
        addu    $v1, $fp, $v1
        lh      $v1, 8($v1)
        j       card_dl_mark_chain
        sw      $t0, 0($a2)
card_dl_bad:                          # 0xBFC014DC: step 3, bad-sector frame 16 + n is in
        move    $a0, $s2
        jal     0xBFC003C4
        lui     $s6, 0
        beq     $v0, $zero, card_dl_bad_count # 0xBFC014E8
        addiu   $s6, $s6, 0x4c78
        addu    $v0, $s6, $s1           # 0xBFC014F0
        lw      $a0, 0($v0)
        addiu   $a2, $zero, 4
        sll     $a0, $a0, 2
        move    $a1, $s2
        jal     0xBFC085D8
        addu    $a0, $s3, $a0
card_dl_bad_count:                    # 0xBFC0150C
        addu    $s6, $s6, $s1
        lw      $a1, 0($s6)
        nop
        addiu   $v0, $a1, 1
        sw      $v0, 0($s6)
        slti    $v0, $v0, 0x14
        beq     $v0, $zero, card_event_done     # all 20 in: the load ends with code 4
        nop
        addiu   $a1, $a1, 0x11          # 0xBFC0152C
card_dl_next_frame:                   # 0xBFC01530
        addiu   $t1, $zero, 0x4f
        j       card_request_frame
        move    $a2, $s2
