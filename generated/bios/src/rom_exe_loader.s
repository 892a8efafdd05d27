# The executable file loader (ROM 0xBFC06324-0xBFC0648B): header read, header of a named file,
# and the load of a named executable, through the file calls B 0x32 (open), B 0x34 (read) and
# B 0x36 (close). The 2,048-byte header lands at 0x8598; its block at 0x85A8 (60 bytes) goes to
# the caller.

# ---- 0xBFC06324: a0 = open handle, a1 = destination of the block; 1, or 0 for a short read ----
        .org    0x6324
rom_exe_header_read:
        addiu   $sp, $sp, -24
        addiu   $t1, $zero, 0x34
        sw      $ra, 20($sp)
        sw      $a1, 28($sp)
        addiu   $a2, $zero, 0x800
        addiu   $v0, $zero, 0xb0
        lui     $a1, 0x0001
        jalr    $v0                     # B 0x34: 0x800 bytes to 0x8598
        addiu   $a1, $a1, -0x7a68
        slti    $v1, $v0, 0x800         # 0xBFC06348
        bne     $v1, $zero, rom_exe_header_read_end
        or      $v0, $zero, $zero
        lw      $a0, 28($sp)            # 0xBFC06354
        addiu   $a2, $zero, 60
        lui     $a1, 0x0001
        jal     0xBFC085D8              # the block, header bytes 0x10-0x4B
        addiu   $a1, $a1, -0x7a58       # 0x85A8
        addiu   $v0, $zero, 1           # 0xBFC06368
rom_exe_header_read_end:                # 0xBFC0636C
        lw      $ra, 20($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24

# ---- 0xBFC0637C: a0 = file name, a1 = destination of the block; opens, reads the header,
# closes; 1, or 0 ----
        .org    0x637c
rom_exe_header_of:
        addiu   $sp, $sp, -40
        addiu   $t1, $zero, 0x32
        sw      $ra, 36($sp)
        sw      $s1, 32($sp)
        sw      $s0, 28($sp)
        sw      $a1, 44($sp)
        addiu   $s1, $zero, 0xb0
        jalr    $s1                     # B 0x32: open for reading
        addiu   $a1, $zero, 1
        bltz    $v0, rom_exe_header_of_end      # 0xBFC063A0
        or      $s0, $zero, $zero
        lw      $a1, 44($sp)            # 0xBFC063A8
        or      $a0, $v0, $zero
        jal     0xBFC06324
        sw      $v0, 16($sp)
        or      $s0, $v0, $zero         # 0xBFC063B8
        addiu   $t1, $zero, 0x36
        lw      $a0, 16($sp)
        jalr    $s1                     # B 0x36: close
        nop
rom_exe_header_of_end:                  # 0xBFC063CC
        lw      $ra, 36($sp)
        lw      $s1, 32($sp)
        or      $v0, $s0, $zero
        lw      $s0, 28($sp)
        jr      $ra
        addiu   $sp, $sp, 40

# ---- 0xBFC063E4: a0 = file name, a1 = destination of the block; opens, reads the header and
# then the code image to the block's load address (+8) and length (+12), closes, invalidates the
# instruction cache; 1, or 0 when the open or the header read failed ----
        .org    0x63e4
rom_exe_load:
        addiu   $sp, $sp, -40
        addiu   $t1, $zero, 0x32
        sw      $s1, 28($sp)
        sw      $ra, 36($sp)
        sw      $s2, 32($sp)
        sw      $s0, 24($sp)
        or      $s1, $a1, $zero
        addiu   $s2, $zero, 0xb0
        jalr    $s2                     # B 0x32: open for reading
        addiu   $a1, $zero, 1
        bltz    $v0, rom_exe_load_end   # 0xBFC0640C
        or      $s0, $zero, $zero
        or      $a0, $v0, $zero         # 0xBFC06414
        or      $a1, $s1, $zero
        jal     0xBFC06324
        sw      $v0, 16($sp)
        lw      $a0, 16($sp)            # 0xBFC06424
        bne     $v0, $zero, rom_exe_load_image
        or      $s0, $v0, $zero
        addiu   $t1, $zero, 0x36        # 0xBFC06430: short header, close
        jalr    $s2
        nop
rom_exe_load_end:                       # 0xBFC0643C
        lw      $ra, 36($sp)
        lw      $s2, 32($sp)
        lw      $s1, 28($sp)
        or      $v0, $s0, $zero
        lw      $s0, 24($sp)
        jr      $ra
        addiu   $sp, $sp, 40
rom_exe_load_image:                     # 0xBFC06458
        lw      $a1, 8($s1)             # load address
        lw      $a2, 12($s1)            # length
        addiu   $t1, $zero, 0x34
        jalr    $s2                     # B 0x34: the bytes after the header
        sw      $a0, 16($sp)
        addiu   $t1, $zero, 0x36        # 0xBFC0646C
        lw      $a0, 16($sp)
        jalr    $s2                     # B 0x36: close
        nop
        jal     0xBFC057F0              # 0xBFC0647C: instruction-cache invalidation
        nop
        beq     $zero, $zero, rom_exe_load_end  # 0xBFC06484: s0 = 1
        nop
