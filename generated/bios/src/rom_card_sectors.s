# The fatal halt of the ROM, and the card driver's sector lookups (0xBFC02554-0xBFC0263F).

# ---- 0xBFC02554: two messages (the first with the return address it was entered with), the byte
# 0 to expansion 2 at 0x1F802081, then a branch to itself for ever ----
        .org    0x2554
rom_fatal_halt:
        lui     $a1, 0xbfc1
        lui     $a0, 0xbfc1
        addiu   $sp, $sp, -0x18
        addiu   $a1, $a1, -0x6938       # 0xBFC096C8
        addiu   $a0, $a0, -0x6970       # 0xBFC09690
        sw      $ra, 0x14($sp)
        move    $a2, $ra
        jal     0xBFC091EC
        nop
        lui     $a0, 0xbfc1             # 0xBFC02578
        jal     0xBFC091EC
        addiu   $a0, $a0, -0x6990       # 0xBFC09670
        lui     $v0, 0x1f80             # 0xBFC02584
        sb      $zero, 0x2081($v0)
rom_fatal_halt_stop:                          # 0xBFC0258C
        b       rom_fatal_halt_stop
        nop

# ---- 0xBFC02594: sector map: port a0, first block a1, file sector a2; the card sector, or -1
# when the chain ends first. Block b holds card sectors 64 (b + 1) to 64 (b + 1) + 63. ----
card_sector_map:
        sll     $v1, $a0, 4
        subu    $v1, $v1, $a0
        lui     $a0, 0
        move    $v0, $a1
        addiu   $a0, $a0, 0x4e28
        addiu   $a3, $zero, -1
card_sector_map_block:                  # 0xBFC025AC
        slti    $a1, $a2, 0x40
        beq     $a1, $zero, card_sector_map_link
        nop
        sll     $v0, $v0, 6             # 0xBFC025B8
        addu    $v0, $v0, $a2
        jr      $ra
        addiu   $v0, $v0, 0x40
card_sector_map_link:                   # 0xBFC025C8
        addu    $v0, $v1, $v0
        sll     $v0, $v0, 5
        addu    $v0, $v0, $a0
        lh      $v0, 8($v0)
        addiu   $a2, $a2, -0x40
        bne     $v0, $a3, card_sector_map_block
        nop
        jr      $ra                     # 0xBFC025E4: the chain ended
        nop

# ---- 0xBFC025EC: bad-sector lookup: port a0, card sector a1; 36 + i for the first table word i
# equal to it, else -1 ----
card_bad_sector:
        sll     $v0, $a0, 2
        addu    $v0, $v0, $a0
        lui     $a2, 0
        sll     $a0, $v0, 4
        addiu   $a2, $a2, 0x4c88
        move    $v0, $zero
        addiu   $a3, $zero, 0x14
card_bad_sector_word:                   # 0xBFC02608
        sll     $v1, $v0, 2
        addu    $v1, $v1, $a0
        addu    $v1, $a2, $v1
        lw      $v1, 0($v1)
        addiu   $v0, $v0, 1
        bne     $v1, $a1, card_bad_sector_next
        nop
        addiu   $v0, $v0, -1            # 0xBFC02624
        jr      $ra
        addiu   $v0, $v0, 0x24
card_bad_sector_next:                   # 0xBFC02630
        bne     $a3, $v0, card_bad_sector_word
        nop
        jr      $ra                     # 0xBFC02638
        addiu   $v0, $zero, -1
