# 0x8001C438-0x8001C52B: string append, a kernel B-function 8 stub and the string length it falls
# into. The three words 0x8001C4DC-0x8001C4E7 between the append and the stub are no code.
        .org    0xC438

# 8001C438: appends the string a1 to the string a0 and returns a0. Returns 0 without writing for
# a null destination, a null source, or two strings that end at the same terminator.
        .globl  func_8001C438
func_8001C438:
        addiu   $sp, $sp, -32
        sw      $s1, 0x14($sp)
        or      $s1, $a0, $zero         # d
        sw      $s2, 0x18($sp)
        or      $s2, $a1, $zero         # s
        sw      $ra, 0x1C($sp)
        beq     $s1, $zero, append_refused
        sw      $s0, 0x10($sp)
append_source:                          # 8001C458
        beq     $s2, $zero, append_exit
        or      $v0, $zero, $zero
append_measure:                         # 8001C460
        jal     0x8001C4F8
        or      $a0, $s1, $zero
append_measured_d:                      # 8001C468
        or      $a0, $s2, $zero
        jal     0x8001C4F8
        addu    $s0, $s1, $v0           # d's terminator
append_measured_s:                      # 8001C474
        addu    $v0, $s2, $v0           # s's terminator
        beq     $s0, $v0, append_refused
        or      $v1, $s1, $zero
append_find_end:                        # 8001C480
        lb      $v0, 0($v1)
        addiu   $s1, $v1, 1
        beq     $v0, $zero, append_at_end
        nop
append_scan:                            # 8001C490
        lb      $v0, 0($s1)
        addiu   $s1, $s1, 1
        bne     $v0, $zero, append_scan
        nop
append_at_end:                          # 8001C4A0
        addiu   $s1, $s1, -1
append_copy:                            # 8001C4A4: the terminator is copied too
        lbu     $v0, 0($s2)
        addiu   $s2, $s2, 1
        sb      $v0, 0($s1)
        bne     $v0, $zero, append_copy
        addiu   $s1, $s1, 1
append_done:                            # 8001C4B8
        b       append_exit
        or      $v0, $v1, $zero
append_refused:                         # 8001C4C0
        or      $v0, $zero, $zero
append_exit:                            # 8001C4C4
        lw      $ra, 0x1C($sp)
        lw      $s2, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 32

        .org    0xC4E8
# 8001C4E8: kernel B-function 8; the kernel returns straight to the caller.
        .globl  func_8001C4E8
func_8001C4E8:
        addiu   $t2, $zero, 0xB0
        jr      $t2
        addiu   $t1, $zero, 8
kernel_b08_next:                        # 8001C4F4: second dispatch entry, falls into the length
        nop

# 8001C4F8: the length of the string a0, 0 for a null address. Leaves v1 = v0 and a0 one past
# the terminator.
        .globl  func_8001C4F8
func_8001C4F8:
        or      $v1, $zero, $zero
        beq     $a0, $zero, length_exit
        or      $v0, $zero, $zero
length_start:                           # 8001C504
        b       length_test
        nop
length_count:                           # 8001C50C
        addiu   $v1, $v1, 1
length_test:                            # 8001C510
        lb      $v0, 0($a0)
        addiu   $a0, $a0, 1
        bne     $v0, $zero, length_count
        nop
length_done:                            # 8001C520
        or      $v0, $v1, $zero
length_exit:                            # 8001C524
        jr      $ra
        nop
