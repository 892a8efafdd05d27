# The card device's file read 0xBFC02640 and write 0xBFC029A4 (0xBFC02640-0xBFC02DD7).
#
# Both take the file control block a0, the buffer a1 and the byte count a2 and move whole
# 128-byte sectors from the file position on. A synchronous transfer runs chunk by chunk: a chunk
# is the run of card sectors from the current file sector to the end of its block (at most the
# sectors still to move); every chunk is mapped again through the block chain, and a chain that
# ends first (the sector map's -1) stops the transfer with last error 1 before any sector outside
# it is touched. A sector listed in the bad-sector table goes through its spare frame. Mode bit
# 0x8000 starts an asynchronous transfer instead: the first sector is requested (or, past the
# chain, the transfer ends as above) and the card event routine (0xBFC00EE0) carries the rest from
# the request slots.
#
# s0 = fcb; s1 = the buffer position; s2 = sectors done; s3 = the unit; s4 = the port; s5 = the
# sectors still to move; s6 = the file sector; s7 = the card sector, then the result; fp = the
# sectors left in the chunk (asynchronous: -1, the sector map's and the lookup's "none").
# Locals: read +0x10 port, +0x18 0x4BA4, +0x1C port, +0x20 chunk length, count at +0x58; write
# +0x10 port, +0x14 the sector's buffer position, +0x18 bytes of the chunk written (or the
# request's answer), +0x20 the sector, +0x24 0x4BA4, +0x28 chunk length, count at +0x60.

# ---- 0xBFC02640: read ----
        .org    0x2640
card_file_read:
        addiu   $sp, $sp, -0x50
        sw      $s0, 0x28($sp)
        sw      $s1, 0x2c($sp)
        sw      $s2, 0x30($sp)
        sw      $s3, 0x34($sp)
        sw      $s4, 0x38($sp)
        sw      $s5, 0x3c($sp)
        sw      $s6, 0x40($sp)
        sw      $s7, 0x44($sp)
        sw      $fp, 0x48($sp)
        sw      $ra, 0x4c($sp)
        lw      $s3, 4($a0)
        move    $s0, $a0
        move    $s1, $a1
        sw      $a2, 0x58($sp)
        bltz    $s3, card_fread_port
        addiu   $s4, $s3, 0xf
        move    $s4, $s3                # 0xBFC02684
card_fread_port:                         # 0xBFC02688
        sra     $s4, $s4, 4
        lui     $v1, 0
        sll     $v0, $s4, 2
        addiu   $v1, $v1, 0x4ba4
        sw      $v1, 0x18($sp)
        addu    $v0, $v0, $v1
        lw      $v0, 0($v0)
        sw      $s4, 0x10($sp)
        nop
        bne     $v0, $zero, card_fread_refuse    # busy: the error word stays
        nop
        jal     0xBFC07578              # 0xBFC026B4
        nop
        lw      $v0, 0x10($s0)          # 0xBFC026BC: the position
        nop
        andi    $v1, $v0, 0x7f
        bne     $v1, $zero, card_fread_bad_position
        srl     $s6, $v0, 7
        lw      $v1, 0x20($s0)          # 0xBFC026D0
        nop
        sltu    $v1, $v0, $v1
        bne     $v1, $zero, card_fread_count
        nop
card_fread_bad_position:                 # 0xBFC026E4
        addiu   $v0, $zero, 0x16
        sw      $v0, 0x18($s0)
card_fread_refuse:                       # 0xBFC026EC
        addiu   $s7, $zero, -1
card_fread_return:                       # 0xBFC026F0
        move    $v0, $s7
        lw      $ra, 0x4c($sp)
        lw      $fp, 0x48($sp)
        lw      $s7, 0x44($sp)
        lw      $s6, 0x40($sp)
        lw      $s5, 0x3c($sp)
        lw      $s4, 0x38($sp)
        lw      $s3, 0x34($sp)
        lw      $s2, 0x30($sp)
        lw      $s1, 0x2c($sp)
        lw      $s0, 0x28($sp)
        jr      $ra
        addiu   $sp, $sp, 0x50
