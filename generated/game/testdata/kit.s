# Snippets of the fixture kit's own tests: two routines of a small game text, linked at
# 0x80010000. Addresses in the comments are the guest addresses the tests use.
        .set    noreorder
        .set    noat
        .set    nomacro
        .section .game, "ax", @progbits
        .org    0x000
kit_add_one:                            # 80010000: two instructions, v0 = a0 + 1
        jr      $ra
        addiu   $v0, $a0, 1

        .org    0x040
kit_caller:                             # 80010040: v0 = what 80010100 returns + 7
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        jal     0x80010100              # a routine of no snippet: stood in by the tests
        nop
        addiu   $v0, $v0, 7             # 80010050: resume point
        lw      $ra, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 24
