# Table A takes entries of table B (ROM 0xBFC05C14-0xBFC05C8B): A 0x00-0x09 = B 0x32-0x3B,
# A 0x3B-0x3E = B 0x3C-0x3F, and bit 0 of A 0x0B is set.

        .org    0x5c14
rom_table_share:
        lui     $v1, 0x0000
        addiu   $v1, $v1, 0x49cc        # the B entry read, stepped by the loop
        or      $a0, $v1, $zero         # table B
        lui     $v0, 0x0000
        addiu   $v0, $v0, 0x200         # table A
        or      $a1, $zero, $zero       # byte offset into A
        addiu   $a2, $zero, 40          # ten entries
rom_table_share_loop:                   # 0xBFC05C30
        lw      $t0, 0xc8($v1)          # B 0x32 + n
        addu    $a3, $v0, $a1
        addiu   $a1, $a1, 4
        sw      $t0, 0($a3)
        bne     $a1, $a2, rom_table_share_loop
        addiu   $v1, $v1, 4
        lw      $v1, 0xf0($a0)          # 0xBFC05C48: B 0x3C to A 0x3B
        nop
        sw      $v1, 0xec($v0)
        lw      $v1, 0xf4($a0)          # B 0x3D to A 0x3C
        nop
        sw      $v1, 0xf0($v0)
        lw      $v1, 0xf8($a0)          # B 0x3E to A 0x3D
        nop
        sw      $v1, 0xf4($v0)
        lw      $v1, 0xfc($a0)          # B 0x3F to A 0x3E
        nop
        sw      $v1, 0xf8($v0)
        lw      $v1, 0x2c($v0)          # A 0x0B
        nop
        ori     $v1, $v1, 1
        jr      $ra
        sw      $v1, 0x2c($v0)
