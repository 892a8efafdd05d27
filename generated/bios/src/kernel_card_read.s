# Memory-card read steps (RAM 0x2B5C-0x2FFF): the read step routine 0x2B5C, which jumps to the
# handler of the current step through the ROM's read-step table 0xBFC0A324, the thirteen read
# step handlers, the write step routine 0x2F44 (table 0xBFC0A358) and write step 1 0x2F9C, which
# runs on into the write steps' return tail at 0x3000.
#
# A handler reads the byte the card sent, sends the next one, acknowledges (control |= 0x10,
# 0xFFFFFF7F to I_STAT) and only then checks what it read. It answers 0 (wait for the next
# byte), 1 (complete) or -1 (failed). Read handlers are entered with a0 = port, a1 = their own
# address, a2 = port x 4, a3 = 0, v0 = the sector, v1 = 0x1F800000, and return to the byte
# handler through ra.

        .macro  read_at address
        .if     (. - card_read_steps) - (\address - 0x2B5C)
        .error  "card read steps out of place"
        .endif
        .endm

# ---- 0x2B5C: read step routine ----
        .org    0x2B5C - KBASE
card_read_steps:
        lui     $a3, 0x0000
        lui     $v1, 0x0000
        lw      $a0, CARD_ACTIVE_PORT($a3)
        lw      $v1, CARD_STEP_STATE($v1)
        lui     $v0, 0x0000
        addiu   $v0, $v0, CARD_SECTORS
        sll     $a2, $a0, 2
        addiu   $v1, $v1, -1
        addu    $v0, $a2, $v0
        sltiu   $a1, $v1, 13
        lw      $v0, 0($v0)             # the port's sector
        beq     $a1, $zero, card_fail   # step 0 or 14 on
        lui     $a1, 0xBFC1
        addiu   $a1, $a1, -0x5CDC       # 0x2B90: 0xBFC0A324, the read-step table
        sll     $v1, $v1, 2
        addu    $v1, $a1, $v1
        lw      $a1, 0($v1)
        nop
        jr      $a1
        lui     $v1, 0x1F80

# ---- 0x2BAC: step 1: the control word with the port bit, the select byte 0x81 + device ----
        read_at 0x2BAC
        sltu    $a0, $zero, $a0
        sll     $a0, $a0, 13            # 0 or 0x2000
        sw      $a0, CARD_PORT_SELECT($a3)
        lui     $v1, 0x0000
        addiu   $v1, $v1, CARD_DEVICES
        lui     $v0, 0x1F80
        ori     $a0, $a0, 0x1003
        sh      $a0, SIO_CTRL($v0)
        addu    $v1, $v1, $a2
        lw      $v1, 0($v1)
        lbu     $a0, SIO_DATA($v0)      # not used
        nop
        andi    $v1, $v1, 0xF
        addiu   $v1, $v1, -127
        sb      $v1, SIO_DATA($v0)
        lhu     $v1, SIO_CTRL($v0)
        nop
        ori     $v1, $v1, 0x10
        sh      $v1, SIO_CTRL($v0)
        lui     $v0, 0xBF80
        addiu   $v1, $zero, -129
        sw      $v1, I_STAT($v0)
        lui     $v1, 0x0000
        addiu   $v0, $zero, 1
        sw      $v0, CARD_SELECT_SENT($v1)
card_read_done:                         # 0x2C10: return 0
        jr      $ra
        or      $v0, $zero, $zero

# ---- 0x2C18: step 2: the read command 0x52 ----
        read_at 0x2C18
        lui     $v0, 0x1F80
        lbu     $a0, SIO_DATA($v0)      # not used
        addiu   $a1, $zero, 0x52
        sb      $a1, SIO_DATA($v0)
card_read_ack:                          # 0x2C28: acknowledge (v1 = 0x1F800000), return 0
        lhu     $a0, SIO_CTRL($v1)
        nop
        ori     $a0, $a0, 0x10
        sh      $a0, SIO_CTRL($v1)
        lui     $v0, 0xBF80
        addiu   $v1, $zero, -129
        sw      $v1, I_STAT($v0)
        beq     $zero, $zero, card_read_done
        nop

