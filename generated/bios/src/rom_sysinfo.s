# System information and RAM size set-up (ROM 0xBFC06220-0xBFC06323): the selector through the
# fifteen-word table at 0xBFC0A2DC, the one-block constant routines, the RAM size word read, and
# the RAM size set-up of the memory control register 0x1F801060 (field bits 8-10).
# The RAM size word is RAM 0x60 (size in MiB). The routine at 0xBFC05E6C, which also returns 0,
# lies with the text routines (rom_text_routines.s).

# ---- 0xBFC06220: a0 selector; jumps to the table's routine with a0 = 4 * selector, or returns
# 0 through 0xBFC06270 for 15 and above ----
        .org    0x6220
sysinfo_select:
        sltiu   $v0, $a0, 15
        beq     $v0, $zero, sysinfo_zero
        sll     $a0, $a0, 2
        lui     $v0, 0xbfc1             # 0xBFC0622C
        addiu   $v0, $v0, -0x5d24       # 0xBFC0A2DC: the table
        addu    $v0, $v0, $a0
        lw      $v0, 0($v0)
        nop
        jr      $v0                     # returns to the selector's caller
        nop

# ---- 0xBFC06248: the image's version date ----
sysinfo_version:
        lui     $v0, 0x2026
        jr      $ra
        addiu   $v0, $v0, 0x101

# ---- 0xBFC06254: the word after the table ----
sysinfo_block:
        lui     $v0, 0xbfc1
        jr      $ra
        addiu   $v0, $v0, -0x5ce8       # 0xBFC0A318

# ---- 0xBFC06260: processor revision (COP0 register 15) ----
sysinfo_revision:
        mfc0    $v0, $15
        nop
        jr      $ra
        nop

# ---- 0xBFC06270: 0 ----
sysinfo_zero:
        jr      $ra
        addiu   $v0, $zero, 0

# ---- 0xBFC06278: the RAM size in KiB ----
sysinfo_ram_kib:
        lw      $v0, 0x60($zero)
        nop
        jr      $ra
        sll     $v0, $v0, 10

# ---- 0xBFC06288 to 0xBFC062A7: constants ----
sysinfo_0x400:
        jr      $ra
        addiu   $v0, $zero, 0x400
sysinfo_0x200:                          # 0xBFC06290
        jr      $ra
        addiu   $v0, $zero, 0x200
sysinfo_one:                            # 0xBFC06298
        jr      $ra
        addiu   $v0, $zero, 1
sysinfo_three:                          # 0xBFC062A0
        jr      $ra
        addiu   $v0, $zero, 3

# ---- 0xBFC062A8: a0 size in MiB; 2, 4, 8 and 16 set the field (other bits kept), record the
# size and print it; any other size changes nothing and prints the error text. Both texts go
# out through the console's formatted output, which returns to the caller. ----
ram_size_set:
        lui     $v1, 0x1f80
        lw      $a1, 0x1060($v1)
        addiu   $v0, $zero, -0x701      # 0xFFFFF8FF
        addiu   $a2, $zero, 8
        beq     $a0, $a2, ram_size_8
        and     $v0, $a1, $v0
        slti    $a2, $a0, 9             # 0xBFC062C0
        beq     $a2, $zero, ram_size_16
        nop
        addiu   $a1, $zero, 2           # 0xBFC062CC
        beq     $a0, $a1, ram_size_store
        addiu   $a1, $zero, 4
        beq     $a0, $a1, ram_size_store # 0xBFC062D8
        ori     $v0, $v0, 0x400
ram_size_refused:                       # 0xBFC062E0
        lui     $a0, 0xbfc1
        j       0xBFC04F64              # console formatted output
        addiu   $a0, $a0, -0x6618       # 0xBFC099E8
ram_size_16:                            # 0xBFC062EC
        addiu   $v0, $zero, 16
        bne     $a0, $v0, ram_size_refused
        ori     $a1, $a1, 0x700
        sw      $a1, 0x1060($v1)        # 0xBFC062F8
        b       ram_size_record
        addiu   $v0, $zero, 0
ram_size_8:                             # 0xBFC06304
        ori     $v0, $v0, 0x300
ram_size_store:                         # 0xBFC06308
        sw      $v0, 0x1060($v1)
        addiu   $v0, $zero, 0
ram_size_record:                        # 0xBFC06310
        sw      $a0, 0x60($zero)
        or      $a1, $a0, $zero
        lui     $a0, 0xbfc1
        j       0xBFC04F64
        addiu   $a0, $a0, -0x65ec       # 0xBFC09A14
