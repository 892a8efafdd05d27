# Boot hand-off (ROM 0xBFC07390-0xBFC0742B): the boot driver, the configuration-triple store and
# load, and the empty routine boot main calls before the driver.

# ---- 0xBFC07390: boot driver: builds the two boot paths on its stack, enters the boot sequence ----
        .org    0x7390
rom_boot_driver:
        addiu   $sp, $sp, -0xb8
        sw      $ra, 0xb4($sp)
        lui     $v1, 0xbfc1             # kept across the string calls, which leave it alone
        addiu   $a1, $v1, -0x63e4       # 0xBFC09C1C: the device prefix
        jal     0xBFC06A8C              # string copy into buffer A
        addiu   $a0, $sp, 0x10
        lui     $a1, 0xbfc1             # 0xBFC073A8
        addiu   $a1, $a1, -0x63dc       # 0xBFC09C24: the configuration file name
        jal     0xBFC06AA8              # string append to buffer A
        addiu   $a0, $sp, 0x10
        addiu   $a1, $v1, -0x63e4       # 0xBFC073B8: the device prefix again
        jal     0xBFC06A8C              # string copy into buffer B
        addiu   $a0, $sp, 0x60
        lui     $a1, 0xbfc1             # 0xBFC073C4
        addiu   $a1, $a1, -0x63cc       # 0xBFC09C34: the boot file name
        jal     0xBFC06AA8              # string append to buffer B
        addiu   $a0, $sp, 0x60
        addiu   $a0, $sp, 0x10          # 0xBFC073D4
        jal     0xBFC06C7C              # the boot sequence; it does not come back
        addiu   $a1, $sp, 0x60

# ---- 0xBFC073E0: configuration triple store: 0xAE88 = a1, 0xAE8C = a0, 0xAE90 = a2 ----
        .org    0x73e0
rom_config_store:
        lui     $v0, 0x1
        sw      $a1, -0x5178($v0)
        addiu   $v0, $v0, -0x5178
        sw      $a0, 4($v0)
        jr      $ra
        sw      $a2, 8($v0)

# ---- 0xBFC073F8: configuration triple load, through a2, then a0, then a1 ----
        .org    0x73f8
rom_config_load:
        lui     $v1, 0x1
        addiu   $v1, $v1, -0x5178       # 0xAE88
        lw      $v0, 8($v1)
        nop
        sw      $v0, 0($a2)
        lw      $v0, 4($v1)
        nop
        sw      $v0, 0($a0)
        lw      $v0, 0($v1)
        jr      $ra
        sw      $v0, 0($a1)

# ---- 0xBFC07424: returns at once ----
        .org    0x7424
rom_boot_nothing:
        jr      $ra
        nop
