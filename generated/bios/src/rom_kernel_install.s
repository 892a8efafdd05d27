# The kernel's installation (ROM 0xBFC05E10-0xBFC05E6B): the kernel image to RAM 0x500 with the
# area after it cleared, and table A from its image inside the kernel to RAM 0x200.

# ---- 0xBFC05E10: copies the length at 0xBFC09604 from 0xBFC1E4D4 to 0x500, then clears the
# length at 0xBFC09608 from 0x4BA0; the fill returns to the caller ----
        .org    0x5e10
rom_kernel_install:
        lui     $v0, 0xbfc1
        lw      $a2, -0x69fc($v0)       # 0xBFC09604
        lui     $a1, 0xbfc2
        addiu   $a1, $a1, -0x1b2c       # 0xBFC1E4D4
        lui     $a0, 0x0000
        addiu   $sp, $sp, -24
        sw      $ra, 20($sp)
        jal     0xBFC085D8              # byte copy
        addiu   $a0, $a0, 0x500
        lui     $v0, 0xbfc1             # 0xBFC05E34
        lw      $ra, 20($sp)
        lui     $a0, 0x0000
        lw      $a2, -0x69f8($v0)       # 0xBFC09608
        or      $a1, $zero, $zero
        addiu   $a0, $a0, 0x4ba0
        j       0xBFC086C4              # byte fill
        addiu   $sp, $sp, 24

# ---- 0xBFC05E54: table A: 0x300 bytes from 0x464C to 0x200; the copy returns to the caller ----
        .org    0x5e54
rom_table_a_install:
        lui     $a1, 0x0000
        addiu   $a1, $a1, 0x464c
        addiu   $a2, $zero, 0x300
        lui     $a0, 0x0000
        j       0xBFC085D8              # byte copy
        addiu   $a0, $a0, 0x200