card_fread_count:                        # 0xBFC02724: sectors = count / 128 toward zero
        lw      $v0, 0x58($sp)
        move    $s2, $zero
        bgez    $v0, card_fread_sectors
        nop
        addiu   $v0, $v0, 0x7f          # 0xBFC02734
card_fread_sectors:                      # 0xBFC02738
        lw      $v1, 0($s0)
        sra     $s5, $v0, 7
        andi    $v1, $v1, 0x8000
        bne     $v1, $zero, card_fread_async
        nop
        blez    $s5, card_fread_finish   # 0xBFC0274C: no whole sector
        nop
        sw      $s4, 0x1c($sp)          # 0xBFC02754
card_fread_chunk:                        # 0xBFC02758: the rest of the block, at most what is left
        andi    $v0, $s6, 0x3f
        bne     $v0, $zero, card_fread_inside
        addiu   $v1, $zero, 0x40
        b       card_fread_clip          # 0xBFC02764: a block's first sector
        move    $v0, $v1
card_fread_inside:                       # 0xBFC0276C
        subu    $v0, $v1, $v0
        nop
card_fread_clip:                         # 0xBFC02774
        slt     $v1, $s5, $v0
        beq     $v1, $zero, card_fread_map
        move    $a0, $s4
        move    $v0, $s5                # 0xBFC02780
card_fread_map:                          # 0xBFC02784
        sw      $v0, 0x20($sp)
        move    $fp, $v0
        lw      $a1, 0x24($s0)
        jal     0xBFC02594
        move    $a2, $s6
        move    $s7, $v0                # 0xBFC02798: the chunk's first card sector
card_fread_sector:                       # 0xBFC0279C
        addiu   $v1, $zero, -1
        move    $a0, $s4
        bne     $s7, $v1, card_fread_spare
        move    $a1, $s7
card_fread_past_chain:                   # 0xBFC027AC: the chain ended before the count
        nop
        nop
        b       card_fread_failed
        addiu   $v0, $zero, 1
card_fread_spare:                        # 0xBFC027BC
        nop
        jal     0xBFC025EC
        nop
        addiu   $v1, $zero, -1          # 0xBFC027C8
        move    $a1, $v0
        bne     $v0, $v1, card_fread_request
        nop
        move    $a1, $s7                # 0xBFC027D8: no spare: the sector itself
card_fread_request:                      # 0xBFC027DC
        addiu   $t1, $zero, 0x4f
        addiu   $v0, $zero, 0xb0
        move    $a2, $s1
        jalr    $v0                     # B(0x4F)(unit, sector, buffer)
        move    $a0, $s3
        beq     $v0, $zero, card_fread_finish    # 0xBFC027F0: refused
        nop
        jal     0xBFC0767C              # 0xBFC027F8
        nop
        beq     $v0, $zero, card_fread_next      # 0xBFC02800
        addiu   $fp, $fp, -1
card_fread_failed:                       # 0xBFC02808: last error := v0
        lui     $a0, 0
        sll     $v1, $s4, 2
        addiu   $a0, $a0, 0x51e8
        addu    $a0, $a0, $v1
        sw      $v0, 0($a0)
        nop
card_fread_finish:                       # 0xBFC02820: error 0, position on, port idle
        lw      $v1, 0x10($s0)
        lw      $a0, 0x18($sp)
        lw      $a1, 0x10($sp)
        sll     $v0, $s2, 7
        sw      $zero, 0x18($s0)
        addu    $v1, $v1, $v0
        sw      $v1, 0x10($s0)
        sll     $a1, $a1, 2
        addu    $a0, $a0, $a1
        sw      $zero, 0($a0)
        lw      $a2, 0x58($sp)
        nop
        beq     $v0, $a2, card_fread_return      # all of it: the count
        move    $s7, $a2
        sll     $v1, $s4, 2             # 0xBFC02858: else minus the last error
        lui     $v0, 0
        addu    $v0, $v0, $v1
        lw      $v0, 0x51e8($v0)
        j       card_fread_return
        subu    $s7, $zero, $v0
