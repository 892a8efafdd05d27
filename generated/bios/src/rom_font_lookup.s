# Shift-JIS font lookup (ROM 0xBFC03DE0-0xBFC03EFF): a code's glyph index through the range table
# at 0xBFC0A1B8, and the address of its 30-byte glyph in the ROM font (0xBFC66000 for 0x8140-0x84BE,
# 0xBFC69D68 for 0x889F-0x9872). Range table entries: u16 first code of a run, u16 its glyph
# index; the search starts at entry 1 and ends at the first entry above the code.

# ---- 0xBFC03DE0: a0 code (low 16 bits); the glyph index, or 0 outside 0x8140-0x9872 ----
        .org    0x3de0
font_glyph_index:
        lui     $v0, 0xbfc6
        andi    $a0, $a0, 0xffff
        beq     $v0, $zero, font_glyph_index_other  # never: v0 is the font's address
        ori     $v0, $v0, 0x6000
        lui     $v1, 0xbfc1             # 0xBFC03DF0
        addiu   $v1, $v1, -0x5e48       # 0xBFC0A1B8: the range table
font_glyph_index_range:                 # 0xBFC03DF8
        addiu   $a1, $a0, 0x7ec0
        andi    $a1, $a1, 0xffff
        sltiu   $a1, $a1, 0x1733        # 0x8140-0x9872
        beq     $a1, $zero, font_glyph_index_none
        or      $v0, $zero, $zero
        addiu   $v0, $zero, 1           # 0xBFC03E0C
font_glyph_index_search:                # 0xBFC03E10
        sll     $a1, $v0, 2
        addu    $a1, $v1, $a1
        lhu     $a1, 0($a1)             # first code of entry v0
        nop
        sltu    $a1, $a0, $a1
        beq     $a1, $zero, font_glyph_index_next
        nop
        addiu   $v0, $v0, -1            # 0xBFC03E2C: the entry before
        sll     $v0, $v0, 2
        addu    $v1, $v1, $v0
        lhu     $a1, 2($v1)
        lhu     $v0, 0($v1)
        nop
        addu    $a0, $a0, $a1
        subu    $a0, $a0, $v0
        jr      $ra
        andi    $v0, $a0, 0xffff
font_glyph_index_none:                  # 0xBFC03E54
        jr      $ra
        nop
font_glyph_index_other:                 # 0xBFC03E5C
        lui     $v1, 0xbfc1
        b       font_glyph_index_range
        addiu   $v1, $v1, -0x5f18       # 0xBFC0A0E8: the second range table
font_glyph_index_next:                  # 0xBFC03E68
        b       font_glyph_index_search
        addiu   $v0, $v0, 1

# ---- 0xBFC03E70: a0 code; the glyph's address, or -1 for a code the font lacks ----
font_glyph_address:
        addiu   $v0, $a0, 0x7ec0
        andi    $v0, $v0, 0xffff
        sltiu   $v0, $v0, 0x37f         # 0x8140-0x84BE
        beq     $v0, $zero, font_glyph_address_kanji
        addiu   $v1, $a0, 0x7761
        lui     $a2, 0xbfc6             # 0xBFC03E84: the first part
        addiu   $a2, $a2, 0x6000
        beq     $a2, $zero, font_glyph_address_first_too  # never
        nop
font_glyph_address_call:                # 0xBFC03E94
        addiu   $sp, $sp, -24
        sw      $ra, 20($sp)
        jal     font_glyph_index        # keeps a2
        andi    $a0, $a0, 0xffff
        sll     $v1, $v0, 4             # 0xBFC03EA4: 30 x index
        subu    $v1, $v1, $v0
        sll     $v1, $v1, 1
        lw      $ra, 20($sp)
        addu    $v0, $a2, $v1
        jr      $ra
        addiu   $sp, $sp, 24
font_glyph_address_kanji:               # 0xBFC03EC0
        andi    $v1, $v1, 0xffff
        sltiu   $v1, $v1, 0xfd4         # 0x889F-0x9872
        beq     $v1, $zero, font_glyph_address_none
        addiu   $v0, $zero, -1
        lui     $a2, 0xbfc7             # 0xBFC03ED0: the second part
        addiu   $a2, $a2, -0x6298       # 0xBFC69D68
        bne     $a2, $zero, font_glyph_address_call
        nop
        lui     $a2, 0xbfc6             # 0xBFC03EE0: never reached
        b       font_glyph_address_call
        ori     $a2, $a2, 0x9d68
font_glyph_address_first_too:           # 0xBFC03EEC: never reached
        lui     $a2, 0xbfc6
        b       font_glyph_address_call
        ori     $a2, $a2, 0x6000
font_glyph_address_none:                # 0xBFC03EF8
        jr      $ra
        nop
