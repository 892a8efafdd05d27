# The ROM library's end and initialisation routines (ROM 0xBFC09108-0xBFC09197).

# ---- 0xBFC09108: end: a0 = exit code; 0 spins here after the end hook, others in 0xBFC08390 ----
        .org    0x9108
rom_end:
        addiu   $sp, $sp, -0x18
        beq     $a0, $zero, rom_end_hook
        sw      $ra, 0x14($sp)
        jal     rom_halt                # 0xBFC09114: never returns
        nop
rom_end_hook:                           # 0xBFC0911C
        jal     rom_hook_8388
        nop
rom_end_spin:                           # 0xBFC09124
        b       rom_end_spin
        nop

# ---- 0xBFC0912C: initialisation: the start-up hooks, the banner, the start-up tables, then boot
# main with a0 = a1 = a2 = 0 and, should it return, the exit routine with its result ----
        .org    0x912c
rom_init:
        addiu   $sp, $sp, -0x18
        sw      $ra, 0x14($sp)
        jal     rom_hook_8370
        nop
        jal     rom_hook_8398           # 0xBFC0913C
        nop
        jal     rom_hook_8330           # 0xBFC09144
        nop
        lui     $a0, %hi(rom_banner)    # 0xBFC0914C
        jal     rom_put_string
        addiu   $a0, $a0, %lo(rom_banner)
        jal     rom_run_tables          # 0xBFC09158
        nop
        jal     rom_hook_8378           # 0xBFC09160
        nop
        jal     rom_hook_83a0           # 0xBFC09168
        nop
        jal     rom_hook_8380           # 0xBFC09170
        nop
        jal     rom_hook_83a8           # 0xBFC09178
        nop
        or      $a0, $zero, $zero       # 0xBFC09180
        or      $a1, $zero, $zero
        jal     rom_boot_main
        or      $a2, $zero, $zero
        jal     rom_exit                # 0xBFC09190
        or      $a0, $v0, $zero