card_fread_nothing:                      # 0xBFC02870: asynchronous, no whole sector: the finish
        addiu   $v0, $zero, 1           # returns straight into the epilogue with 0
        sw      $v0, 0x4c00($zero)
        addiu   $a1, $zero, 4
        move    $s7, $zero
        lui     $ra, 0xbfc0
        j       0xBFC00E98
        addiu   $ra, $ra, 0x26f0        # 0xBFC026F0
card_fread_async:                        # 0xBFC0288C: port state 2 and the request slots
        sll     $v0, $s4, 2
        lui     $v1, 0
        addiu   $v1, $v1, 0x4ba4
        addu    $v1, $v1, $v0
        addiu   $a0, $zero, 2
        sw      $a0, 0($v1)
        sw      $s6, 0x28($v1)          # 0x4BCC: the file sector
        sw      $s5, 0x20($v1)          # 0x4BC4: the sectors
        sw      $s1, 0x10($v1)          # 0x4BB4: the buffer
        sw      $s0, 8($v1)             # 0x4BAC: the fcb
        sw      $zero, 0x18($s0)
        move    $s2, $zero
        addiu   $fp, $zero, -1
        nop
        nop
        nop
        jal     0xBFC07578
        nop
        beq     $s5, $zero, card_fread_nothing   # 0xBFC028D4
        move    $a0, $s4
        lw      $a1, 0x24($s0)          # 0xBFC028DC
        move    $a2, $s6
        nop
        nop
        jal     0xBFC02594
        nop
        beq     $v0, $fp, card_fread_past_chain  # 0xBFC028F4
        move    $s7, $v0
        move    $a0, $s4                # 0xBFC028FC
        move    $a1, $s7
        jal     0xBFC025EC
        nop
        move    $a1, $v0                # 0xBFC0290C
        beq     $v0, $fp, card_fread_async_itself
        nop
        nop                             # 0xBFC02918
        b       card_fread_async_request
        nop
card_fread_async_itself:                 # 0xBFC02924
        move    $a1, $s7
card_fread_async_request:                # 0xBFC02928
        sll     $v0, $s4, 2
        lui     $v1, 0
        addu    $v0, $v0, $v1
        sw      $a1, 0x4bbc($v0)        # the sector requested
        addiu   $v1, $zero, 0x10
        sw      $v1, 0x18($s0)          # error 16 until the card takes it
        addiu   $t1, $zero, 0x4f
        addiu   $v0, $zero, 0xb0
        move    $a2, $s1
        jalr    $v0
        move    $a0, $s3
        bne     $v0, $zero, card_fread_started   # 0xBFC02954
        nop
        j       card_fread_return        # 0xBFC0295C: refused: port state 2 stays
        addiu   $s7, $zero, -1
card_fread_started:                      # 0xBFC02964
        sw      $zero, 0x18($s0)
        nop
        j       card_fread_return
        move    $s7, $zero
card_fread_next:                         # 0xBFC02974: the sector is in
        addiu   $s7, $s7, 1
        bne     $fp, $zero, card_fread_sector
        addiu   $s1, $s1, 0x80
        lw      $v0, 0x20($sp)          # 0xBFC02980: the chunk is in
        nop
        subu    $s5, $s5, $v0
        addu    $s6, $s6, $v0
        addu    $s2, $s2, $v0
        bgtz    $s5, card_fread_chunk
        nop
        j       card_fread_finish        # 0xBFC0299C
        nop

# ---- 0xBFC029A4: write ----
card_file_write:
        addiu   $sp, $sp, -0x58
        sw      $s0, 0x30($sp)
        sw      $s1, 0x34($sp)
        sw      $s2, 0x38($sp)
        sw      $s3, 0x3c($sp)
        sw      $s4, 0x40($sp)
        sw      $s5, 0x44($sp)
        sw      $s6, 0x48($sp)
        sw      $s7, 0x4c($sp)
        sw      $fp, 0x50($sp)
        sw      $ra, 0x54($sp)
        lw      $s3, 4($a0)
        move    $s0, $a0
        move    $s1, $a1
        sw      $a2, 0x60($sp)
        bltz    $s3, card_fwrite_port
        addiu   $s4, $s3, 0xf
        move    $s4, $s3                # 0xBFC029E8