# ---- 0x2C4C: step 3: the card's flag byte; bit 3 makes a card notice ----
        read_at 0x2C4C
        lui     $v0, 0x1F80
        lbu     $a1, SIO_DATA($v0)
        sb      $zero, SIO_DATA($v0)
        lhu     $v1, SIO_CTRL($v0)
        nop
        ori     $v1, $v1, 0x10
        sh      $v1, SIO_CTRL($v0)
        lui     $v0, 0xBF80
        addiu   $v1, $zero, -129
        sw      $v1, I_STAT($v0)
        lui     $v0, 0x0000
        lw      $v0, CARD_FLAG_CHECK_OFF($v0)
        nop
        bne     $v0, $zero, card_read_done
        nop
        andi    $v1, $a1, 0x08          # 0x2C88
        beq     $v1, $zero, card_return
        nop
        lui     $v0, 0x0000             # 0x2C94: the notice
        addiu   $v0, $v0, CARD_STATUS
        addu    $v0, $v0, $a0
        addiu   $sp, $sp, -24
        addiu   $v1, $zero, 1
        sw      $ra, 20($sp)
        sb      $v1, 0($v0)
        lw      $v1, CARD_ACTIVE_PORT($a3)
        nop
        sw      $v1, CARD_NOTICE_PORT($a3)
        addiu   $t1, $zero, 0xAA
        addiu   $v0, $zero, 0xA0
        jalr    $v0
        nop
        lui     $a0, 0xF000             # 0x2CCC
        addiu   $a1, $zero, 0x2000
        jal     0x2610
        ori     $a0, $a0, 0x11
        lw      $ra, 20($sp)            # 0x2CDC
        lui     $v0, 0x0000
        addiu   $v1, $zero, 1
        sw      $v1, CARD_FAILURE_REPORTED($v0)
        addiu   $v0, $zero, -1
        jr      $ra
        addiu   $sp, $sp, 24

# ---- 0x2CF8: step 4: the card answers 0x5A ----
        read_at 0x2CF8
        lui     $a0, 0x1F80
        lbu     $v0, SIO_DATA($a0)
        sb      $zero, SIO_DATA($a0)
        lhu     $v1, SIO_CTRL($a0)
        xori    $v0, $v0, 0x5A
        ori     $v1, $v1, 0x10
        sh      $v1, SIO_CTRL($a0)
        lui     $v1, 0xBF80
        addiu   $a0, $zero, -129
        sw      $a0, I_STAT($v1)
        sltu    $v0, $zero, $v0
card_read_negate:                       # 0x2D24: 0 stays 0, 1 becomes -1
        jr      $ra
        subu    $v0, $zero, $v0

# ---- 0x2D2C: step 5: the card answers 0x5D; the sector's high byte sent ----
        read_at 0x2D2C
        sra     $a1, $v0, 8
        lui     $a0, 0x1F80
        lbu     $v0, SIO_DATA($a0)
        sb      $a1, SIO_DATA($a0)
card_read_5d:                           # 0x2D3C: acknowledge (a0 = 0x1F800000), compare with 0x5D
        lhu     $v1, SIO_CTRL($a0)
        xori    $v0, $v0, 0x5D
        ori     $v1, $v1, 0x10
        sh      $v1, SIO_CTRL($a0)
        lui     $v1, 0xBF80
        addiu   $a0, $zero, -129
        sw      $a0, I_STAT($v1)
        beq     $zero, $zero, card_read_negate
        sltu    $v0, $zero, $v0

# ---- 0x2D60: step 6: the sector's low byte ----
        read_at 0x2D60
        lui     $a0, 0x1F80
        lbu     $a1, SIO_DATA($a0)
        sb      $v0, SIO_DATA($a0)
        beq     $zero, $zero, card_read_ack
        nop

# ---- 0x2D74: step 7 ----
        lui     $v0, 0x1F80
        lbu     $a0, SIO_DATA($v0)
        sb      $zero, SIO_DATA($v0)
        beq     $zero, $zero, card_read_ack
        nop

