# Support routines of the kernel's pad and memory-card driver and of the boot code's card
# routines (ROM 0xBFC07578-0xBFC0795B): the card wait reset and the two card waits, the driver
# flag setters, the three card port starters, the channel being served, and the code template
# the kernel's card set-up copies into its own code. The blocks start exactly at the routines'
# resume points; the driver words are those named in kernel_pad_state.s.

        .set    CS_DONE, 0x4C00                 # 1: the boot code's card operation is over
        .set    CS_RESULTS, 0xAE9C              # four result words, set to 1 by the card routines
        .set    CS_RESULTS_END, 0xAEAC
        .set    CS_EVENT_CLASS, 0xF4000001      # memory-card event class
        .set    CS_SECTORS, 0x4C08              # port table: the transfer's a1
        .set    CS_DEVICES, 0x4C10              # the channel
        .set    CS_STEPS, 0x4C18                # the kernel step routine
        .set    CS_BUFFERS, 0x4C28              # the buffer
        .set    CS_STEP_STATE, 0x4C48           # step counter, cleared by every start
        .set    CS_STATUS, 0x4C4C               # port state bytes (bit 0: ready)
        .set    CS_SERVED_PORT, 0x4C54          # the port the kernel driver serves

# ---- 0xBFC07578: the five wait words cleared, then the four card events un-delivered (B0:20);
# the fourth call is a tail call, so its result is ours ----
        .org    0x7578
card_wait_reset:
        addiu   $sp, $sp, -0x20
        sw      $ra, 0x18($sp)
        sw      $s1, 0x14($sp)
        sw      $s0, 0x10($sp)
        sw      $zero, CS_DONE($zero)
        lui     $v0, 0x0001
        sw      $zero, CS_RESULTS - 0x10000($v0)
        sw      $zero, CS_RESULTS + 4 - 0x10000($v0)
        sw      $zero, CS_RESULTS + 8 - 0x10000($v0)
        sw      $zero, CS_RESULTS + 12 - 0x10000($v0)
        lui     $s1, CS_EVENT_CLASS >> 16
        ori     $s1, $s1, CS_EVENT_CLASS & 0xFFFF
        ori     $s0, $zero, 0xB0
        or      $a0, $s1, $zero
        ori     $a1, $zero, 0x0004
        ori     $t1, $zero, 0x20
        jalr    $s0
        nop
        or      $a0, $s1, $zero         # 0xBFC075C0
        ori     $a1, $zero, 0x8000
        jalr    $s0
        ori     $t1, $zero, 0x20
        or      $a0, $s1, $zero         # 0xBFC075D0
        ori     $a1, $zero, 0x2000
        jalr    $s0
        ori     $t1, $zero, 0x20
        or      $a0, $s1, $zero         # 0xBFC075E0
        ori     $a1, $zero, 0x0100
        ori     $t1, $zero, 0x20
        lw      $ra, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        ori     $t9, $zero, 0xB0
        jr      $t9
        addiu   $sp, $sp, 0x20

# ---- 0xBFC07604: waits for the done word (1) or any result word (0), then the reset; no
# time-out. a0 points at the result words, a2 walks them; v0 holds the done word (0) while the
# result words are tested, and that zero is the result ----
        .org    0x7604
card_wait_done:
        addiu   $sp, $sp, -0x18
        sw      $ra, 0x14($sp)
        lui     $a0, 0x0001
        addiu   $a0, $a0, CS_RESULTS - 0x10000
card_wait_done_poll:                    # 0xBFC07614
        lw      $v0, CS_DONE($zero)
        nop
        beq     $v0, $zero, card_wait_done_results
        nop
        jal     card_wait_reset         # 0xBFC07624
        nop
        ori     $v0, $zero, 1           # 0xBFC0762C
