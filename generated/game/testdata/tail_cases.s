# The text tail's translation cases as small routines of a game text linked at 0x80010000, each
# on the data-word form where the case needs it. Addresses in the comments are the guest
# addresses the tests use.
        .set    noreorder
        .set    noat
        .set    nomacro
        .section .game, "ax", @progbits
        .org    0x000
trap_mid_block:                         # 80010000: one block with a word that is no instruction
        addiu   $t0, $zero, 1
        addiu   $t1, $zero, 2
        .word   0xFC000000              # 80010008: primary opcode 0x3F
        addiu   $t2, $zero, 3
        jr      $ra
        nop

        .org    0x040
ignored_opcodes:                        # 80010040: primary opcodes 0x2F, 0x35 and 0x3C do nothing
        addiu   $t0, $zero, 7
        .word   0xBC000000
        .word   0xD4000000
        .word   0xF0000000
        addiu   $t1, $t0, 1
        jr      $ra
        nop

        .org    0x080
shifted_mfhi:                           # 80010080: MFHI with a shift field of 5
        mult    $a0, $a1
        .word   0x00001150              # mfhi v0
        mflo    $v1
        jr      $ra
        nop

        .org    0x0C0
load_delay:                             # 800100C0: the word after the load sees the old v0
        lw      $v0, 0($a0)
        addu    $v1, $v0, $zero
        jr      $ra
        nop

        .org    0x100
branch_in_slot:                         # 80010100: the delay slot's branch is no branch here
        bgtz    $a0, slot_taken
        bgtz    $a1, slot_target
        addiu   $v0, $zero, 1           # 80010108: not taken
        jr      $ra
        nop
        .org    0x120
slot_taken:
        addiu   $v0, $zero, 2           # 80010120: taken
        jr      $ra
        nop
        .org    0x130
slot_target:
        addiu   $v0, $zero, 3           # 80010130: where the slot's branch would lead
        jr      $ra
        nop

        .org    0x180
link_first:                             # 80010180: runs into the next routine
        addiu   $v0, $zero, 5
link_second:                            # 80010184
        addiu   $v1, $zero, 6
        jr      $ra
        nop

        .org    0x1C0
beyond_the_text:                        # 800101C0: a jump past the end of the text
        j       0x8003C98C
        addiu   $v0, $zero, 9

        .org    0x200
system_call:                            # 80010200: the service a0 selects
        syscall
        jr      $ra
        nop

        .org    0x240
call_with_entry_in_slot:                # 80010240: its delay slot is an entry of its own
        jal     0x80010300
delay_slot_entry:                       # 80010244: runs the one word, then links on
        addiu   $v0, $v0, 1
after_the_call:                         # 80010248
        jr      $ra
        nop

        .org    0x300
callee:                                 # 80010300
        jr      $ra
        nop