card_fwrite_port:                        # 0xBFC029EC
        sra     $s4, $s4, 4
        lui     $v1, 0
        sll     $v0, $s4, 2
        addiu   $v1, $v1, 0x4ba4
        sw      $v1, 0x24($sp)
        addu    $v0, $v0, $v1
        lw      $v0, 0($v0)
        sw      $s4, 0x10($sp)
        nop
        bne     $v0, $zero, card_fwrite_refuse   # busy: the error word stays
        nop
        jal     0xBFC07578              # 0xBFC02A18
        nop
        lw      $v0, 0x10($s0)          # 0xBFC02A20: the position
        nop
        andi    $v1, $v0, 0x7f
        bne     $v1, $zero, card_fwrite_bad_position
        srl     $s6, $v0, 7
        lw      $v1, 0x20($s0)          # 0xBFC02A34
        nop
        sltu    $v1, $v0, $v1
        bne     $v1, $zero, card_fwrite_count
        nop
card_fwrite_bad_position:                # 0xBFC02A48
        addiu   $v0, $zero, 0x16
        sw      $v0, 0x18($s0)
card_fwrite_refuse:                      # 0xBFC02A50
        addiu   $s7, $zero, -1
card_fwrite_return:                      # 0xBFC02A54
        move    $v0, $s7
        lw      $ra, 0x54($sp)
        lw      $fp, 0x50($sp)
        lw      $s7, 0x4c($sp)
        lw      $s6, 0x48($sp)
        lw      $s5, 0x44($sp)
        lw      $s4, 0x40($sp)
        lw      $s3, 0x3c($sp)
        lw      $s2, 0x38($sp)
        lw      $s1, 0x34($sp)
        lw      $s0, 0x30($sp)
        jr      $ra
        addiu   $sp, $sp, 0x58
card_fwrite_count:                       # 0xBFC02A88: sectors = count / 128 toward zero
        lw      $v0, 0x60($sp)
        move    $s2, $zero
        bgez    $v0, card_fwrite_sectors
        nop
        addiu   $v0, $v0, 0x7f          # 0xBFC02A98
card_fwrite_sectors:                     # 0xBFC02A9C
        lw      $v1, 0($s0)
        sra     $s5, $v0, 7
        andi    $v1, $v1, 0x8000
        bne     $v1, $zero, card_fwrite_async
        nop
        blez    $s5, card_fwrite_finish  # 0xBFC02AB0: no whole sector
        nop
        andi    $v0, $s6, 0x3f          # 0xBFC02AB8
card_fwrite_chunk:                       # 0xBFC02ABC: the rest of the block, at most what is left
        bne     $v0, $zero, card_fwrite_inside
        addiu   $v1, $zero, 0x40
        b       card_fwrite_clip         # 0xBFC02AC4: a block's first sector
        move    $v0, $v1
card_fwrite_inside:                      # 0xBFC02ACC
        subu    $v0, $v1, $v0
        nop
card_fwrite_clip:                        # 0xBFC02AD4
        slt     $v1, $s5, $v0
        beq     $v1, $zero, card_fwrite_map
        move    $a0, $s4
        move    $v0, $s5                # 0xBFC02AE0
card_fwrite_map:                         # 0xBFC02AE4
        sw      $v0, 0x28($sp)
        move    $fp, $v0
        lw      $a1, 0x24($s0)
        jal     0xBFC02594
        move    $a2, $s6
        move    $s7, $v0                # 0xBFC02AF8: the chunk's first card sector
card_fwrite_sector:                      # 0xBFC02AFC
        addiu   $v1, $zero, -1
        move    $a0, $s4
        bne     $s7, $v1, card_fwrite_spare
        move    $a1, $s7
card_fwrite_past_chain:                  # 0xBFC02B0C: the chain ended before the count
        nop
        nop
        b       card_fwrite_failed
        addiu   $v0, $zero, 1
card_fwrite_spare:                       # 0xBFC02B1C
        sw      $s7, 0x20($sp)
        jal     0xBFC025EC
        nop
        addiu   $v1, $zero, -1          # 0xBFC02B28
        move    $a1, $v0
        bne     $v0, $v1, card_fwrite_request
        move    $a0, $s3
        move    $a1, $s7                # 0xBFC02B38: no spare: the sector itself
