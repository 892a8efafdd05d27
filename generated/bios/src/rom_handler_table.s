# The handler list table (ROM 0xBFC06A38-0xBFC06A8B): 32 bytes from B 0x00, cleared, at 0x100
# with its size at 0x104.

        .org    0x6a38
rom_handler_table:
        addiu   $sp, $sp, -32
        or      $t1, $zero, $zero
        sw      $ra, 28($sp)
        addiu   $v0, $zero, 0xb0
        jalr    $v0                     # B 0x00
        addiu   $a0, $zero, 32
        beq     $v0, $zero, rom_handler_table_end       # 0xBFC06A50
        or      $a0, $v0, $zero
        addiu   $a1, $zero, 32          # 0xBFC06A58
        jal     0xBFC06084              # zero fill
        sw      $a0, 16($sp)
        lw      $a0, 16($sp)            # 0xBFC06A64
        nop
        sw      $a0, 0x100($zero)
        addiu   $v1, $zero, 32
        addiu   $v0, $zero, 0x100
        sw      $v1, 0x104($zero)
rom_handler_table_end:                  # 0xBFC06A7C
        lw      $ra, 28($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 32
