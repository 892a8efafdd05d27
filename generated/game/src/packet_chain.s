# The packet-chain routines, each twice: the compaction (its first part walks to the first
# non-empty packet and branches into the second part, which runs only on the first part's
# registers) and the check (its failure paths print and run on into the code after them).
# Tags: word count in bits 24-31, the low 24 bits of the next tag's address in bits 0-23.

# chain_compact FIRST, SECOND
# a0 = destination tag, a1 = the source chain's head tag, a2 = terminator. The non-empty packets
# (two or more words) are hung in chain order in front of what a0's tag linked to.
        .macro  chain_compact first, second
        .globl  \first
\first:
        addiu   $sp, $sp, -8
        sw      $a1, 0($sp)
        lw      $t3, 0($a1)             # the head's tag
        lui     $t0, 0x00FF
        ori     $t0, $t0, 0xFFFF        # link mask
        nor     $t1, $t0, $zero         # word-count mask
        lui     $t4, 0x8000
        and     $t7, $a2, $t0           # the terminator's link
\first\()_walk:                         # +0x20
        and     $t8, $t3, $t0
        srl     $v0, $t3, 24
        sltiu   $v1, $v0, 2
        beq     $v1, $zero, \second     # a non-empty packet: a1 and t3 are its own
        nop
        beq     $t8, $t7, \first\()_none  # +0x34
        or      $a1, $t8, $t4
        lw      $t3, 0($a1)             # +0x3C
        nop
        nop
        nop
        j       \first\()_walk
        nop
\first\()_none:                         # +0x54: nothing to hang
        lw      $a1, 0($sp)
        jr      $ra
        addiu   $sp, $sp, 8

        .globl  \second
\second:
        lw      $t2, 0($a0)             # its old link ends the spliced run
        nop
        and     $t9, $a1, $t0
        nop
        sw      $t9, 0($a0)             # count 0, linked to the first non-empty packet
        nop
        nop
\second\()_next:                        # +0x1C
        beq     $t8, $t7, \second\()_end
        nop
        or      $t6, $t8, $t4           # +0x24
        lw      $t5, 0($t6)
        nop
        and     $t8, $t5, $t0
        srl     $v0, $t5, 24
        sltiu   $v1, $v0, 2
        nop
        nop
        nop
        bne     $v1, $zero, \second\()_next  # an empty packet is passed over
        nop
        and     $v0, $t3, $t1           # +0x50: the previous non-empty packet links here
        and     $v1, $t6, $t0
        or      $v0, $v0, $v1
        sw      $v0, 0($a1)
        addu    $t3, $t5, $zero
        j       \second\()_next
        addu    $a1, $t6, $zero
\second\()_end:                         # +0x6C
        and     $v0, $t3, $t1
        and     $v1, $t2, $t0
        or      $v0, $v0, $v1
        sw      $v0, 0($a1)
        lw      $a1, 0($sp)
        jr      $ra
        addiu   $sp, $sp, 8
        .endm

# chain_check NAME, FAIL_ONCE, FAIL_LOOP
# a0 = head tag, s0 = target, t0 = 0x00FFFFFF, t4 = 0x80000000, the caller's s0 at sp+0 of an
# 8-byte frame. Fails when the head links straight to the target (FAIL_ONCE) or when a packet's
# walk to the target comes back to it (FAIL_LOOP).
        .macro  chain_check name, fail_once, fail_loop
        .globl  \name
\name:
        and     $t5, $s0, $t0           # the target's link
        lw      $t3, 0($a0)
        nop
        nop
        nop
        nop
        nop
        nop
        and     $t3, $t3, $t0           # the head's link
        beq     $t3, $t5, \fail_once
        nop
\name\()_packet:                        # +0x2C: the packet under test
        or      $t6, $t3, $t4
\name\()_step:                          # +0x30
        lw      $t2, 0($t6)
        nop
        and     $t2, $t2, $t0
        nop
        nop
        beq     $t2, $t3, \fail_loop    # back at the packet under test
        nop
        bne     $t2, $t5, \name\()_step  # +0x4C
        or      $t6, $t2, $t4
        or      $t6, $t3, $t4           # +0x54: the target reached; on to the next packet
        lw      $t3, 0($t6)
        nop
        and     $t3, $t3, $t0
        nop
        nop
        bne     $t3, $t5, \name\()_packet
        nop
        lw      $s0, 0($sp)             # +0x74
        jr      $ra
        addiu   $sp, $sp, 8
        .endm

# The first copies (0x80013FF4-0x80014183); the check's failures print and run on into the
# second copy of the node transformer at 0x80014184.
        .org    0x3FF4
        chain_compact func_80013FF4, func_80014054
        chain_check func_800140DC, chain_check_fail_once, chain_check_fail_loop
chain_check_fail_once:                  # 8001415C
        lui     $a0, 0x800B
        addiu   $a0, $a0, -0x4528       # 800ABAD8
        jal     0x80017398
        nop
        nop                             # 8001416C
chain_check_fail_loop:                  # 80014170
        lui     $a0, 0x800B
        addiu   $a0, $a0, -0x44F8       # 800ABB08
        jal     0x80017398
        nop
        nop                             # 80014180: then the transformer's second copy
