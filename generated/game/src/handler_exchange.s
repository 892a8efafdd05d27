# The handler word exchange (0x8002C4C8): a0 = the new word at 0x800CB640; v0 = the old one.
        .org    0x8002C4C8 - 0x80010000
handler_exchange:                       # 8002C4C8
        lui     $v1, 0x800D
        addiu   $v1, $v1, -0x49C0       # 0x800CB640
        lw      $v0, 0($v1)
        jr      $ra
        sw      $a0, 0($v1)