# ---- 0x2D88: step 8: the card answers 0x5C ----
        read_at 0x2D88
        lui     $a0, 0x1F80
        lbu     $v0, SIO_DATA($a0)
        sb      $zero, SIO_DATA($a0)
        lhu     $v1, SIO_CTRL($a0)
        xori    $v0, $v0, 0x5C
        ori     $v1, $v1, 0x10
        sh      $v1, SIO_CTRL($a0)
        lui     $v1, 0xBF80
        addiu   $a0, $zero, -129
        sw      $a0, I_STAT($v1)
        beq     $zero, $zero, card_read_negate
        sltu    $v0, $zero, $v0

# ---- 0x2DB8: step 9: the card answers 0x5D ----
        lui     $a0, 0x1F80
        lbu     $v0, SIO_DATA($a0)
        sb      $zero, SIO_DATA($a0)
        beq     $zero, $zero, card_read_5d
        nop

# ---- 0x2DCC: step 10: the sector's high byte comes back; the checksum seeded ----
        read_at 0x2DCC
        lui     $a3, 0x1F80
        lbu     $a1, SIO_DATA($a3)
        sb      $zero, SIO_DATA($a3)
        lhu     $v1, SIO_CTRL($a3)
        nop
        ori     $v1, $v1, 0x10
        sh      $v1, SIO_CTRL($a3)
        lui     $v1, 0xBF80
        addiu   $a3, $zero, -129
        sw      $a3, I_STAT($v1)
        sra     $v1, $v0, 8
        bne     $a1, $v1, card_fail
        xor     $a1, $a1, $v0
        lui     $v1, 0x0000             # 0x2E00
        addiu   $v1, $v1, CARD_CHECKSUMS
        addu    $v1, $v1, $a2
        lui     $v0, 0x0001
        addiu   $v0, $v0, CARD_FILLER - 0x10000
        andi    $a1, $a1, 0xFF
        addu    $v0, $a0, $v0
        sw      $a1, 0($v1)             # high byte XOR low byte
        beq     $zero, $zero, card_read_done
        sb      $zero, 0($v0)

# ---- 0x2E28: step 11: the sector's low byte comes back; the bulk path takes the data ----
        read_at 0x2E28
        lui     $v1, 0x0001
        addu    $v1, $v1, $a0
        lbu     $a0, CARD_FILLER - 0x10000($v1)
        lui     $v1, 0x1F80
        lbu     $a1, SIO_DATA($v1)
        sb      $a0, SIO_DATA($v1)
        lhu     $a0, SIO_CTRL($v1)
        andi    $v0, $v0, 0xFF
        ori     $a0, $a0, 0x10
        sh      $a0, SIO_CTRL($v1)
        lui     $a0, 0xBF80
        addiu   $a3, $zero, -129
        sw      $a3, I_STAT($a0)
        nop
        bne     $a1, $v0, card_fail
        addiu   $v1, $zero, 1
        or      $v0, $zero, $zero       # 0x2E68
        beq     $zero, $zero, card_read_done
        sw      $v1, BULK_FLAG($zero)

# ---- 0x2E74: step 12: the last data byte, into the buffer's end and the checksum ----
        read_at 0x2E74
        lui     $v0, 0x0000
        addiu   $v0, $v0, CARD_BUFFERS
        addu    $v0, $v0, $a2
        lw      $a1, 0($v0)
        lui     $v0, 0x1F80
        lbu     $a0, SIO_DATA($v0)
        sb      $zero, SIO_DATA($v0)
        lhu     $v1, SIO_CTRL($v0)
        nop
        ori     $v1, $v1, 0x10
        sh      $v1, SIO_CTRL($v0)
        lui     $v0, 0xBF80
        addiu   $v1, $zero, -129
        sw      $v1, I_STAT($v0)
        lui     $v0, 0x0000
        addiu   $v0, $v0, CARD_CHECKSUMS
        sb      $a0, 127($a1)
        addu    $v0, $v0, $a2
        lw      $v1, 0($v0)
        nop
        xor     $v1, $v1, $a0
        beq     $zero, $zero, card_read_done
        sw      $v1, 0($v0)

