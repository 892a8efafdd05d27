# The print entry 0x80017398-0x800173D3: a0 = format, a1-a3 and the caller's stack words from
# sp+0x10 = its arguments. The four registers go to the caller's home words, so that with the
# stack words they make one list, which the formatter 0x80023310 reads from the caller's sp+4.
        .org    0x7398
        .globl  print_entry
print_entry:                            # 80017398
        addiu   $sp, $sp, -0x18
        addiu   $v0, $sp, 0x1C          # the caller's sp+4: the argument list
        sw      $a0, 0x18($sp)
        addiu   $a0, $zero, 1
        sw      $ra, 0x10($sp)
        sw      $a1, 0x1C($sp)
        sw      $a2, 4($v0)
        sw      $a3, 8($v0)
        lw      $a1, 0x18($sp)          # the format
        jal     0x80023310
        addu    $a2, $v0, $zero
        lw      $ra, 0x10($sp)          # 800173C4
        nop
        jr      $ra
        addiu   $sp, $sp, 0x18
