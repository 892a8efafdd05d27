# The configuration's second pass, 0x800262C0-0x8002675F: once the probe has laid the tables out,
# each exchange asks for one entry (step 2 a mode id, 3 an actuator, 4 a combination and its data
# bytes) and stores the reply; an entry is accepted when two readings in a row agree. The last
# combination ends the configuration (step 0xFE, status 6).
        .org    0x800262C0 - 0x80010000
func_800262C0:                          # 800262C0: the command for the step
        addiu   $sp, $sp, -0x18
        sw      $ra, 0x10($sp)
        lbu     $v1, 0x46($a0)          # cfg_step
        addiu   $v0, $zero, 3
        beq     $v1, $v0, 3f
        sltiu   $v0, $v1, 4
        beq     $v0, $zero, 4f
        addiu   $v0, $zero, 2
        bne     $v1, $v0, 91f
        nop
        jal     func_80026794           # step 2: 0x4C, the mode id of entry cfg_index
        lbu     $a1, 0x47($a0)
        b       92f
        nop
4:      addiu   $v0, $zero, 4
        bne     $v1, $v0, 93f
        nop
        lbu     $v0, 0x48($a0)          # cfg_remaining
        nop
        bne     $v0, $zero, 5f
        nop
        jal     func_800267D4           # an entry's start: 0x47
        lbu     $a1, 0x47($a0)
        b       94f
        nop
5:      jal     func_800267F4           # its continuation: 0x4B
        nop
        b       9f
        nop
3:      jal     func_800267B4           # step 3: 0x46, actuator cfg_index
        lbu     $a1, 0x47($a0)
        nop                             # each way out comes in at its own word