card_fwrite_request:                     # 0xBFC02B3C
        addiu   $t1, $zero, 0x4e
        addiu   $v0, $zero, 0xb0
        jalr    $v0                     # B(0x4E)(unit, sector, buffer position)
        move    $a2, $s1
        beq     $v0, $zero, card_fwrite_finish   # 0xBFC02B4C: refused
        sw      $v0, 0x18($sp)
        jal     0xBFC0767C              # 0xBFC02B54
        sw      $s1, 0x14($sp)
        addiu   $v1, $zero, 4           # 0xBFC02B5C
        bne     $v0, $v1, card_fwrite_not_bad
        addiu   $a1, $s7, -1
        jal     0xBFC025EC              # 0xBFC02B68: 4: the sector before this one failed
        move    $a0, $s4
        addiu   $v1, $zero, -1          # 0xBFC02B70
        bne     $v0, $v1, card_fwrite_move_back
        move    $a1, $v0
        addiu   $a1, $s7, -1            # 0xBFC02B7C
card_fwrite_move_back:                   # 0xBFC02B80: to a spare, with the 128 bytes before
        move    $a0, $s3
        addiu   $a2, $s1, -0x80
        jal     0xBFC0052C
        nop
        bne     $v0, $zero, card_fwrite_written  # 0xBFC02B90: moved: on as if written
        addiu   $v0, $zero, 1
card_fwrite_failed:                      # 0xBFC02B98: last error := v0
        lui     $a0, 0
        sll     $v1, $s4, 2
        addiu   $a0, $a0, 0x51e8
        addu    $a0, $a0, $v1
        sw      $v0, 0($a0)
card_fwrite_finish:                      # 0xBFC02BAC: error 0, position on, port idle
        lw      $v1, 0x10($s0)
        lw      $a0, 0x24($sp)
        lw      $a1, 0x10($sp)
        sll     $v0, $s2, 7
        sw      $zero, 0x18($s0)
        addu    $v1, $v1, $v0
        sw      $v1, 0x10($s0)
        sll     $a1, $a1, 2
        addu    $a0, $a0, $a1
        sw      $zero, 0($a0)
        lw      $a2, 0x60($sp)
        nop
        nop
        beq     $v0, $a2, card_fwrite_return     # all of it: the count
        move    $s7, $a2
        sll     $v1, $s4, 2             # 0xBFC02BE8: else minus the last error
        lui     $v0, 0
        addu    $v0, $v0, $v1
        lw      $v0, 0x51e8($v0)
        j       card_fwrite_return
        subu    $s7, $zero, $v0
card_fwrite_nothing:                     # 0xBFC02C00: asynchronous, no whole sector: the finish
        addiu   $v0, $zero, 1           # returns straight into the epilogue with 0
        sw      $v0, 0x4c00($zero)
        addiu   $a1, $zero, 4
        move    $s7, $zero
        lui     $ra, 0xbfc0
        j       0xBFC00E98
        addiu   $ra, $ra, 0x2a54        # 0xBFC02A54
card_fwrite_async:                       # 0xBFC02C1C: port state 3 and the request slots
        sll     $v0, $s4, 2
        lui     $v1, 0
        addiu   $v1, $v1, 0x4ba4
        addu    $v1, $v1, $v0
        addiu   $a0, $zero, 3
        sw      $a0, 0($v1)
        sw      $s6, 0x28($v1)          # 0x4BCC: the file sector
        sw      $s5, 0x20($v1)          # 0x4BC4: the sectors
        sw      $s1, 0x10($v1)          # 0x4BB4: the buffer
        sw      $s0, 8($v1)             # 0x4BAC: the fcb
        sw      $zero, 0x18($s0)
        move    $s2, $zero
        addiu   $fp, $zero, -1
        nop
        nop
        nop
        jal     0xBFC07578
        nop
        beq     $s5, $zero, card_fwrite_nothing  # 0xBFC02C64
        move    $a0, $s4
        lw      $a1, 0x24($s0)          # 0xBFC02C6C
        move    $a2, $s6
        nop
        nop
        jal     0xBFC02594
        nop
        beq     $v0, $fp, card_fwrite_past_chain # 0xBFC02C84
        move    $s7, $v0
        move    $a0, $s4                # 0xBFC02C8C
        move    $a1, $s7
        jal     0xBFC025EC
        nop
        move    $a1, $v0                # 0xBFC02C9C
        beq     $v0, $fp, card_fwrite_async_itself
        nop
        nop                             # 0xBFC02CA8
        b       card_fwrite_async_request
        nop
