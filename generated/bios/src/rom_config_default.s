# The boot sequence's configuration value with its default (ROM 0xBFC0748C-0xBFC074C7), in the
# words the expansion-region check leaves free. The boot sequence clears the three configuration
# words before it parses the file; a key the file lacks, or a value of 0 (no threads, no
# notification records, no stack), would leave the kernel without them, so such a word gets the
# default from 0xBFC095F8 instead.

# ---- 0xBFC0748C: a0 = the configuration word (0xAE88, 0xAE8C or 0xAE90), a1 = its key; parses
# it as 0xBFC06AE4 does, then puts the default in place of a 0 ----
        .org    0x748c
rom_config_value_or_default:
        addiu   $sp, $sp, -24
        sw      $ra, 20($sp)
        jal     0xBFC06AE4
        sw      $a0, 16($sp)
        lw      $a0, 16($sp)            # 0xBFC0749C
        lw      $ra, 20($sp)
        lw      $v0, 0($a0)
        lui     $v1, 0xbfc0
        bne     $v0, $zero, rom_config_value_or_default_end
        addu    $v1, $v1, $a0
        lw      $v1, -0x1890($v1)       # 0xBFC074B4: the default, 0xBFC095F8 + (a0 - 0xAE88)
        nop
        sw      $v1, 0($a0)
rom_config_value_or_default_end:        # 0xBFC074C0
        jr      $ra
        addiu   $sp, $sp, 24
