# Test routines of the card driver's two handler records (RAM 0x36D8-0x3747): 0x36D8 (record
# 0xAEB0, the card byte handler) accepts a pending and enabled SIO interrupt while no bulk
# transfer runs; 0x371C (record 0xAECC, the vertical-blank service) a pending and enabled
# vertical blank.

        .org    0x36D8 - KBASE
card_sio_test:
        lui     $v1, 0xBF80
        lw      $v0, I_MASK($v1)
        nop
        andi    $v0, $v0, 0x80
        beq     $v0, $zero, card_sio_test_end
        nop
        lw      $v0, I_STAT($v1)        # 0x36F0
        nop
        andi    $v0, $v0, 0x80
        beq     $v0, $zero, card_sio_test_end
        nop
        lui     $v0, 0x0000             # 0x3704
        lw      $v0, BULK_FLAG($v0)
        nop
        sltiu   $v0, $v0, 1
card_sio_test_end:                      # 0x3714
        jr      $ra
        nop
vblank_test:                            # 0x371C
        lui     $v1, 0xBF80
        lw      $v0, I_MASK($v1)
        nop
        andi    $v0, $v0, 1
        beq     $v0, $zero, vblank_test_end
        nop
        lw      $v0, I_STAT($v1)        # 0x3734
        nop
        andi    $v0, $v0, 1
vblank_test_end:                        # 0x3740
        jr      $ra
        nop
        .if     (. - card_sio_test) - (0x3748 - 0x36D8)
        .error  "card and vblank tests out of place"
        .endif