card_fwrite_async_itself:                # 0xBFC02CB4
        move    $a1, $s7
card_fwrite_async_request:               # 0xBFC02CB8
        sll     $v0, $s4, 2
        lui     $v1, 0
        addu    $v0, $v0, $v1
        sw      $a1, 0x4bbc($v0)        # the sector requested
        addiu   $v1, $zero, 0x10
        sw      $v1, 0x18($s0)          # error 16 until the card takes it
        addiu   $t1, $zero, 0x4e
        addiu   $v0, $zero, 0xb0
        move    $a2, $s1
        jalr    $v0
        move    $a0, $s3
        bne     $v0, $zero, card_fwrite_started  # 0xBFC02CE4
        nop
        j       card_fwrite_return       # 0xBFC02CEC: refused: port state 3 stays
        addiu   $s7, $zero, -1
card_fwrite_started:                     # 0xBFC02CF4
        sw      $zero, 0x18($s0)
        j       card_fwrite_return
        move    $s7, $zero
card_fwrite_next:                        # 0xBFC02D00: the chunk's next sector
        j       card_fwrite_sector
        addiu   $s7, $s7, 1
card_fwrite_not_bad:                     # 0xBFC02D08: any other failure ends the transfer
        nop
        nop
        nop
        bne     $v0, $zero, card_fwrite_failed
        nop
card_fwrite_written:                     # 0xBFC02D1C: the sector is out
        lw      $v1, 0x28($sp)
        addiu   $fp, $fp, -1
        lw      $v0, 0x14($sp)
        subu    $a0, $v1, $fp
        sll     $a0, $a0, 7
        sw      $a0, 0x18($sp)          # bytes of the chunk written
        addiu   $v0, $v0, 0x80
        nop
        nop
        bne     $fp, $zero, card_fwrite_next
        move    $s1, $v0
        jal     0xBFC00CFC              # 0xBFC02D48: the chunk is out: the status probe
        move    $a0, $s3
        beq     $v0, $zero, card_fwrite_finish   # 0xBFC02D50: refused
        nop
        jal     0xBFC0767C              # 0xBFC02D58
        nop
        addiu   $v1, $zero, 4           # 0xBFC02D60
        bne     $v0, $v1, card_fwrite_chunk_end
        move    $a0, $s4
        jal     0xBFC025EC              # 0xBFC02D6C: 4: the chunk's last sector failed
        move    $a1, $s7
        addiu   $v1, $zero, -1          # 0xBFC02D74
        bne     $v0, $v1, card_fwrite_move_last
        move    $a1, $v0
        move    $a1, $s7                # 0xBFC02D80
card_fwrite_move_last:                   # 0xBFC02D84: to a spare, with its 128 bytes
        lw      $a2, 0x14($sp)
        move    $a0, $s3
        jal     0xBFC0052C
        nop
        beq     $v0, $zero, card_fwrite_unmoved  # 0xBFC02D94
        move    $v0, $zero
card_fwrite_chunk_end:                   # 0xBFC02D9C
        nop
        nop
        bne     $v0, $zero, card_fwrite_failed
        nop
        lw      $v0, 0x28($sp)          # 0xBFC02DAC: the chunk is out
        nop
        subu    $s5, $s5, $v0
        addu    $s6, $s6, $v0
        addu    $s2, $s2, $v0
        bgtz    $s5, card_fwrite_chunk
        andi    $v0, $s6, 0x3f
        j       card_fwrite_finish       # 0xBFC02DC8
        nop
card_fwrite_unmoved:                     # 0xBFC02DD0: no spare frame left: last error 1
        j       card_fwrite_failed
        addiu   $v0, $zero, 1
