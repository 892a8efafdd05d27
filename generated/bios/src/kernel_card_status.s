# Card port status queries (RAM 0x350C-0x3553): a0 = port. 0x350C returns the port's status
# byte; 0x3524 waits, without a time limit, until its bit 0 (idle) is set and returns it.

        .org    0x350C - KBASE
card_status:
        lui     $v0, 0x0000
        addiu   $v0, $v0, CARD_STATUS
        addu    $v0, $v0, $a0
        lbu     $v0, 0($v0)
        jr      $ra
        nop
card_status_wait:                       # 0x3524
        lui     $v0, 0x0000
        addiu   $v0, $v0, CARD_STATUS
        addu    $a0, $a0, $v0
card_status_poll:                       # 0x3530
        lbu     $v0, 0($a0)
        nop
        andi    $v1, $v0, 1
        beq     $v1, $zero, card_status_again
        nop
        jr      $ra                     # 0x3544
        nop
card_status_again:                      # 0x354C
        beq     $zero, $zero, card_status_poll
        nop
        .if     (. - card_status) - (0x3554 - 0x350C)
        .error  "card status queries out of place"
        .endif
