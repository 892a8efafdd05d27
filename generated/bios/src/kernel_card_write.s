# Memory-card write steps 2 to 10 (RAM 0x3000-0x330B), entered from the write step routine
# 0x2F44 with a0 = port, a1 = port x 4, a2 = their own address, a3 = 0, v0 = the sector,
# v1 = 0x1F800000 and a 24-byte frame holding the byte handler's ra at sp + 20. They return
# through the tail 0x3000-0x300C, cut into one routine per instruction (0x3010, the delay slot
# of the return, is a routine of its own that runs on into step 2). 0x3304 is the step
# routine's out-of-range return, without a frame.

        .macro  write_at address
        .if     (. - card_write_steps) - (\address - 0x3000)
        .error  "card write steps out of place"
        .endif
        .endm

        .org    0x3000 - KBASE
card_write_steps:
        addiu   $v0, $zero, 0           # 0x3000: return 0
card_write_return:                      # 0x3004: return v0
        lw      $ra, 20($sp)
        nop                             # 0x3008
        jr      $ra                     # 0x300C
        addiu   $sp, $sp, 24            # 0x3010

# ---- 0x3014: step 2: the write command 0x57 ----
        lui     $v0, 0x1F80
        lbu     $a0, SIO_DATA($v0)      # 0x3018: not used
        addiu   $a2, $zero, 0x57
        sb      $a2, SIO_DATA($v0)
card_write_ack:                         # 0x3024: acknowledge (v1 = 0x1F800000), return 0
        lhu     $a0, SIO_CTRL($v1)
        nop
        ori     $a0, $a0, 0x10
        sh      $a0, SIO_CTRL($v1)      # 0x3030
        lui     $v1, 0xBF80
        addiu   $a0, $zero, -129
        sw      $a0, I_STAT($v1)
        beq     $zero, $zero, card_write_return # 0x3040
        addiu   $v0, $zero, 0

# ---- 0x3048: step 3: the card's flag byte, kept; bit 3 makes a card notice ----
        write_at 0x3048
        lui     $v0, 0x1F80
        lbu     $a1, SIO_DATA($v0)      # 0x304C
        sb      $zero, SIO_DATA($v0)
        lhu     $v1, SIO_CTRL($v0)
        nop                             # 0x3058
        ori     $v1, $v1, 0x10
        sh      $v1, SIO_CTRL($v0)      # 0x3060
        lui     $v0, 0xBF80
        addiu   $v1, $zero, -129
        sw      $v1, I_STAT($v0)
        lui     $v0, 0x0001             # 0x3070
        addiu   $v0, $v0, CARD_FLAG_BYTES - 0x10000
        addu    $v0, $v0, $a0           # 0x3078
        sb      $a1, 0($v0)
        lui     $v0, 0x0000
        lw      $v0, CARD_FLAG_CHECK_OFF($v0)
        nop
        bne     $v0, $zero, card_write_steps    # 0x308C
        andi    $a1, $a1, 0x08
        beq     $a1, $zero, card_write_return   # 0x3094
        addiu   $v1, $zero, 1
        lui     $v0, 0x0000             # 0x309C: the notice
        addiu   $v0, $v0, CARD_STATUS
        addu    $v0, $v0, $a0
        sb      $v1, 0($v0)
        lw      $v1, CARD_ACTIVE_PORT($a3)
        nop
        sw      $v1, CARD_NOTICE_PORT($a3)
        addiu   $t1, $zero, 0xAA
        addiu   $v0, $zero, 0xA0
        jalr    $v0
        nop
        lui     $a0, 0xF000             # 0x30C8
        addiu   $a1, $zero, 0x2000
        jal     0x2610
        ori     $a0, $a0, 0x11
        addiu   $v1, $zero, 1           # 0x30D8
        lui     $v0, 0x0000
        sw      $v1, CARD_FAILURE_REPORTED($v0)
card_write_fail:                        # 0x30E4: return -1
        beq     $zero, $zero, card_write_return
        addiu   $v0, $zero, -1

# ---- 0x30EC: step 4: the card answers 0x5A ----
        write_at 0x30EC
        lbu     $v0, SIO_DATA($v1)
        nop
        sb      $zero, SIO_DATA($v1)
        lhu     $a0, SIO_CTRL($v1)
        xori    $v0, $v0, 0x5A
        ori     $a0, $a0, 0x10
        sh      $a0, SIO_CTRL($v1)
        lui     $a0, 0xBF80
        addiu   $a2, $zero, -129
        sw      $a2, I_STAT($a0)
        sltu    $v0, $zero, $v0
card_write_negate:                      # 0x3118: 0 stays 0, 1 becomes -1
        beq     $zero, $zero, card_write_return
        subu    $v0, $zero, $v0

# ---- 0x3120: step 5: the sector's high byte; the card answers 0x5D; the checksum seeded ----
        write_at 0x3120
        sra     $v0, $v0, 8
        lbu     $a2, SIO_DATA($v1)
        sb      $v0, SIO_DATA($v1)
        nop
        lhu     $a0, SIO_CTRL($v1)      # 0x3130
        nop
        ori     $a0, $a0, 0x10
        sh      $a0, SIO_CTRL($v1)
        lui     $a0, 0xBF80
        addiu   $v1, $zero, -129
        sw      $v1, I_STAT($a0)
        addiu   $v1, $zero, 0x5D
        bne     $a2, $v1, card_write_fail       # 0x3150
        nop
        lui     $v1, 0x0000             # 0x3158
        addu    $v1, $v1, $a1
        beq     $zero, $zero, card_write_steps
        sw      $v0, CARD_CHECKSUMS($v1)

