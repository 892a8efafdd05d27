# Fatal stop of the card code (0xBFC0153C-0xBFC0156F): two messages through the formatted output
# 0xBFC091EC, the byte 0 to expansion 2 at 0x1F802081, then a branch to itself for ever.

        .org    0x153c
card_fatal:
        lui     $a1, 0xbfc1
        lui     $a0, 0xbfc1
        addiu   $a2, $zero, 5
        addiu   $a1, $a1, -0x69e0       # 0xBFC09620
        jal     0xBFC091EC
        addiu   $a0, $a0, -0x69c8       # 0xBFC09638
        lui     $a0, 0xbfc1             # 0xBFC01554
        jal     0xBFC091EC
        addiu   $a0, $a0, -0x6990       # 0xBFC09670
        lui     $v0, 0x1f80             # 0xBFC01560
        sb      $zero, 0x2081($v0)
card_fatal_stop:                        # 0xBFC01568
        b       card_fatal_stop
        nop