# ---- 0x2ED0: step 13: the card's checksum, then (unacknowledged) the end byte 0x47 ----
        read_at 0x2ED0
        lui     $v0, 0x1F80
        lbu     $a0, SIO_DATA($v0)
        sb      $zero, SIO_DATA($v0)
        lhu     $v1, SIO_CTRL($v0)
        nop
        ori     $v1, $v1, 0x10
        sh      $v1, SIO_CTRL($v0)
        lui     $v0, 0xBF80
        addiu   $v1, $zero, -129
        sw      $v1, I_STAT($v0)
        lui     $v0, 0x0000
        addiu   $v0, $v0, CARD_CHECKSUMS
        addu    $v0, $v0, $a2
        lw      $v0, 0($v0)
        nop
        bne     $a0, $v0, card_fail
        lui     $v1, 0x1F80
card_read_end_wait:                     # 0x2F14: no time limit
        lhu     $v0, SIO_STAT($v1)
        nop
        andi    $v0, $v0, 2
        beq     $v0, $zero, card_read_end_wait
        nop
        lbu     $a0, SIO_DATA($v1)      # 0x2F28
        addiu   $v1, $zero, 0x47
        beq     $a0, $v1, card_return
        addiu   $v0, $zero, 1
card_fail:                              # 0x2F38: return -1
        addiu   $v0, $zero, -1
card_return:                            # 0x2F3C: return v0
        jr      $ra
        nop

# ---- 0x2F44: write step routine: the handler from the write-step table, with a frame ----
        read_at 0x2F44
        lui     $a3, 0x0000
        lui     $v1, 0x0000
        lw      $a0, CARD_ACTIVE_PORT($a3)
        lw      $v1, CARD_STEP_STATE($v1)
        lui     $v0, 0x0000
        addiu   $v0, $v0, CARD_SECTORS
        sll     $a1, $a0, 2
        addiu   $v1, $v1, -1
        addu    $v0, $a1, $v0
        sltiu   $a2, $v1, 10
        lw      $v0, 0($v0)
        beq     $a2, $zero, card_write_range    # step 0 or 11 on: -1 without a frame
        nop
        lui     $a2, 0xBFC1             # 0x2F78
        addiu   $a2, $a2, -0x5CA8       # 0xBFC0A358, the write-step table
        sll     $v1, $v1, 2
        addu    $v1, $a2, $v1
        lw      $a2, 0($v1)
        addiu   $sp, $sp, -24
        lui     $v1, 0x1F80
        jr      $a2
        sw      $ra, 20($sp)

# ---- 0x2F9C: write step 1: as read step 1, indexed by a1; runs on into 0x3000 (return 0) ----
        read_at 0x2F9C
        sltu    $a0, $zero, $a0
        sll     $a0, $a0, 13
        sw      $a0, CARD_PORT_SELECT($a3)
        lui     $v1, 0x0000
        addiu   $v1, $v1, CARD_DEVICES
        lui     $v0, 0x1F80
        ori     $a0, $a0, 0x1003
        sh      $a0, SIO_CTRL($v0)
        addu    $v1, $v1, $a1
        lw      $v1, 0($v1)
        lbu     $a0, SIO_DATA($v0)
        nop
        andi    $v1, $v1, 0xF
        addiu   $v1, $v1, -127
        sb      $v1, SIO_DATA($v0)
        lhu     $v1, SIO_CTRL($v0)
        nop
        ori     $v1, $v1, 0x10
        sh      $v1, SIO_CTRL($v0)
        lui     $v0, 0xBF80
        addiu   $v1, $zero, -129
        sw      $v1, I_STAT($v0)
        lui     $v1, 0x0000
        addiu   $v0, $zero, 1
        sw      $v0, CARD_SELECT_SENT($v1)      # 0x2FFC
        read_at 0x3000