# ---- 0x3168: step 6: the sector's low byte; the bulk path sends the data ----
        write_at 0x3168
        lbu     $a2, SIO_DATA($v1)
        sb      $v0, SIO_DATA($v1)
        andi    $v0, $v0, 0xFF
        lhu     $a0, SIO_CTRL($v1)
        nop
        ori     $a0, $a0, 0x10
        sh      $a0, SIO_CTRL($v1)
        lui     $a0, 0xBF80
        addiu   $a2, $zero, -129
        sw      $a2, I_STAT($a0)
        lui     $a0, 0x0000
        addiu   $a0, $a0, CARD_CHECKSUMS
        addu    $a0, $a0, $a1
        lw      $a2, 0($a0)
        nop
        xor     $a2, $a2, $v0
        sw      $a2, 0($a0)
        addiu   $a2, $zero, 1
        lui     $a0, 0x0000
        beq     $zero, $zero, card_write_steps
        sw      $a2, BULK_FLAG($a0)

# ---- 0x31BC: step 7: the checksum (the data register read twice) ----
        write_at 0x31BC
        lbu     $a0, SIO_DATA($v1)      # not used
        addu    $v0, $zero, $a1
        lw      $v0, CARD_CHECKSUMS($v0)
        lbu     $a1, SIO_DATA($v1)      # read again, not used
        nop
        sb      $v0, SIO_DATA($v1)
        nop
        nop
        beq     $zero, $zero, card_write_ack
        nop

# ---- 0x31E4: step 8 ----
        write_at 0x31E4
        lbu     $a0, SIO_DATA($v1)
        sb      $zero, SIO_DATA($v1)
        nop
        beq     $zero, $zero, card_write_ack
        nop

# ---- 0x31F8: step 9: the card answers 0x5C ----
        write_at 0x31F8
        lbu     $v0, SIO_DATA($v1)
        sb      $zero, SIO_DATA($v1)
        lhu     $a0, SIO_CTRL($v1)
        xori    $v0, $v0, 0x5C
        ori     $a0, $a0, 0x10
        sh      $a0, SIO_CTRL($v1)
        lui     $a0, 0xBF80
        addiu   $a2, $zero, -129
        sw      $a2, I_STAT($a0)
        sltu    $v0, $zero, $v0
        beq     $zero, $zero, card_write_negate
        nop

# ---- 0x3228: step 10: the card answers 0x5D, then (unacknowledged) the end byte 0x47;
# flag bit 2 of step 3 makes a card notice ----
        write_at 0x3228
        lui     $a1, 0x1F80
        lbu     $a2, SIO_DATA($a1)
        sb      $zero, SIO_DATA($a1)
        lhu     $v1, SIO_CTRL($a1)
        nop
        ori     $v1, $v1, 0x10
        sh      $v1, SIO_CTRL($a1)
        lui     $v1, 0xBF80
        addiu   $v0, $zero, -129
        sw      $v0, I_STAT($v1)
        addiu   $v1, $zero, 0x5D
        bne     $a2, $v1, card_write_return
        addiu   $v0, $zero, -1
card_write_end_wait:                    # 0x325C: no time limit
        lhu     $v0, SIO_STAT($a1)
        nop
        andi    $v0, $v0, 2
        beq     $v0, $zero, card_write_end_wait
        nop
        lw      $v0, CARD_FLAG_CHECK_OFF($zero) # 0x3270
        nop
        bne     $v0, $zero, kcard_write_end
        nop
        lui     $v0, 0x0001             # 0x3280
        addu    $v0, $v0, $a0
        lbu     $v0, CARD_FLAG_BYTES - 0x10000($v0)
        nop
        andi    $v0, $v0, 0x04
        beq     $v0, $zero, kcard_write_end
        nop
        lui     $v0, 0x0000             # 0x329C: the notice
        lw      $v1, CARD_ACTIVE_PORT($v0)
        nop
        sw      $v1, CARD_NOTICE_PORT($v0)
        addiu   $v0, $v0, CARD_STATUS
        addu    $v1, $v1, $v0
        addiu   $v0, $zero, 1
        sb      $v0, 0($v1)
        addiu   $t1, $zero, 0xAA
        addiu   $v0, $zero, 0xA0
        jalr    $v0
        nop
        lui     $a0, 0xF000             # 0x32CC
        ori     $a1, $zero, 0x8001
        jal     0x2610
        ori     $a0, $a0, 0x11
        addiu   $v1, $zero, 1           # 0x32DC
        lui     $v0, 0x0000
        sw      $v1, CARD_FAILURE_REPORTED($v0)
kcard_write_end:                         # 0x32E8
        lui     $a1, 0x1F80
        lbu     $a0, SIO_DATA($a1)
        addiu   $v1, $zero, 0x47
        bne     $a0, $v1, card_write_fail
        addiu   $v0, $zero, 1
        beq     $zero, $zero, card_write_return # 0x32FC: return 1
        nop
        write_at 0x3304
card_write_range:                       # 0x3304: out of range, no frame
        jr      $ra
        addiu   $v0, $zero, -1
        write_at 0x330C
