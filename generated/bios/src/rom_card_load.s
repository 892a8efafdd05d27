# The card's directory-load start and its three status callbacks (0xBFC01570-0xBFC0175B).

# ---- 0xBFC01570: status word 1 := 1; the event's port, if busy, ends with code 0x8000 ----
        .org    0x1570
card_failed:
        addiu   $sp, $sp, -0x18
        lui     $v0, 1
        addiu   $v1, $zero, 1
        sw      $v1, -0x5164($v0)       # status word 1
        sw      $ra, 0x14($sp)
        addiu   $t1, $zero, 0x58
        addiu   $v0, $zero, 0xb0
        jalr    $v0                     # B(0x58): the unit of the event's port
        nop
        bgez    $v0, card_failed_port   # 0xBFC01594
        sra     $a0, $v0, 4
        addiu   $v0, $v0, 0xf           # 0xBFC0159C
        sra     $a0, $v0, 4
card_failed_port:                  # 0xBFC015A4
        lui     $v1, 0
        sll     $v0, $a0, 2
        addiu   $v1, $v1, 0x4ba4
        addu    $v0, $v0, $v1
        lw      $v0, 0($v0)
        nop
        beq     $v0, $zero, card_failed_idle
        ori     $a1, $zero, 0x8000
        lw      $ra, 0x14($sp)          # 0xBFC015C4
        j       0xBFC00E98
        addiu   $sp, $sp, 0x18
card_failed_idle:                  # 0xBFC015D0
        lw      $ra, 0x14($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 0x18

# ---- 0xBFC015E0: status word 2 := 1; the event's port, if busy, ends with code 0x100 ----
card_timed_out:
        addiu   $sp, $sp, -0x18
        lui     $v0, 1
        addiu   $v1, $zero, 1
        sw      $v1, -0x5160($v0)       # status word 2
        sw      $ra, 0x14($sp)
        addiu   $t1, $zero, 0x58
        addiu   $v0, $zero, 0xb0
        jalr    $v0                     # B(0x58): the unit of the event's port
        nop
        bgez    $v0, card_timed_out_port   # 0xBFC01604
        sra     $a0, $v0, 4
        addiu   $v0, $v0, 0xf           # 0xBFC0160C
        sra     $a0, $v0, 4
card_timed_out_port:                  # 0xBFC01614
        lui     $v1, 0
        sll     $v0, $a0, 2
        addiu   $v1, $v1, 0x4ba4
        addu    $v0, $v0, $v1
        lw      $v0, 0($v0)
        nop
        beq     $v0, $zero, card_timed_out_idle
        addiu   $a1, $zero, 0x100
        lw      $ra, 0x14($sp)          # 0xBFC01634
        j       0xBFC00E98
        addiu   $sp, $sp, 0x18
card_timed_out_idle:                  # 0xBFC01640
        lw      $ra, 0x14($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 0x18

# ---- 0xBFC01650: status word 3 := 1; the event's port, if busy, ends with code 0x2000 ----
card_no_header:
        addiu   $sp, $sp, -0x18
        lui     $v0, 1
        addiu   $v1, $zero, 1
        sw      $v1, -0x515c($v0)       # status word 3
        sw      $ra, 0x14($sp)
        addiu   $t1, $zero, 0x58
        addiu   $v0, $zero, 0xb0
        jalr    $v0                     # B(0x58): the unit of the event's port
        nop
        bgez    $v0, card_no_header_port   # 0xBFC01674
        sra     $a0, $v0, 4
        addiu   $v0, $v0, 0xf           # 0xBFC0167C
        sra     $a0, $v0, 4
card_no_header_port:                  # 0xBFC01684
        lui     $v1, 0
        sll     $v0, $a0, 2
        addiu   $v1, $v1, 0x4ba4
        addu    $v0, $v0, $v1
        lw      $v0, 0($v0)
        nop
        beq     $v0, $zero, card_no_header_idle
        addiu   $a1, $zero, 0x2000
        lw      $ra, 0x14($sp)          # 0xBFC016A4
        j       0xBFC00E98
        addiu   $sp, $sp, 0x18
card_no_header_idle:                  # 0xBFC016B0
        lw      $ra, 0x14($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 0x18

# ---- 0xBFC016C0: start an asynchronous directory load of unit a0: port state 4, frame 0 read into
# the port's frame buffer; 1 when the read was accepted (load step 1), else 0 (port state 0) ----
card_load_start:
        addiu   $sp, $sp, -0x20
        addiu   $a2, $a0, 0xf
        sw      $ra, 0x1c($sp)
        sw      $s2, 0x18($sp)
        sw      $s1, 0x14($sp)
        bltz    $a0, card_load_start_port
        sw      $s0, 0x10($sp)
        move    $a2, $a0                # 0xBFC016DC
card_load_start_port:                   # 0xBFC016E0
        sra     $a2, $a2, 4
        lui     $s0, 0
        sll     $s1, $a2, 2
        addiu   $s0, $s0, 0x4ba4
        lui     $v0, 0
        addu    $s0, $s1, $s0
        addiu   $s2, $zero, 4
        addiu   $v0, $v0, 0x4d28
        sll     $a2, $a2, 7
        sw      $s2, 0($s0)             # port state 4
        addu    $a2, $v0, $a2
        addiu   $t1, $zero, 0x4f
        addiu   $v0, $zero, 0xb0
        jalr    $v0                     # B(0x4F)(unit, 0, frame buffer)
        move    $a1, $zero
        beq     $v0, $zero, card_load_start_refused # 0xBFC0171C
        nop
        lui     $v0, 0                  # 0xBFC01724
        addiu   $v0, $v0, 0x4c80
        addu    $s1, $s1, $v0
        addiu   $v0, $zero, 1
        sw      $s2, 0($s0)
        sw      $v0, 0($s1)             # load step 1
card_load_start_return:                 # 0xBFC0173C
        lw      $ra, 0x1c($sp)
        lw      $s2, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x20
card_load_start_refused:                # 0xBFC01754
        j       card_load_start_return
        sw      $zero, 0($s0)
