# The 16-byte copy, the call and exception stub installers, the exception-return buffer pointer
# setters and three accessors (ROM 0xBFC05AFC-0xBFC05BAF).

# ---- 0xBFC05AFC: copy four words from a0 to a1, ascending; returns 16 ----
        .org    0x5afc
rom_copy16:
        or      $v0, $zero, $zero
        addiu   $v1, $zero, 16
rom_copy16_word:                        # 0xBFC05B04
        addu    $a2, $a0, $v0
        lw      $a3, 0($a2)
        addu    $a2, $a1, $v0
        addiu   $v0, $v0, 4
        bne     $v0, $v1, rom_copy16_word
        sw      $a3, 0($a2)
        jr      $ra                     # 0xBFC05B1C
        nop

# ---- 0xBFC05B24: the call stubs: ROM 0xBFC06960-0xBFC0698F to RAM 0xA0-0xCF ----
        .org    0x5b24
rom_install_call_stubs:
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        lui     $a0, 0xbfc0
        addiu   $a0, $a0, 0x6960
        jal     0xBFC05AFC
        addiu   $a1, $zero, 0xa0
        lui     $a0, 0xbfc0             # 0xBFC05B3C
        addiu   $a0, $a0, 0x6970
        jal     0xBFC05AFC
        addiu   $a1, $zero, 0xb0
        lui     $a0, 0xbfc0             # 0xBFC05B4C
        addiu   $a0, $a0, 0x6980
        lw      $ra, 16($sp)
        addiu   $a1, $zero, 0xc0
        j       0xBFC05AFC              # the last copy returns to the caller
        addiu   $sp, $sp, 24

# ---- 0xBFC05B64: the exception stub: ROM 0xBFC06950-0xBFC0695F to RAM 0x80-0x8F ----
        .org    0x5b64
rom_install_exception_stub:
        lui     $a0, 0xbfc0
        addiu   $a0, $a0, 0x6950
        j       0xBFC05AFC
        addiu   $a1, $zero, 0x80

# ---- 0xBFC05B74: the exception-return buffer pointer (0x4BF8) to its default 0x4B4C ----
        .org    0x5b74
rom_return_buffer_default:
        lui     $v1, 0x0000
        addiu   $v0, $v1, 0x4b4c
        sw      $v0, 0x4bf8($v1)
        jr      $ra
        nop

# ---- 0xBFC05B88: the exception-return buffer pointer to a0; returns 0 ----
        .org    0x5b88
rom_return_buffer_set:
        sw      $a0, 0x4bf8($zero)
        jr      $ra
        or      $v0, $zero, $zero

# ---- 0xBFC05B94: clears the word at a0 + 24 ----
        .org    0x5b94
rom_clear_word24:
        jr      $ra
        sw      $zero, 24($a0)

# ---- 0xBFC05B9C: returns 0 ----
        .org    0x5b9c
rom_return_zero:
        jr      $ra
        or      $v0, $zero, $zero

# ---- 0xBFC05BA4: returns 0xBFC00080 ----
        .org    0x5ba4
rom_return_rom80:
        lui     $v0, 0xbfc0
        jr      $ra
        ori     $v0, $v0, 0x80
