# Controller port read (RAM 0x3A4C-0x3E6B): one poll exchange on SIO0 for port a0 into the
# port's receive buffer. Sent: 0x01, 0x42, 0x00, then one byte of the transmit buffer per
# data byte; received: a discarded byte, the ID (stored at +1), 0x5A (checked), then 2n data
# bytes from +2 on, n = the ID's low nibble (0: 16). Status byte +0: 0 done, 0xFF failed.
# Every acknowledge is a poll of I_STAT bit 7 with a budget of 82; the waits for the port's
# status bits have none. A failure ends through the port release 0x3748.
#
# The code is one routine cut into pieces at 0x3C00-0x3C60, 0x3C70, 0x3D9C, 0x3DD8, 0x3DE8 and
# 0x3E4C; a piece hands over to the next as a transfer, also inside the loops.
# Registers: s2 receive pointer, s3 transmit pointer, s1 transmit mask, s0 end of the data
# phase, s6 port, s7 port-select bits (later the register bases), s4 = 0xAEDC, s5 = 4 x port;
# the word at sp+16 keeps a1 (0x10000) across the data phase's delay calls.

        .macro  pad_at address
        .if     (. - pad_read) - (\address - 0x3A4C)
        .error  "controller port read out of place"
        .endif
        .endm

        .org    0x3A4C - KBASE
pad_read:
        addiu   $sp, $sp, -64
        sw      $ra, 60($sp)
        sw      $fp, 56($sp)
        sw      $s7, 52($sp)
        sw      $s6, 48($sp)
        sw      $s5, 44($sp)
        sw      $s4, 40($sp)
        sw      $s3, 36($sp)
        sw      $s2, 32($sp)
        sw      $s1, 28($sp)
        sw      $s0, 24($sp)
        lui     $s4, 0x0001
        addiu   $s4, $s4, PAD_BUF_PTRS - 0x10000
        sll     $s5, $a0, 2
        addu    $v0, $s4, $s5
        lw      $s2, 0($v0)             # the receive buffer
        sll     $s7, $a0, 13
        andi    $s7, $s7, 0xFFFF        # the port-select bits
        addiu   $v0, $zero, 0xFF
        sb      $v0, 0($s2)             # failed until done
        ori     $v0, $s7, 2
        lui     $v1, 0x1F80
        sh      $v0, SIO_CTRL($v1)      # select
        lui     $v1, 0x0001
        addu    $v1, $v1, $s5
        lw      $s3, PAD_TX_PTRS - 0x10000($v1)
        or      $s6, $a0, $zero
        or      $s1, $zero, $zero
        beq     $s3, $zero, pad_read_flush
        nop
        pad_at  0x3AC4
        lbu     $v0, 0($s3)             # the enable byte: mask 0xFFFFFFFF or 0
        nop
        sltu    $v0, $zero, $v0
        subu    $s1, $zero, $v0
pad_read_flush:                         # 0x3AD4
        lui     $s0, 0x1F80
        lbu     $v0, SIO_DATA($s0)      # a stale byte, dropped
        addiu   $a0, $zero, 40
        jal     0x2B20
        nop
        ori     $v0, $s7, 0x1003        # 0x3AE8: transmit, select, acknowledge interrupt
        sh      $v0, SIO_CTRL($s0)
pad_read_tx_wait:                       # 0x3AF0
        lhu     $v0, SIO_STAT($s0)
        nop
        andi    $v0, $v0, 1
        beq     $v0, $zero, pad_read_tx_wait
        nop
        lui     $v0, 0x0000             # 0x3B04
        sw      $s7, CARD_PORT_SELECT($v0)
        addiu   $v0, $zero, 0x01
        sb      $v0, SIO_DATA($s0)
        jal     0x2B20
        addiu   $a0, $zero, 20
        lhu     $v0, SIO_CTRL($s0)      # 0x3B1C: acknowledge reset, IRQ 7 acknowledged
        nop
        ori     $v0, $v0, 0x10
        sh      $v0, SIO_CTRL($s0)
        lui     $v1, 0xBF80
        addiu   $v0, $zero, -129
        sw      $v0, I_STAT($v1)
pad_read_rx1:                           # 0x3B38
        lhu     $v0, SIO_STAT($s0)
        nop
        andi    $v0, $v0, 2
        beq     $v0, $zero, pad_read_rx1
        nop
        addiu   $a0, $zero, 40          # 0x3B4C
        lbu     $v0, SIO_DATA($s0)      # the answer to 0x01, dropped
        jal     0x2B20
        lui     $s7, 0xBF80
        addiu   $v1, $zero, 82          # 0x3B5C
