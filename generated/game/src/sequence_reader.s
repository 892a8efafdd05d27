# The sequence event reader (0x8002E048-0x8002E3F3): one event of the record (a0 access, a1
# sub-sequence, narrowed to signed 16 bits and kept in a0/a1 for the handlers). The byte at the
# loop end address (+0x10, flags 0x001 and 0x400) ends a pass: the end routine 0x8002DE04, -1.
# A status byte stores its channel (+0x17) and, for 0x9n, 0xBn, 0xCn, 0xEn and 0xFn, the running
# status (+0x16; 0xFF for every 0xFn); a data byte is read under the running status. Note on: the
# note, the velocity, the delta time into +0x90, then the handler 0x800CB514; program change,
# pitch bend, meta and control change: the handlers 0x800CB518-0x800CB524; 0xFF 0x2F: the end
# routine, 1. s3 the record, s2 the byte (the note), s4 the velocity, s1/s0 a0/a1 across the
# delta time, s5 the result; a2 the table entry's address until a status byte replaces it.
        .org    0x8002E048 - 0x80010000
seq_read:                               # 0x8002E048
        addiu   $sp, $sp, -48
        sw      $ra, 40($sp)
        sw      $s5, 36($sp)
        sw      $s4, 32($sp)
        sw      $s3, 28($sp)
        sw      $s2, 24($sp)
        sw      $s1, 20($sp)
        sw      $s0, 16($sp)
        sll     $a0, $a0, 16
        sra     $a0, $a0, 16
        sll     $a1, $a1, 16
        sra     $a1, $a1, 16
        sll     $v0, $a0, 2
        lui     $a2, 0x800D
        addiu   $a2, $a2, -0x4A58
        addu    $a2, $a2, $v0
        lw      $v1, 0($a2)
        sll     $v0, $a1, 1
        addu    $v0, $v0, $a1
        sll     $v0, $v0, 2
        subu    $v0, $v0, $a1
        sll     $v0, $v0, 4
        addu    $s3, $v1, $v0
        lw      $t0, 0($s3)
        addu    $s5, $zero, $zero
        lbu     $s2, 0($t0)
        addiu   $t0, $t0, 1
        sw      $t0, 0($s3)
        lw      $v0, 0x98($s3)          # the loop end: playing and loop-point mode
        nop
        andi    $v1, $v0, 0x001
        beq     $v1, $zero, seq_read_status
        andi    $v1, $v0, 0x400
        beq     $v1, $zero, seq_read_status
        nop
        lw      $t1, 0x10($s3)
        nop
        addiu   $t1, $t1, 1
        beq     $t1, $t0, seq_read_loop_end
        nop
        j       seq_read_status
        nop
seq_read_loop_end:
        lbu     $a2, 0($t0)             # the byte after the loop end, passed along
        nop
        jal     0x8002DE04
        nop
        j       seq_read_done           # 0x8002E100
        addiu   $s5, $zero, -1
seq_read_status:
        andi    $v0, $s2, 0x80
        beq     $v0, $zero, seq_read_running
        andi    $v1, $s2, 0x0F
        sb      $v1, 0x17($s3)
        andi    $a2, $s2, 0xF0
        addiu   $v0, $zero, 0xC0
        beq     $a2, $v0, seq_read_program
        slti    $v0, $a2, 0xC1
        beq     $v0, $zero, seq_read_above
        addiu   $v0, $zero, 0x90
        beq     $a2, $v0, seq_read_note
        addiu   $v0, $zero, 0xB0
        beq     $a2, $v0, seq_read_control
        nop
        j       seq_read_ignored
        nop
seq_read_above:
        addiu   $v0, $zero, 0xE0
        beq     $a2, $v0, seq_read_bend
        addiu   $v0, $zero, 0xF0
        beq     $a2, $v0, seq_read_meta
        nop
        j       seq_read_ignored
        nop
seq_read_note:                          # 0x9n: note, velocity, delta time
        addiu   $v0, $zero, 0x90
        sb      $v0, 0x16($s3)
        lw      $t0, 0($s3)
        addu    $s1, $a0, $zero
        lbu     $s2, 0($t0)
        lbu     $s4, 1($t0)
        addiu   $t0, $t0, 2
        sw      $t0, 0($s3)
        addu    $s0, $a1, $zero
        nop
        nop
        nop
        nop
        jal     0x8002CD28
        nop
        j       seq_read_note_delta     # 0x8002E1A0
        nop
seq_read_control:                       # 0xBn: the controller number
        addiu   $v0, $zero, 0xB0
        sb      $v0, 0x16($s3)
        lw      $t0, 0($s3)
        nop
        lbu     $a2, 0($t0)
        addiu   $t0, $t0, 1
        sw      $t0, 0($s3)
        lui     $v0, 0x800D
        j       seq_read_call
        lw      $v0, -0x4ADC($v0)
