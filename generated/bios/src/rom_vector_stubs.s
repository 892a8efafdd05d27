# The low-RAM stub templates (ROM 0xBFC06950-0xBFC0698F), copied by 0xBFC05B64 to 0x80 and by
# 0xBFC05B24 to 0xA0, 0xB0 and 0xC0, and the jump to kernel call A 0x3F (0xBFC06990).

# ---- 0xBFC06950: exception vector: to the exception entry 0x27AC ----
        .org    0x6950
rom_stub_exception:
        lui     $k0, 0x0000
        addiu   $k0, $k0, 0x27ac
        jr      $k0
        nop

# ---- 0xBFC06960, 0xBFC06970, 0xBFC06980: kernel calls A, B and C: to their dispatchers; the
# fourth word of each is copied with it ----
        .org    0x6960
rom_stub_call_a:
        addiu   $t0, $zero, 0x2a80
        jr      $t0
        nop
        .word   0
        .org    0x6970
rom_stub_call_b:
        addiu   $t0, $zero, 0x2aa0
        jr      $t0
        nop
        .word   0
        .org    0x6980
rom_stub_call_c:
        addiu   $t0, $zero, 0x2ac0
        jr      $t0
        nop
        .word   0

# ---- 0xBFC06990: kernel call A 0x3F with the caller's arguments; it returns to the caller's ra ----
        .org    0x6990
rom_print_a3f:
        addiu   $t2, $zero, 0xa0
        jr      $t2
        addiu   $t1, $zero, 0x3f