pad_read_ack1:                          # 0x3B60
        lw      $v0, I_STAT($s7)
        nop
        andi    $v0, $v0, 0x80
        beq     $v0, $zero, pad_read_retry1
        addiu   $v1, $v1, -1
        addiu   $v1, $v1, 1             # 0x3B74
        addiu   $v0, $zero, 0x42
        addiu   $a0, $zero, 25
        sb      $v0, SIO_DATA($s0)
        jal     0x2B20
        nop
        lhu     $v0, SIO_CTRL($s0)      # 0x3B8C
        nop
        ori     $v0, $v0, 0x10
        sh      $v0, SIO_CTRL($s0)
        addiu   $v0, $zero, -129
        sw      $v0, I_STAT($s7)
pad_read_rx2:                           # 0x3BA4
        lhu     $v0, SIO_STAT($s0)
        nop
        andi    $v0, $v0, 2
        beq     $v0, $zero, pad_read_rx2
        nop
        lbu     $s0, SIO_DATA($s0)      # 0x3BB8: the ID
        nop
        sb      $s0, 1($s2)
        andi    $s0, $s0, 0x0F          # halfwords
        bne     $s0, $zero, pad_read_id_base
        addiu   $v1, $zero, 82
        addiu   $s0, $zero, 16          # 0x3BD0
pad_read_id_base:                       # 0x3BD4
        lui     $fp, 0xBF80
pad_read_ack2:                          # 0x3BD8
        lw      $v0, I_STAT($fp)
        nop
        andi    $v0, $v0, 0x80
        beq     $v0, $zero, pad_read_retry2
        addiu   $v1, $v1, -1
        lui     $s7, 0x1F80             # 0x3BEC
        addiu   $v1, $v1, 1
        sb      $zero, SIO_DATA($s7)
        jal     0x2B20                  # 0x3BF8
        addiu   $a0, $zero, 20
        pad_at  0x3C00
        lhu     $v0, SIO_CTRL($s7)      # 0x3C00
        nop
        ori     $v0, $v0, 0x10          # 0x3C08
        sh      $v0, SIO_CTRL($s7)
        addiu   $v0, $zero, -129        # 0x3C10
        sw      $v0, I_STAT($fp)
pad_read_rx3:                           # 0x3C18
        lhu     $v0, SIO_STAT($s7)
        nop
        andi    $v0, $v0, 2
        beq     $v0, $zero, pad_read_rx3
        lui     $v0, 0x1F80             # 0x3C28
        lbu     $v1, SIO_DATA($v0)      # 0x3C2C
        addiu   $v0, $zero, 0x5A        # 0x3C30
        bne     $v1, $v0, pad_read_fail
        sll     $s0, $s0, 1             # 0x3C38: data bytes
        addu    $s0, $s2, $s0           # 0x3C3C: the end pointer
        addiu   $v0, $zero, 82          # 0x3C40
        lui     $s7, 0xBF80
pad_read_ack3:                          # 0x3C48
        lw      $v1, I_STAT($s7)
        nop                             # 0x3C4C
        andi    $v1, $v1, 0x80
        beq     $v1, $zero, pad_read_retry3
        addiu   $v0, $v0, -1
        addiu   $v0, $v0, 1             # 0x3C5C
pad_read_pair:                          # 0x3C60
        lui     $a1, 0x0001
        lw      $v0, PAD_TX_MODE - 0x10000($a1)
        nop
        beq     $v0, $zero, pad_read_flag1
        lui     $fp, 0x1F80             # 0x3C70
        lbu     $v0, 1($s3)             # 0x3C74
        nop
        and     $v0, $v0, $s1
pad_read_send1:                         # 0x3C80
        sw      $a1, 16($sp)
        addiu   $a0, $zero, 10
        sb      $v0, SIO_DATA($fp)
        jal     0x2B20
        nop
        lhu     $v0, SIO_CTRL($fp)      # 0x3C94
        nop
        ori     $v0, $v0, 0x10
        sh      $v0, SIO_CTRL($fp)
        lui     $v1, 0xBF80
        addiu   $v0, $zero, -129
        sw      $v0, I_STAT($v1)
        lw      $a1, 16($sp)
pad_read_rx4:                           # 0x3CB4
        lhu     $v0, SIO_STAT($fp)
        nop
        andi    $v0, $v0, 2
        beq     $v0, $zero, pad_read_early
        nop
        lbu     $v0, SIO_DATA($fp)      # 0x3CC8
        addiu   $v1, $zero, 82
        sb      $v0, 2($s2)
        lui     $a0, 0xBF80