91:     nop
92:     nop
93:     nop
94:     .fill   (func_800262C0 + 0xA8 - 0x10 - .) / 4, 4, 0
9:      lw      $ra, 0x10($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 0x18

# The reply for the step; v0 1 when the step's table is complete. Registers: v1 the reply, a2 the
# entry, t0 the data cursor, a3 the source, t1 its global's base, t2 the bytes the reply carries.
func_80026368:                          # 80026368
        lbu     $v1, 0x46($a0)
        addiu   $v0, $zero, 3
        beq     $v1, $v0, 3f
        sltiu   $v0, $v1, 4
        beq     $v0, $zero, 4f
        addiu   $v0, $zero, 2
        beq     $v1, $v0, 2f
        nop
        jr      $ra
        addiu   $v0, $zero, 1
4:      addiu   $v0, $zero, 4
        beq     $v1, $v0, 40f
        nop
        jr      $ra
        addiu   $v0, $zero, 1

2:      lw      $v1, 0x3C($a0)          # step 2: a mode id
        nop
        lbu     $v0, 2($v1)
        nop
        bne     $v0, $zero, 81f
        lbu     $v0, 3($v1)
        nop
        bne     $v0, $zero, 82f
        lbu     $v0, 4($v1)
        lbu     $a1, 5($v1)
        sll     $v0, $v0, 8
        addu    $v0, $v0, $a1
        lbu     $a1, 0x47($a0)
        lw      $a2, 0($a0)             # mode_table
        sll     $a1, $a1, 1
        addu    $a2, $a2, $a1
        sh      $v0, 0($a2)
        lhu     $v0, 0($a2)             # read back
        lhu     $a1, 0xEE($a0)
        nop
        beq     $v0, $a1, 21f
        nop
        sh      $v0, 0xEE($a0)          # ask for it again
        jr      $ra
        addu    $v0, $zero, $zero
21:     sh      $zero, 0xEE($a0)
        sb      $zero, 0xEB($a0)
        lbu     $v0, 0x47($a0)
        lbu     $v1, 0xE3($a0)          # mode_count
        addiu   $v0, $v0, 1
        sb      $v0, 0x47($a0)
        andi    $v0, $v0, 0xFF
        sltu    $v0, $v0, $v1
        bne     $v0, $zero, 83f
        nop
        sb      $zero, 0x47($a0)
        jr      $ra
        addiu   $v0, $zero, 1

3:      lw      $v1, 0x3C($a0)          # step 3: an actuator
        nop
        lbu     $v0, 2($v1)
        nop
        bne     $v0, $zero, 84f
        lbu     $v0, 3($v1)
        nop
        bne     $v0, $zero, 85f
        lbu     $a1, 0x47($a0)
        lw      $a2, 4($a0)             # actuator_table
        sll     $v0, $a1, 2
        addu    $v0, $v0, $a1
        addu    $a2, $a2, $v0           # the entry, 5 bytes
        lbu     $v0, 0($a2)
        lbu     $a1, 4($v1)
        nop
        bne     $v0, $a1, 311f
        lbu     $v0, 1($a2)
        lbu     $a1, 5($v1)
        nop
        andi    $a1, $a1, 0x7F
        bne     $v0, $a1, 312f
        lbu     $v0, 2($a2)
        lbu     $a1, 6($v1)
        nop
        bne     $v0, $a1, 313f
        lbu     $v0, 3($a2)
        lbu     $a1, 7($v1)
        nop
        bne     $v0, $a1, 314f
        lbu     $v0, 4($a2)
        lbu     $a1, 5($v1)
        nop
        srl     $a1, $a1, 7
        bne     $v0, $a1, 31f
        nop
        b       32f
        sh      $zero, 0xEE($a0)        # all five the same
311:    nop                             # each difference comes in at its own word
312:    nop
313:    nop
314:    nop
31:     ori     $v0, $zero, 0xFFFF
        sh      $v0, 0xEE($a0)
32:     lbu     $v0, 4($v1)
        nop
        sb      $v0, 0($a2)
        lbu     $v0, 5($v1)
        nop
        andi    $v0, $v0, 0x7F
        sb      $v0, 1($a2)
        lbu     $v0, 6($v1)
        nop
        sb      $v0, 2($a2)
        lbu     $v0, 7($v1)
        nop
        sb      $v0, 3($a2)
        lbu     $v0, 5($v1)
        nop
        srl     $v0, $v0, 7
        sb      $v0, 4($a2)
        lhu     $v0, 0xEE($a0)
        nop
        bne     $v0, $zero, 86f
        nop
        sb      $zero, 0xEB($a0)
        lbu     $v0, 0x47($a0)
        lbu     $v1, 0xE9($a0)          # actuator_count
        addiu   $v0, $v0, 1
        sb      $v0, 0x47($a0)
        andi    $v0, $v0, 0xFF
        sltu    $v0, $v0, $v1
        bne     $v0, $zero, 87f
        nop
        sb      $zero, 0x47($a0)
        sb      $zero, 0x48($a0)
        jr      $ra
        addiu   $v0, $zero, 1

40:     lw      $v1, 0x3C($a0)          # step 4: a combination and its data
        nop
        lbu     $v0, 2($v1)
        nop
        beq     $v0, $zero, 41f
        nop
        b       89f
        sb      $zero, 0x48($a0)        # refused: the entry again from its start
41:     lbu     $a1, 0x47($a0)
        lw      $a2, 8($a0)             # comb_table
        sll     $a1, $a1, 3
        addu    $a2, $a2, $a1           # the entry, 8 bytes
        lbu     $v0, 0x48($a0)
        nop
        bne     $v0, $zero, 44f
        nop
        lbu     $v0, 4($v1)             # an entry's start: its length
        nop
        sb      $v0, 0x48($a0)
        sb      $v0, 0($a2)
        lbu     $a1, 0x47($a0)
        nop
        bne     $a1, $zero, 42f
        nop
        lbu     $a1, 0xEA($a0)          # entry 0: behind the table
        lw      $t0, 8($a0)
        sll     $a1, $a1, 3
        b       43f
        addu    $t0, $t0, $a1
42:     lw      $t0, -4($a2)            # behind the entry before, rounded up to a word
        lbu     $a1, -8($a2)
        nop
        addiu   $a1, $a1, 3
        andi    $a1, $a1, 0x1FC
        addu    $t0, $t0, $a1
43:     sw      $t0, 4($a2)
        lui     $t1, 0x800D
        sw      $t0, -0x49BC($t1)       # 800CB644: the write cursor
        addiu   $a3, $v1, 5
        b       45f
        addiu   $t2, $zero, 3
44:     lui     $t1, 0x800D             # a continuation: five more bytes
        lw      $t0, -0x49BC($t1)
        addiu   $a3, $v1, 3
        addiu   $t2, $zero, 5
45:     lbu     $v0, 0x48($a0)          # the copy
        nop
        beq     $v0, $zero, 471f
        nop
        beq     $t2, $zero, 47f
        addiu   $v0, $a0, 0xE3
        sltu    $v0, $t0, $v0
        bne     $v0, $zero, 46f
        nop
        sb      $zero, 0x47($a0)        # past the area: the step from entry 0
        sb      $zero, 0x48($a0)
        jr      $ra
        addu    $v0, $zero, $zero
46:     lbu     $v0, 0($t0)
        lbu     $a1, 0($a3)
        nop
        beq     $v0, $a1, 48f
        ori     $v0, $zero, 0xFFFF
        sh      $v0, 0xEE($a0)          # a byte differs
48:     sb      $a1, 0($t0)
        addiu   $t0, $t0, 1
        addiu   $a3, $a3, 1
        sw      $t0, -0x49BC($t1)
        lbu     $v0, 0x48($a0)
        addiu   $t2, $t2, -1
        addiu   $v0, $v0, -1
        b       45b
        sb      $v0, 0x48($a0)
471:    nop                             # the copy's two ends
47:     lbu     $v0, 0x48($a0)
        nop
        bne     $v0, $zero, 88f
        nop
        lhu     $v0, 0xEE($a0)
        nop
        beq     $v0, $zero, 49f
        nop
        sh      $zero, 0xEE($a0)        # read the entry again and compare
        sb      $zero, 0x48($a0)
        jr      $ra
        addu    $v0, $zero, $zero
49:     lbu     $v0, 0x47($a0)
        lbu     $v1, 0xEA($a0)          # comb_count
        addiu   $v0, $v0, 1
        sb      $v0, 0x47($a0)
        andi    $v0, $v0, 0xFF
        sltu    $v0, $v0, $v1
        beq     $v0, $zero, 50f
        nop
        sb      $zero, 0x48($a0)
        sb      $zero, 0xEB($a0)
        jr      $ra
        addu    $v0, $zero, $zero
50:     addiu   $v0, $zero, 6           # the tables complete
        sb      $v0, 0x49($a0)
        addiu   $v0, $zero, 0xFE
        sb      $v0, 0x46($a0)
        sb      $zero, 0xEB($a0)
        .fill   (func_80026368 + 0x3F8 - 0x48 - .) / 4, 4, 0
81:     jr      $ra                     # the returns of 0, one for each test
        addu    $v0, $zero, $zero
82:     jr      $ra
        addu    $v0, $zero, $zero
83:     jr      $ra
        addu    $v0, $zero, $zero
84:     jr      $ra
        addu    $v0, $zero, $zero
85:     jr      $ra
        addu    $v0, $zero, $zero
86:     jr      $ra
        addu    $v0, $zero, $zero
87:     jr      $ra
        addu    $v0, $zero, $zero
88:     jr      $ra
        addu    $v0, $zero, $zero
89:     jr      $ra
        addu    $v0, $zero, $zero
