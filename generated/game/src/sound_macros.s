# The sound library's settling loop after its register writes: a multiplier word (starting at 1)
# multiplied by 13 and a pass counter (starting at 0) on the stack, two passes, both words read
# again on every pass. `counter` and `mult` are their offsets from sp; the loop test carries the
# label `test` (numeric), the caller's set-up jumps there.
        .macro  sound_settle_loop counter, mult, test
0:      lw      $v1, \mult($sp)         # the body
        nop
        sll     $v0, $v1, 1
        addu    $v0, $v0, $v1
        sll     $v0, $v0, 2
        addu    $v0, $v0, $v1
        sw      $v0, \mult($sp)
        lw      $v0, \counter($sp)
        nop
        addiu   $v0, $v0, 1
        sw      $v0, \counter($sp)
\test:  lw      $v0, \counter($sp)      # the test
        nop
        slti    $v0, $v0, 2
        bne     $v0, $zero, 0b
        nop
        .endm
