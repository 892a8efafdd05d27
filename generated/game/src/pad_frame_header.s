# The pad library's frame header steps, 0x800268C8-0x80026BAF: the first four of the five
# exchange steps of the step table 0x80035E3C (the address byte, the command byte, the third
# byte with the byte count, the first transmitted byte with the 0x5A check). Each takes the port
# record in a0, keeps it in s0 and reaches the port's own work through the hook words.

        # Fills with nops up to `size` bytes from `start` minus the `tail` bytes still to come;
        # stops the assembly when the code already runs past that point.
        .macro  pad_fill_to start, size, tail=0
        .if     (. - \start) > (\size - \tail)
        .error  "the routine is longer than its room"
        .endif
        .fill   (\start + \size - \tail - .) / 4, 4, 0
        .endm

        # The output preparation test of the record in `rec`: no command pending or just
        # retired, the record its own link or not held, the game's buffer marked valid; then the
        # prepare hook with a0 = the record. Any field that fails goes to `skip`.
        .macro  pad_out_test rec, skip
        lbu     $v0, 0x37(\rec)         # command
        nop
        bne     $v0, $zero, \skip
        nop
        lbu     $v0, 0x38(\rec)         # last_command
        nop
        bne     $v0, $zero, \skip
        nop
        lw      $v0, 0x10(\rec)         # link_port
        nop
        beq     $v0, \rec, 77f
        nop
        lbu     $v0, 0x39(\rec)         # prep_hold
        nop
        bne     $v0, $zero, \skip
        nop
77:     lw      $v0, 0x30(\rec)         # user_buffer
        nop
        lbu     $v0, 0($v0)
        nop
        bne     $v0, $zero, \skip
        lui     $v0, 0x8003
        lw      $v0, 0x5DC0($v0)        # the prepare hook
        nop
        jalr    $v0
        addu    $a0, \rec, $zero
        .endm

        .macro  pad_step_in
        addiu   $sp, $sp, -0x18
        sw      $s0, 0x10($sp)
        sw      $ra, 0x14($sp)
        addu    $s0, $a0, $zero
        .endm
        .macro  pad_step_out
        lw      $ra, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x18
        .endm

        .org    0x800268C8 - 0x80010000
# Step 1: the command for this frame decided, then the address byte 0x01.
func_800268C8:                          # 800268C8
        addiu   $sp, $sp, -0x18
        lui     $v0, 0x8003
        lw      $v0, 0x5DCC($v0)        # the schedule hook
        sw      $s0, 0x10($sp)
        sw      $ra, 0x14($sp)
        jalr    $v0
        addu    $s0, $a0, $zero
        lui     $v1, 0x8003             # 800268E4
        sw      $v0, 0x5E34($v1)        # its result, read again by the next two steps
        lw      $v0, 0x3C($s0)
        addu    $a0, $s0, $zero
        sb      $zero, 0($v0)           # after the hook: it reads the last identification byte
        jal     func_80025958
        addiu   $a1, $zero, -2
        pad_step_out                    # 80026900

# Step 2: the cycle-start hooks (first port only), slots 0 and 1 scheduled, the command byte.
func_80026910:                          # 80026910
        pad_step_in
        lui     $v1, 0x8003
        lw      $v0, 0x5E04($v1)        # the first port
        lw      $v1, 0x5DF4($v1)        # the current port
        nop
        bne     $v0, $v1, 1f
        lui     $v0, 0x8003
        lw      $v0, 0x5DF0($v0)        # the cycle hooks on
        nop
        beq     $v0, $zero, 1f
        lui     $v0, 0x8003
        lw      $v0, 0x5DE4($v0)
        nop
        jalr    $v0
        addu    $a0, $s0, $zero
        lui     $v0, 0x8003
        lw      $v0, 0x5DE0($v0)
        nop
        jalr    $v0                     # a0 as the first hook left it
        nop
