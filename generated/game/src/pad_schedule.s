# The pad library's port lookup, schedule and reply hooks, 0x80027740-0x80027ADB. The schedule hook
# makes the command of a record's configuration step pending before its exchange; the reply hook
# hands the reply to the game's buffer, notices a changed controller and moves the step on.
        .org    0x80027740 - 0x80010000
func_80027740:                          # 80027740: a0 a port number byte; v0 its record
        andi    $a0, $a0, 0xF0
        beq     $a0, $zero, 1f
        lui     $v0, 0x800D
        b       2f
        addiu   $v0, $v0, -0x48B4       # 800CB74C: port 2
1:      addiu   $v0, $v0, -0x49A4       # 800CB65C: port 1
2:      jr      $ra
        nop

func_80027760:                          # 80027760: a0 the record; v0 0
        addiu   $sp, $sp, -0x18
        sw      $s0, 0x10($sp)
        lw      $v0, 0x3C($a0)
        sw      $ra, 0x14($sp)
        addu    $s0, $a0, $zero
        lbu     $v1, 0($v0)             # the last reply's identification
        addiu   $v0, $zero, 0xF3
        bne     $v1, $v0, 3f
        nop
        lbu     $v0, 0xE8($s0)          # in configuration mode: ctrl_type
        nop
        beq     $v0, $zero, 2f
        lbu     $v1, 0x46($s0)
        addiu   $v0, $zero, 0xFF
        bne     $v1, $v0, 1f
        lbu     $v1, 0x49($s0)          # cfg_status
        addu    $a0, $s0, $zero         # finished: switch it back
        jal     func_80026760
        addu    $a1, $zero, $zero
        b       94f
        addu    $v0, $zero, $zero
1:      addiu   $v0, $zero, 2
        bne     $v1, $v0, 3f
        nop
2:      lui     $v0, 0x8003
        lw      $v0, 0x5DB8($v0)        # forget
        nop
        jalr    $v0
        addu    $a0, $s0, $zero
3:      lbu     $v1, 0x46($s0)          # by the step
        addiu   $v0, $zero, 1
        beq     $v1, $v0, 5f
        sltiu   $v0, $v1, 2
        bne     $v0, $zero, 9f
        addiu   $v0, $zero, 0xFE
        beq     $v1, $v0, 6f
        addiu   $v0, $zero, 0xFF
        beq     $v1, $v0, 9f
        nop
        lw      $v0, 0x14($s0)          # build_cmd_fn
        nop
        beq     $v0, $zero, 4f
        nop
        jalr    $v0
        addu    $a0, $s0, $zero
        b       91f
        addu    $v0, $zero, $zero
4:      jal     func_80025EC0           # the probe's
        addu    $a0, $s0, $zero
        b       92f
        addu    $v0, $zero, $zero
5:      addu    $a0, $s0, $zero         # into configuration mode
        jal     func_80026760
        addiu   $a1, $zero, 1
        b       93f
        addu    $v0, $zero, $zero
6:      addu    $a0, $s0, $zero         # back out of it
        jal     func_80026760
        addu    $a1, $zero, $zero
        nop
9:      addu    $v0, $zero, $zero
91:     nop                             # each call's way out comes in at its own word, v0 0
92:     nop
93:     nop
94:     .fill   (func_80027760 + 0x110 - 0x10 - .) / 4, 4, 0
        lw      $ra, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x18

# Registers: a1 the identification byte, a2 the controller type before this reply, a3 the copy's
# index.
func_80027870:                          # 80027870: a0 the record
        addiu   $sp, $sp, -0x18
        sw      $s0, 0x10($sp)
        sw      $ra, 0x14($sp)
        addu    $s0, $a0, $zero
        lw      $v0, 0x3C($s0)
        nop
        lbu     $a1, 0($v0)             # the identification
        nop
        andi    $v0, $a1, 0xF0
        bne     $v0, $zero, 1f
        addiu   $v1, $zero, 0xFF
        lw      $v0, 0x30($s0)          # nothing answered
        nop
        sb      $v1, 0($v0)
        sb      $zero, 1($v0)
        sb      $zero, 0xE8($s0)
        sb      $zero, 0x35($s0)
        lui     $v0, 0x8003
        lw      $v0, 0x5DB8($v0)
        nop
        jalr    $v0
        addu    $a0, $s0, $zero
        b       991f
        nop
