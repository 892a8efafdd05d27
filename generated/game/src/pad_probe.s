# The configuration probe's replies and the table layout, 0x80025F44-0x800262BF. Step 2 reads the
# information block (counts of modes, actuators and combinations and the current mode's index),
# step 3 the current mode's id, step 4 every combination entry's size; each is accepted when two
# replies in a row agree. Confirmed sizes that fit the record's 128 bytes from +0x63 lay out the
# tables and install the table-reading routines.
        .org    0x80025F44 - 0x80010000
func_80025F44:                          # 80025F44: a0 the record; v0 1 the step is complete
        addiu   $sp, $sp, -0x18
        sw      $s0, 0x10($sp)
        sw      $ra, 0x14($sp)
        addu    $s0, $a0, $zero
        lw      $a1, 0x3C($a0)          # the reply
        lbu     $v1, 0x46($a0)          # cfg_step
        addiu   $v0, $zero, 3
        beq     $v1, $v0, 3f
        sltiu   $v0, $v1, 4
        beq     $v0, $zero, 4f
        addiu   $v0, $zero, 2
        beq     $v1, $v0, 2f
        nop
        b       8f
        nop
4:      addiu   $v0, $zero, 4
        beq     $v1, $v0, 40f
        nop
        b       8f
        nop

2:      lbu     $v0, 7($a1)             # step 2: the information block
        nop
        bne     $v0, $zero, 91f
        addu    $v0, $zero, $zero
        lbu     $a0, 3($a1)
        lbu     $v0, 0xE3($s0)          # mode_count
        nop
        bne     $a0, $v0, 211f
        lbu     $a0, 4($a1)
        lbu     $v0, 0xE4($s0)          # mode_index
        nop
        bne     $a0, $v0, 212f
        lbu     $a0, 5($a1)
        lbu     $v0, 0xE9($s0)          # actuator_count
        nop
        bne     $a0, $v0, 21f
        lbu     $a0, 6($a1)
        lbu     $v0, 0xEA($s0)          # comb_count
        nop
        bne     $a0, $v0, 21f
        nop
        b       22f
        sh      $zero, 0xEE($s0)        # the same again: confirmed
211:    nop                             # each difference comes in at its own word
212:    nop
21:     ori     $v0, $zero, 0xFFFF
        sh      $v0, 0xEE($s0)          # last_reading: differs
22:     lbu     $v0, 3($a1)             # the reply kept
        lbu     $a0, 4($a1)
        sb      $v0, 0xE3($s0)
        lbu     $v0, 5($a1)
        sb      $a0, 0xE4($s0)
        lbu     $a0, 6($a1)
        sb      $v0, 0xE9($s0)
        sb      $a0, 0xEA($s0)
        sh      $zero, 0xE6($s0)        # mode_id
        sh      $zero, 0xEC($s0)        # comb_bytes
        lhu     $v0, 0xEE($s0)
        nop
        bne     $v0, $zero, 92f
        addu    $v0, $zero, $zero
        b       8f
        sb      $zero, 0xEB($s0)        # step_mark

3:      lbu     $v0, 2($a1)             # step 3: the current mode's id
        nop
        bne     $v0, $zero, 93f
        addu    $v0, $zero, $zero
        lbu     $v0, 3($a1)
        nop
        bne     $v0, $zero, 94f
        addu    $v0, $zero, $zero
        lbu     $v0, 4($a1)
        lbu     $a0, 5($a1)
        sll     $v0, $v0, 8
        addu    $v0, $v0, $a0
        sh      $v0, 0xE6($s0)          # mode_id
        lhu     $a0, 0xEE($s0)
        nop
        bne     $v0, $a0, 31f
        ori     $a0, $zero, 0xFFFF
        sh      $a0, 0xEE($s0)          # confirmed
        sb      $zero, 0xEB($s0)
        b       8f
        sb      $zero, 0x47($s0)        # cfg_index
31:     b       90f
        sh      $v0, 0xEE($s0)          # the first reading

40:     lbu     $v0, 2($a1)             # step 4: one combination entry's size
        nop
        bne     $v0, $zero, 95f
        addu    $v0, $zero, $zero
        lbu     $v0, 3($a1)
        nop
        bne     $v0, $zero, 96f
        addu    $v0, $zero, $zero
        lbu     $v0, 4($a1)
        lhu     $a0, 0xEC($s0)
        addiu   $v0, $v0, 3
        andi    $v0, $v0, 0x1FC
        addiu   $v0, $v0, 8
        addu    $v0, $a0, $v0
        sh      $v0, 0xEC($s0)          # comb_bytes
        lbu     $v0, 0x47($s0)
        lbu     $v1, 0xEA($s0)
        addiu   $v0, $v0, 1
        sb      $v0, 0x47($s0)          # cfg_index
        andi    $v0, $v0, 0xFF
        sltu    $v0, $v0, $v1
        bne     $v0, $zero, 97f
        addu    $v0, $zero, $zero
        jal     func_800261B4           # the room the tables need
        addu    $a0, $s0, $zero
        slti    $v0, $v0, 129
        bne     $v0, $zero, 41f
        nop
        lui     $v0, 0x8003
        lw      $v0, 0x5DB8($v0)        # too big: forget, then abandon
        nop
        jalr    $v0
        addu    $a0, $s0, $zero
        addiu   $v0, $zero, 0xFE
        sb      $v0, 0x46($s0)
        addiu   $v0, $zero, 2
        b       9f
        sb      $v0, 0x49($s0)
