# The CD-ROM driver's two handler records (0xBFC03D0C-0xBFC03DDB): the acknowledge flag swap, the
# install through C(0x02) and the removal through C(0x03).
#
# Record 1 at RAM 0x5EC8 (handler 0xA14, check 0xA8C) and record 2 at 0x5EB8 (handler 0xA50,
# check 0x978), both at priority 0; their fourth words are never written. The flags at 0x5ED8
# (CD-ROM) and 0x5EDC (DMA) tell the two handlers to acknowledge their interrupt line.

# ---- 0xBFC03D0C: a0 = flag (0 CD-ROM, 1 DMA, not checked), a1 = new value; v0 = the old ----
        .org    0x3d0c
cd_ack_flag_swap:
        lui     $v0, 0
        addiu   $v0, $v0, 0x5ED8
        sll     $a0, $a0, 2
        addu    $a0, $a0, $v0
        lw      $v0, 0($a0)
        jr      $ra
        sw      $a1, 0($a0)

# ---- 0xBFC03D28: both records filled (next 0) and pushed, record 1 first; the second push is
# a tail call ----
cd_handlers_install:
        addiu   $sp, $sp, -24
        lui     $v1, 0
        sw      $zero, 0x5EC8($v1)
        sw      $ra, 20($sp)
        addiu   $v0, $zero, 0xA14
        sw      $v0, 0x5ECC($v1)
        addiu   $v0, $zero, 0xA8C
        sw      $v0, 0x5ED0($v1)
        addiu   $t1, $zero, 2
        addiu   $t9, $zero, 0xC0
        or      $a0, $zero, $zero
        lui     $a1, 0
        addiu   $a1, $a1, 0x5EC8
        jalr    $t9                     # 0xBFC03D5C: C(0x02)
        nop
        lui     $v1, 0                  # 0xBFC03D64
        sw      $zero, 0x5EB8($v1)
        addiu   $v0, $zero, 0xA50
        sw      $v0, 0x5EBC($v1)
        addiu   $v0, $zero, 0x978
        sw      $v0, 0x5EC0($v1)
        addiu   $t1, $zero, 2
        lw      $ra, 20($sp)
        or      $a0, $zero, $zero
        addiu   $t9, $zero, 0xC0
        lui     $a1, 0
        addiu   $a1, $a1, 0x5EB8
        addiu   $sp, $sp, 24
        jr      $t9                     # C(0x02) returns to the install's caller
        nop

# ---- 0xBFC03DA0: both records unlinked, record 1 first; the second unlink is a tail call ----
cd_handlers_remove:
        addiu   $sp, $sp, -24
        sw      $ra, 20($sp)
        addiu   $t1, $zero, 3
        addiu   $a1, $zero, 0x5EC8
        or      $a0, $zero, $zero
        addiu   $t9, $zero, 0xC0
        jalr    $t9                     # 0xBFC03DB8: C(0x03)
        nop
        addiu   $t1, $zero, 3           # 0xBFC03DC0
        lw      $ra, 20($sp)
        addiu   $a1, $zero, 0x5EB8
        or      $a0, $zero, $zero
        addiu   $t9, $zero, 0xC0
        jr      $t9
        addiu   $sp, $sp, 24