1:      lui     $v0, 0x8003
        lw      $v0, 0x5E34($v0)        # the schedule result
        nop
        beq     $v0, $zero, 2f
        lui     $v0, 0x8003
        lw      $v0, 0x5DCC($v0)
        lw      $a0, 0x0C($s0)          # slot 0
        jalr    $v0
        nop
        lui     $v0, 0x8003
        lw      $v0, 0x5DCC($v0)
        lw      $a0, 0x0C($s0)
        jalr    $v0
        addiu   $a0, $a0, 0xF0          # slot 1
2:      lbu     $a1, 0x37($s0)          # the pending command, else the plain poll
        nop
        bne     $a1, $zero, 3f
        nop
        addiu   $a1, $zero, 0x42
3:      jal     func_80025B7C
        addu    $a0, $s0, $zero
        pad_fill_to func_80026910, 0xD8, 0x10
        pad_step_out

# Step 3: slots 2 and 3 scheduled, the third byte; the identification byte's low nibble counts
# the reply's halfwords (0: 32 bytes).
func_800269E8:                          # 800269E8
        pad_step_in
        lui     $v0, 0x8003
        lw      $v0, 0x5E34($v0)
        nop
        beq     $v0, $zero, 1f
        lui     $v0, 0x8003
        lw      $v0, 0x5DCC($v0)
        lw      $a0, 0x0C($s0)
        jalr    $v0
        addiu   $a0, $a0, 0x1E0         # slot 2
        lui     $v0, 0x8003
        lw      $v0, 0x5DCC($v0)
        lw      $a0, 0x0C($s0)
        jalr    $v0
        addiu   $a0, $a0, 0x2D0         # slot 3
1:      lbu     $v0, 0x37($s0)
        addu    $a1, $zero, $zero       # 0 after a command
        bne     $v0, $zero, 2f
        lui     $v0, 0x8003
        lw      $a1, 0x5E00($v0)        # else the group command
2:      jal     func_80025B7C
        addu    $a0, $s0, $zero
        bltz    $v0, 9f
        andi    $v1, $v0, 0x0F
        sll     $v1, $v1, 1
        lui     $v0, 0x8003
        bne     $v1, $zero, 3f
        sw      $v1, 0x5E30($v0)        # the bytes left
        addiu   $v1, $zero, 0x20
        sw      $v1, 0x5E30($v0)
3:      addu    $v0, $zero, $zero
        pad_fill_to func_800269E8, 0xAC, 0x10
9:      pad_step_out

# Step 4: slot mode behind an identification byte 0x8_ of a plain poll with a group command,
# else the record's own output prepared; then the first transmitted byte, whose answer must be
# 0x5A (0 passes too).
func_80026A94:                          # 80026A94
        pad_step_in
        addu    $a1, $zero, $zero       # slot mode 0
        lui     $v0, 0x8003
        lw      $v0, 0x5E00($v0)
        nop
        beq     $v0, $zero, 1f
        nop
        lw      $v0, 0x3C($s0)
        nop
        lbu     $v0, 0($v0)             # the identification byte
        addiu   $v1, $zero, 8
        srl     $v0, $v0, 4
        bne     $v0, $v1, 1f
        nop
        lbu     $v0, 0x37($s0)
        nop
        sltiu   $a1, $v0, 1             # slot mode only for a plain poll
1:      lui     $v0, 0x8003
        bne     $a1, $zero, 2f          # in slot mode the data phase prepares the output
        sw      $a1, 0x5E38($v0)
        pad_out_test $s0, 2f
2:      lui     $v0, 0x8003
        lw      $a1, 0x5E38($v0)
        lw      $v0, 0x5DBC($v0)        # the transmit byte hook
        addu    $a0, $s0, $zero
        jalr    $v0
        nop
        andi    $a1, $v0, 0xFF
        jal     func_80025B7C
        addu    $a0, $s0, $zero
        addiu   $v1, $zero, 0x5A
        beq     $v0, $v1, 9f
        nop
        beq     $v0, $zero, 9f
        nop
        bltz    $v0, 9f
        nop
        addiu   $v0, $zero, -4          # neither 0x5A nor 0
        pad_fill_to func_80026A94, 0x11C, 0x10
9:      pad_step_out