1:      lbu     $a2, 0xE8($s0)          # ctrl_type
        srl     $v0, $a1, 4
        sb      $v0, 0xE8($s0)
        addiu   $v1, $zero, 0xF
        bne     $v0, $v1, 2f
        nop
        b       41f                     # configuration mode: the type kept, nothing delivered
        sb      $a2, 0xE8($s0)
2:      lw      $v0, 0x30($s0)          # delivered
        nop
        sb      $zero, 0($v0)
        sb      $a1, 1($v0)
        lbu     $v1, 0x44($s0)          # rx_count
        nop
        sb      $v1, 0x35($s0)          # rx_len
        addiu   $a3, $zero, 2
3:      lbu     $v1, 0x44($s0)
        nop
        slt     $v0, $a3, $v1
        beq     $v0, $zero, 4f
        nop
        lw      $v0, 0x3C($s0)
        lw      $v1, 0x30($s0)
        addu    $v0, $v0, $a3
        lbu     $v0, 0($v0)
        addu    $v1, $v1, $a3
        sb      $v0, 0($v1)
        b       3b
        addiu   $a3, $a3, 1
41:     nop                             # the copy's end and the configuration-mode reply
4:      lw      $v0, 0x3C($s0)          # the same controller?
        nop
        lbu     $v0, 1($v0)
        nop
        bne     $v0, $zero, 61f
        lbu     $v1, 0x46($s0)
        addiu   $v0, $zero, 1
        bne     $v1, $v0, 5f
        nop
        lw      $v0, 0x14($s0)
        nop
        beq     $v0, $zero, 62f
        nop
5:      lbu     $v0, 0x50($s0)          # cfg_keep
        nop
        bne     $v0, $zero, 6f
        nop
        b       7f
        lui     $v0, 0x8003
61:     nop                             # the three ways to the type test
62:     nop
6:      lbu     $v0, 0xE8($s0)
        nop
        beq     $v0, $a2, 8f
        lui     $v0, 0x8003
7:      lw      $v0, 0x5DB8($v0)        # forget it
        nop
        jalr    $v0
        addu    $a0, $s0, $zero
8:      lbu     $v1, 0x46($s0)          # the step
        addiu   $v0, $zero, 0xFF
        beq     $v1, $v0, 99f
        sb      $zero, 0x4A($s0)        # retry_count
        beq     $v1, $zero, 10f
        nop
        lbu     $v0, 0x37($s0)          # a plain poll moves no step
        nop
        beq     $v0, $zero, 992f
        nop
10:     addiu   $v0, $v1, -2
        sltiu   $v0, $v0, 0xFC
        beq     $v0, $zero, 111f
        lw      $v0, 0x3C($s0)          # a table step needs configuration mode
        nop
        lbu     $v1, 0($v0)
        addiu   $v0, $zero, 0xF3
        beq     $v1, $v0, 11f
        lui     $v0, 0x8003
        lw      $v0, 0x5DB8($v0)
        nop
        jalr    $v0
        addu    $a0, $s0, $zero
        b       993f
        nop
111:    nop                             # the fixed steps, and a table step in configuration mode
11:     lbu     $v1, 0x46($s0)
        addiu   $v0, $zero, 1
        bne     $v1, $v0, 12f
        nop
        sb      $zero, 0x47($s0)        # in configuration mode: the information next
        addiu   $v0, $zero, 2
        b       994f
        sb      $v0, 0x46($s0)
12:     bne     $v1, $zero, 13f
        addiu   $v0, $zero, 1
        sb      $v0, 0x49($s0)          # the sequence starts
        b       995f
        sb      $v0, 0x46($s0)
13:     addiu   $v0, $zero, 0xFE
        bne     $v1, $v0, 14f
        addiu   $v0, $zero, 0xFF
        b       996f
        sb      $v0, 0x46($s0)          # finished
14:     lw      $v0, 0x18($s0)          # reply_fn
        nop
        beq     $v0, $zero, 15f
        addu    $a0, $s0, $zero
        jalr    $v0
        nop
        b       16f
        nop
15:     jal     func_80025F44           # the probe's
        addu    $a0, $s0, $zero
16:     lbu     $v1, 0x46($s0)
        nop
        addu    $v1, $v1, $v0
        sb      $v1, 0x46($s0)
        .fill   (func_80027870 + 0x26C - 0x10 - 0x18 - .) / 4, 4, 0
991:    nop                             # each way out comes in at its own word
992:    nop
993:    nop
994:    nop
995:    nop
996:    nop
99:     lw      $ra, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x18