card_wait_done_exit:                    # 0xBFC07630
        lw      $ra, 0x14($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 0x18
card_wait_done_results:                 # 0xBFC07640
        or      $a2, $a0, $zero
card_wait_done_next:                    # 0xBFC07644
        lw      $v1, 0($a2)
        addiu   $a2, $a2, 4
        beq     $v1, $zero, card_wait_done_zero
        xori    $t0, $a2, CS_RESULTS_END  # 0 once the fourth word is tested
        sw      $v0, 0x10($sp)          # 0xBFC07654
        jal     card_wait_reset
        nop
        lw      $v0, 0x10($sp)          # 0xBFC07660
        b       card_wait_done_exit
        nop
card_wait_done_zero:                    # 0xBFC0766C
        beq     $t0, $zero, card_wait_done_poll
        nop
        b       card_wait_done_next     # 0xBFC07674
        nop

# ---- 0xBFC0767C: waits for the done word (0) or the first set result word k (1-4), then the
# reset; no time-out. a2 walks the result words and a1 counts k, kept at sp+0x10 across the
# reset ----
        .org    0x767c
card_wait_which:
        addiu   $sp, $sp, -0x18
        sw      $ra, 0x14($sp)
        lui     $a0, 0x0001
        addiu   $a0, $a0, CS_RESULTS - 0x10000
        nop
        nop
card_wait_which_poll:                   # 0xBFC07694
        lw      $v0, CS_DONE($zero)
        nop
        beq     $v0, $zero, card_wait_which_results
        or      $a2, $a0, $zero
        jal     card_wait_reset         # 0xBFC076A4
        nop
        or      $v0, $zero, $zero       # 0xBFC076AC
card_wait_which_exit:                   # 0xBFC076B0
        lw      $ra, 0x14($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 0x18
card_wait_which_results:                # 0xBFC076C0
        ori     $a1, $zero, 1
card_wait_which_next:                   # 0xBFC076C4
        lw      $v1, 0($a2)
        addiu   $a2, $a2, 4
        beq     $v1, $zero, card_wait_which_zero
        slti    $v0, $a1, 4             # 0 once the fourth word is tested
        jal     card_wait_reset         # 0xBFC076D4
        sw      $a1, 0x10($sp)
        b       card_wait_which_exit    # 0xBFC076DC
        lw      $v0, 0x10($sp)
card_wait_which_zero:                   # 0xBFC076E4
        beq     $v0, $zero, card_wait_which_poll
        addiu   $a1, $a1, 1
        b       card_wait_which_next    # 0xBFC076EC
        nop

# ---- 0xBFC076F4: code template: a call of the driver routine at RAM 0x3554. The kernel's card
# set-up copies these four words into its code at 0x281C; no ROM code runs into them ----
card_call_template:
        lui     $v0, 0x0000
        addiu   $v0, $v0, 0x3554
        jalr    $v0
        nop

# ---- 0xBFC07704-0xBFC0775F: driver flag setters; v0 keeps the address build ----
        .macro  card_flag_set name, at, word
        .org    \at
\name:
        lui     $v0, 0x0001
        ori     $v1, $zero, 1
        jr      $ra
        sw      $v1, \word - 0x10000($v0)
        .endm

        card_flag_set vblank_ack_inhibit_set, 0x7704, 0xAEF4
        card_flag_set pad_select_pulse_set, 0x7714, 0xAEF0
        card_flag_set pad_tx_mode_set, 0x7724, 0xAEEC
        card_flag_set pad_polling_set, 0x7734, 0xAEE8

        .org    0x7744
pad_polling_clear:
        lui     $v0, 0x0001
        jr      $ra
        sw      $zero, 0xAEE8 - 0x10000($v0)

        .org    0x7750
card_flag_check_off_set:
        lui     $v0, 0x0000
        ori     $v1, $zero, 1
        jr      $ra
        sw      $v1, 0x4C44($v0)

# ---- Card port starters: a0 = channel (port i = a0 / 16, truncated toward zero), a1 = number,
# a2 = buffer. 1: the port was ready and now carries the transfer; 0: refused, nothing written.
# Entry + 0x08 and + 0x0C: the port index; + 0x30: the bound test (bounded starters); + 0x38
# the refusal; + 0x44 the fill (the probe starter: + 0x30 the fill, + 0x8C the refusal). Each
# table word is addressed as %hi/%lo of its base plus 4i ----
        .macro  card_table_store reg, base
        lui     $t1, 0x0000
        addiu   $t1, $t1, \base
        addu    $t1, $t1, $t0
        sw      \reg, 0($t1)
        .endm

        .macro  card_port_start name, at, step, state, bounded
        .org    \at
\name:
        bgez    $a0, 1f
        or      $v1, $a0, $zero
        addiu   $v1, $a0, 15            # + 0x08
1:      sra     $v1, $v1, 4             # + 0x0C: port index
        lbu     $v0, CS_STATUS($v1)
        nop
        andi    $v0, $v0, 1
        nop
        nop
        nop
        .if \bounded
        beq     $v0, $zero, 2f          # not ready
        sltiu   $t4, $a1, 0x401
        bne     $t4, $zero, 3f          # + 0x30: at most 0x400
        nop
2:      or      $v0, $zero, $zero       # + 0x38: refused
        jr      $ra
        nop
3:      sll     $t0, $v1, 2             # + 0x44
        sw      $zero, CS_STEP_STATE($zero)
        card_table_store $a0, CS_DEVICES
        card_table_store $a2, CS_BUFFERS
        ori     $t2, $zero, \step
        card_table_store $t2, CS_STEPS
        card_table_store $a1, CS_SECTORS
        ori     $t3, $zero, \state
        sb      $t3, CS_STATUS($v1)
        ori     $v0, $zero, 1
        jr      $ra
        nop
        .else
        beq     $v0, $zero, 2f          # not ready
        nop
        sll     $t0, $v1, 2             # + 0x30
        sw      $zero, CS_STEP_STATE($zero)
        card_table_store $a0, CS_DEVICES
        card_table_store $zero, CS_BUFFERS
        ori     $t2, $zero, \step
        card_table_store $t2, CS_STEPS
        card_table_store $zero, CS_SECTORS
        sb      $zero, CS_STATUS($v1)
        ori     $v0, $zero, 1
        jr      $ra
        nop
2:      jr      $ra                     # + 0x8C: refused, v0 = 0
        nop
        .endif
        .endm

        card_port_start card_start_read, 0x7760, 0x2B5C, 2, 1
        card_port_start card_start_write, 0x7808, 0x2F44, 4, 1
        card_port_start card_start_probe, 0x78b0, 0x330C, 0, 0

# ---- 0xBFC07944: the channel of the port the kernel driver serves ----
        .org    0x7944
card_current_channel:
        lw      $v0, CS_SERVED_PORT($zero)
        nop
        sll     $v0, $v0, 2
        lw      $v0, CS_DEVICES($v0)
        jr      $ra
        nop
