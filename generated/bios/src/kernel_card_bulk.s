# Card bulk interrupt path (RAM 0x3554-0x36D7), called from the exception entry's patch slot
# right after the context save's first words. While the bulk transfer flag is set and the SIO
# interrupt is pending and enabled it moves one data byte (status byte 4: the next buffer byte
# out; 2: the received byte into the buffer), keeps the checksum and the count, and leaves the
# exception at once through the current TCB and RFE. Otherwise it returns v0 = 0. It uses only
# at, v0, v1 and k0, and no stack.
#
# 0x357C-0x358B may be rewritten at run time; the generated code compares it word by word. The
# copies of k0 into at at 0x35B8 and 0x3630 sit in load-delay slots: at takes k0 from before the
# load (0), so the new cursor goes to the cursor word itself.

        .org    0x3554 - KBASE
card_bulk:
        lui     $v0, 0x0000
        lw      $v0, BULK_FLAG($v0)
        lui     $v1, 0x1F80
        beq     $v0, $zero, card_bulk_none
        nop
        lw      $v0, I_STAT($v1)        # 0x3568
        nop
        andi    $v0, $v0, 0x80
        beq     $v0, $zero, card_bulk_none
        nop
        lw      $v0, I_MASK($v1)        # 0x357C: guarded
        nop
        andi    $v0, $v0, 0x80
        beq     $v0, $zero, card_bulk_none      # 0x3588: guarded
        nop
        lw      $v0, BULK_STATUS_PTR($zero)     # 0x3590
        addiu   $at, $zero, 2
        lbu     $v0, 0($v0)
        lui     $k0, 0x0000
        nop
        beq     $v0, $at, card_bulk_receive
        addiu   $at, $zero, 4
        bne     $v0, $at, card_bulk_leave       # 0x35AC
        nop
card_bulk_send:                         # 0x35B4
        lw      $k0, BULK_CURSOR($k0)
        addu    $at, $k0, $zero         # 0x35B8: the old k0
        lbu     $v0, 0($k0)
        addiu   $k0, $k0, 1
        sw      $k0, BULK_CURSOR($at)
        lbu     $zero, SIO_DATA($v1)
        sb      $v0, SIO_DATA($v1)
        lhu     $k0, SIO_CTRL($v1)
        addu    $at, $zero, $zero
        ori     $k0, $k0, 0x10
        sh      $k0, SIO_CTRL($v1)
        lw      $k0, BULK_CHECKSUM_PTR($at)
        nop
        lw      $at, 0($k0)
        nop
        xor     $at, $at, $v0
        sw      $at, 0($k0)
        addiu   $at, $zero, -129
        sw      $at, I_STAT($v1)
        addu    $at, $zero, $zero
        lw      $v0, BULK_COUNT($at)
        nop
        addiu   $v0, $v0, 1
        sw      $v0, BULK_COUNT($at)
        sltiu   $v0, $v0, 128
        bne     $v0, $zero, card_bulk_leave
        addu    $v0, $zero, $zero
        beq     $zero, $zero, card_bulk_leave   # 0x3620: the last byte
        sw      $zero, BULK_FLAG($at)
card_bulk_receive:                      # 0x3628
        lbu     $v0, SIO_DATA($v1)
        lw      $k0, BULK_CURSOR($k0)
        addu    $at, $k0, $zero         # 0x3630: the old k0
        sb      $v0, 0($k0)
        addiu   $k0, $k0, 1
        sw      $k0, BULK_CURSOR($at)
        sb      $zero, SIO_DATA($v1)
        lhu     $k0, SIO_CTRL($v1)
        addu    $at, $zero, $zero
        ori     $k0, $k0, 0x10
        sh      $k0, SIO_CTRL($v1)
        lw      $k0, BULK_CHECKSUM_PTR($at)
        nop
        lw      $at, 0($k0)
        nop
        xor     $at, $at, $v0
        sw      $at, 0($k0)
        addiu   $at, $zero, -129
        sw      $at, I_STAT($v1)
        addu    $at, $zero, $zero
        lw      $v0, BULK_COUNT($at)
        nop
        addiu   $v0, $v0, 1
        sw      $v0, BULK_COUNT($at)
        sltiu   $v0, $v0, 127
        bne     $v0, $zero, card_bulk_leave
        addu    $v0, $zero, $zero
        beq     $zero, $zero, card_bulk_leave   # 0x3694: the last byte
        sw      $zero, BULK_FLAG($at)
card_bulk_none:                         # 0x369C
        jr      $ra
        nop
card_bulk_leave:                        # 0x36A4: at, v0, v1, ra and EPC from the current TCB
        addiu   $k0, $zero, 0x100
        lw      $k0, 8($k0)
        nop
        lw      $k0, 0($k0)
        nop
        lw      $at, 12($k0)
        lw      $v0, 16($k0)
        lw      $v1, 20($k0)
        lw      $ra, 132($k0)
        lw      $k0, 136($k0)
        nop
        jr      $k0
        rfe
        .if     (. - card_bulk) - (0x36D8 - 0x3554)
        .error  "card bulk path out of place"
        .endif