seq_read_program:                       # 0xCn: the program number
        addiu   $v0, $zero, 0xC0
        sb      $v0, 0x16($s3)
        lw      $t0, 0($s3)
        nop
        lbu     $a2, 0($t0)
        addiu   $t0, $t0, 1
        sw      $t0, 0($s3)
        lui     $v0, 0x800D
        j       seq_read_call
        lw      $v0, -0x4AE8($v0)
seq_read_bend:                          # 0xEn: its first data byte skipped, a2 = 0xE0
        addiu   $v0, $zero, 0xE0
        sb      $v0, 0x16($s3)
        lw      $t0, 0($s3)
        nop
        addiu   $t0, $t0, 1
        j       seq_read_bend_call
        sw      $t0, 0($s3)
seq_read_meta:                          # 0xFn: the meta type
        addiu   $v0, $zero, 0xFF
        sb      $v0, 0x16($s3)
        lw      $t0, 0($s3)
        nop
        lbu     $a2, 0($t0)
        addiu   $t0, $t0, 1
        sw      $t0, 0($s3)
        addiu   $v0, $zero, 0x2F
        bne     $a2, $v0, seq_read_meta_call
        nop
        j       seq_read_end_of_data
        nop
seq_read_ignored:                       # 0x8n, 0xAn, 0xDn
        j       seq_read_done
        nop
seq_read_running:                       # a data byte under the running status
        lbu     $v1, 0x16($s3)
        addiu   $v0, $zero, 0xC0
        beq     $v1, $v0, seq_read_running_program
        slti    $v0, $v1, 0xC1
        beq     $v0, $zero, seq_read_running_above
        addiu   $v0, $zero, 0x90
        beq     $v1, $v0, seq_read_running_note
        addiu   $v0, $zero, 0xB0
        beq     $v1, $v0, seq_read_running_control
        nop
        j       seq_read_unknown
        nop
seq_read_running_above:
        addiu   $v0, $zero, 0xE0
        beq     $v1, $v0, seq_read_bend_call
        addiu   $v0, $zero, 0xFF
        beq     $v1, $v0, seq_read_running_meta
        nop
        j       seq_read_unknown
        nop
seq_read_running_control:
        addu    $a2, $s2, $zero
        lui     $v0, 0x800D
        j       seq_read_call
        lw      $v0, -0x4ADC($v0)
seq_read_running_program:
        addu    $a2, $s2, $zero
        lui     $v0, 0x800D
        j       seq_read_call
        lw      $v0, -0x4AE8($v0)
        nop
        nop
        nop
seq_read_running_note:                  # the note is the byte read
        lw      $t0, 0($s3)
        addu    $s1, $a0, $zero
        lbu     $s4, 0($t0)
        addiu   $t0, $t0, 1
        sw      $t0, 0($s3)
        addu    $s0, $a1, $zero
        jal     0x8002CD28
        nop
seq_read_note_delta:                    # 0x8002E2E4
        sw      $v0, 0x90($s3)
        lui     $v0, 0x800D
        lw      $v0, -0x4AEC($v0)
        addu    $a0, $s1, $zero
        addu    $a1, $s0, $zero
        addu    $a2, $s2, $zero
        addu    $a3, $s4, $zero
        jalr    $v0
        nop
        j       seq_read_done           # 0x8002E308
        nop
seq_read_running_meta:
        addu    $a2, $s2, $zero
        addiu   $v0, $zero, 0x2F
        bne     $a2, $v0, seq_read_meta_call
        nop
        j       seq_read_end_of_data
        nop
seq_read_unknown:                       # a running status of no kind: the byte is dropped
        j       seq_read_done
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
seq_read_bend_call:
        lui     $v0, 0x800D
        lw      $v0, -0x4AE4($v0)
        nop
        jalr    $v0
        nop
        j       seq_read_done           # 0x8002E370
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
seq_read_end_of_data:                   # 0xFF 0x2F
        addiu   $s5, $zero, 1
        nop
        jal     0x8002DE04
        addiu   $a2, $zero, 0x2F
        j       seq_read_done           # 0x8002E3A4
        nop
seq_read_meta_call:
        lui     $v0, 0x800D
        lw      $v0, -0x4AE0($v0)
        nop
        nop
        nop
seq_read_call:
        nop
        jalr    $v0
        nop
seq_read_done:                          # 0x8002E3CC
        addu    $v0, $s5, $zero
        lw      $ra, 40($sp)
        lw      $s5, 36($sp)
        lw      $s4, 32($sp)
        lw      $s3, 28($sp)
        lw      $s2, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 48
