# The addresses of the call tables B and C (ROM 0xBFC05BB0-0xBFC05BFF). Each hands its caller's
# return address to the code-pattern fix-up first, which may rewrite the code there.

# ---- 0xBFC05BB0: returns 0x49CC, the table behind the stub at 0xB0 ----
        .org    0x5bb0
rom_table_b_address:
        addiu   $sp, $sp, -24
        sw      $ra, 20($sp)
        or      $a0, $ra, $zero         # the code the caller returns to
        jal     0xBFC07E84              # code-pattern fix-up, pattern list 0
        addiu   $a1, $zero, 0
        lw      $ra, 20($sp)            # 0xBFC05BC4
        lui     $v0, 0x0000
        addiu   $v0, $v0, 0x49cc
        jr      $ra
        addiu   $sp, $sp, 24

# ---- 0xBFC05BD8: returns 0x494C, the table behind the stub at 0xC0 ----
        .org    0x5bd8
rom_table_c_address:
        addiu   $sp, $sp, -24
        sw      $ra, 20($sp)
        or      $a0, $ra, $zero
        jal     0xBFC07E84              # code-pattern fix-up, pattern list 1
        addiu   $a1, $zero, 1
        lw      $ra, 20($sp)            # 0xBFC05BEC
        lui     $v0, 0x0000
        addiu   $v0, $v0, 0x494c
        jr      $ra
        addiu   $sp, $sp, 24