pad_read_ack4:                          # 0x3CD8
        lw      $v0, I_STAT($a0)
        nop
        andi    $v0, $v0, 0x80
        beq     $v0, $zero, pad_read_retry4
        addiu   $v1, $v1, -1
        addiu   $v1, $v1, 1             # 0x3CEC
        lw      $v0, PAD_TX_MODE - 0x10000($a1)
        nop
        beq     $v0, $zero, pad_read_flag2
        addiu   $s3, $s3, 2
        lbu     $v0, 0($s3)             # 0x3D00
        nop
        and     $v0, $v0, $s1
        lui     $fp, 0x1F80
pad_read_send2:                         # 0x3D10
        sb      $v0, SIO_DATA($fp)
        jal     0x2B20
        addiu   $a0, $zero, 10
        lhu     $v0, SIO_CTRL($fp)      # 0x3D1C
        lui     $v1, 0xBF80
        ori     $v0, $v0, 0x10
        sh      $v0, SIO_CTRL($fp)
        addiu   $v0, $zero, -129
        sw      $v0, I_STAT($v1)
pad_read_rx5:                           # 0x3D34
        lhu     $v0, SIO_STAT($fp)
        nop
        andi    $v0, $v0, 2
        beq     $v0, $zero, pad_read_rx5
        nop
        lbu     $v0, SIO_DATA($fp)      # 0x3D48
        addiu   $s2, $s2, 2
        bne     $s2, $s0, pad_read_next
        sb      $v0, 1($s2)
        addu    $v0, $s4, $s5           # 0x3D58: done
        lw      $v0, 0($v0)
        nop
        sb      $zero, 0($v0)
        sh      $zero, SIO_CTRL($fp)
        lw      $ra, 60($sp)
        lw      $fp, 56($sp)
        lw      $s7, 52($sp)
        lw      $s6, 48($sp)
        lw      $s5, 44($sp)
        lw      $s4, 40($sp)
        lw      $s3, 36($sp)
        lw      $s2, 32($sp)
        lw      $s1, 28($sp)
        lw      $s0, 24($sp)
        jr      $ra
        addiu   $sp, $sp, 64
        pad_at  0x3D9C
pad_read_retry1:                        # 0x3D9C
        bne     $v1, $zero, pad_read_ack1
        nop
pad_read_fail:                          # 0x3DA4
        or      $a0, $s6, $zero
        lw      $ra, 60($sp)
        lw      $fp, 56($sp)
        lw      $s7, 52($sp)
        lw      $s6, 48($sp)
        lw      $s5, 44($sp)
        lw      $s4, 40($sp)
        lw      $s3, 36($sp)
        lw      $s2, 32($sp)
        lw      $s1, 28($sp)
        lw      $s0, 24($sp)
        j       0x3748
        addiu   $sp, $sp, 64
        pad_at  0x3DD8
pad_read_retry2:                        # 0x3DD8
        bne     $v1, $zero, pad_read_ack2
        nop
        j       pad_read_fail           # 0x3DE0
        nop
        pad_at  0x3DE8
pad_read_retry3:                        # 0x3DE8
        bne     $v0, $zero, pad_read_ack3
        nop
        j       pad_read_fail           # 0x3DF0
        nop
pad_read_next:                          # 0x3DF8
        j       pad_read_ack3
        addiu   $v0, $zero, 82
pad_read_flag1:                         # 0x3E00: v0 = 0
        beq     $s1, $zero, pad_read_send1
        nop
        lbu     $v0, 1($s3)             # 0x3E08
        j       pad_read_send1
        sltu    $v0, $zero, $v0
pad_read_early:                         # 0x3E14: an acknowledge before the byte fails
        lw      $v0, I_STAT($v1)
        nop
        andi    $v0, $v0, 0x80
        beq     $v0, $zero, pad_read_rx4
        nop
        nop                             # 0x3E28
pad_read_early_rx:                      # 0x3E2C
        lhu     $v0, SIO_STAT($fp)
        nop
        andi    $v0, $v0, 2
        beq     $v0, $zero, pad_read_early_rx
        nop
        j       pad_read_fail           # 0x3E40
        nop
pad_read_retry4:                        # 0x3E48
        bne     $v1, $zero, pad_read_ack4
        nop                             # 0x3E4C
        j       pad_read_fail           # 0x3E50
        nop
pad_read_flag2:                         # 0x3E58: v0 = 0
        beq     $s1, $zero, pad_read_send2
        lui     $fp, 0x1F80
        lbu     $v0, 0($s3)             # 0x3E60
        j       pad_read_send2
        sltu    $v0, $zero, $v0
        pad_at  0x3E6C