41:     lhu     $v0, 0xEE($s0)
        lhu     $v1, 0xEC($s0)
        nop
        bne     $v0, $v1, 42f
        addiu   $v0, $zero, 0xFF
        sh      $zero, 0xEE($s0)        # the sum repeated: lay the tables out
        sb      $zero, 0xEB($s0)
        sb      $v0, 0x46($s0)          # the step the table gate asks for
        addu    $a0, $s0, $zero
        jal     func_800261EC
        addiu   $a1, $s0, 0x63
        addiu   $v0, $zero, 2
        b       9f
        sb      $v0, 0x46($s0)
42:     sh      $v1, 0xEE($s0)          # another pass over the entries
        sb      $zero, 0x47($s0)
        b       9f
        sh      $zero, 0xEC($s0)
8:      b       10f
        addiu   $v0, $zero, 1
90:     nop
9:      addu    $v0, $zero, $zero
91:     nop                             # each early return comes in at its own word, v0 0
92:     nop
93:     nop
94:     nop
95:     nop
96:     nop
97:     .fill   (func_80025F44 + 0x270 - 0x10 - .) / 4, 4, 0
10:     lw      $ra, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x18

# The room the tables need: the mode ids in whole words, the actuators' 5 bytes each in whole
# words, 4 and the combination bytes.
func_800261B4:                          # 800261B4
        lbu     $v0, 0xE3($a0)
        lbu     $v1, 0xE9($a0)
        addiu   $v0, $v0, 1
        srl     $v0, $v0, 1
        sll     $v0, $v0, 2
        sll     $t0, $v1, 2
        addu    $t0, $t0, $v1
        addiu   $t0, $t0, 3
        andi    $t0, $t0, 0xFFC
        lhu     $v1, 0xEC($a0)
        addu    $v0, $v0, $t0
        addiu   $v0, $v0, 4
        jr      $ra
        addu    $v0, $v0, $v1

# Lays the three tables out in the area a1 (from a word boundary) and installs the table-reading
# routines; v0 1 when it did. Refused without an area, with tables already laid out, or when the
# table gate answers non-zero.
func_800261EC:                          # 800261EC
        addiu   $sp, $sp, -0x20
        sw      $s1, 0x14($sp)
        addu    $s1, $a1, $zero
        sw      $s0, 0x10($sp)
        sw      $ra, 0x18($sp)
        beq     $s1, $zero, 9f
        addu    $s0, $a0, $zero
        lw      $v0, 4($s0)             # actuator_table
        nop
        bne     $v0, $zero, 91f
        addu    $v0, $zero, $zero
        lui     $v0, 0x8003
        lw      $v0, 0x5DD0($v0)        # the table gate
        nop
        jalr    $v0
        addu    $a1, $s1, $zero
        bne     $v0, $zero, 9f
        addiu   $v0, $zero, 4
        sb      $v0, 0x49($s0)          # cfg_status: tables being read
        addiu   $v0, $zero, 1
        sb      $v0, 0x46($s0)
        lui     $v0, 0x8002
        addiu   $v1, $v0, 0x62C0
        sw      $v1, 0x14($s0)          # build_cmd_fn
        addiu   $v1, $v0, 0x6368
        sw      $v1, 0x18($s0)          # reply_fn
        addiu   $v1, $s1, 3
        addiu   $v0, $zero, -4
        and     $v1, $v1, $v0
        sw      $v1, 0($s0)             # mode_table
        lbu     $v0, 0xE3($s0)
        sb      $zero, 0x47($s0)
        addiu   $v0, $v0, 1
        srl     $v0, $v0, 1
        sll     $v0, $v0, 2
        addu    $v1, $v1, $v0
        lbu     $v0, 0xE9($s0)
        sw      $v1, 4($s0)             # actuator_table
        sll     $a0, $v0, 2
        addu    $a0, $a0, $v0
        addiu   $a0, $a0, 3
        andi    $a0, $a0, 0xFFC
        addu    $v1, $v1, $a0
        sw      $v1, 8($s0)             # comb_table
        b       10f
        addiu   $v0, $zero, 1
9:      addu    $v0, $zero, $zero
91:     .fill   (func_800261EC + 0xD4 - 0x14 - .) / 4, 4, 0     # tables there already: v0 0
10:     lw      $ra, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x20
