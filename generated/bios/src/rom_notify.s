# The notification record table (ROM 0xBFC05578-0xBFC057EF): 28-byte records at the address in
# RAM word 0x120 (byte size in 0x124); the status word +4 is 0 free, 0x1000 disabled, 0x2000
# enabled, 0x4000 signalled. A handle is 0xF1000000 | index; only its low 16 bits are used.

# ---- 0xBFC05578: a0 records from the kernel allocation B(0x00), all free; the byte size or 0 ----
        .org    0x5578
rom_notify_setup:
        addiu   $sp, $sp, -32
        sw      $a0, 32($sp)
        sw      $ra, 28($sp)
        or      $a1, $a0, $zero
        lui     $a0, 0xbfc1
        jal     0xBFC04F64              # the record count on the console
        addiu   $a0, $a0, -0x67f0       # 0xBFC09810
        lw      $v1, 32($sp)            # 0xBFC05594
        addiu   $t1, $zero, 0
        sll     $a0, $v1, 3
        subu    $a0, $a0, $v1
        sll     $a0, $a0, 2             # n * 28
        addiu   $v0, $zero, 0xb0
        jalr    $v0
        sw      $a0, 16($sp)
        or      $v1, $v0, $zero         # 0xBFC055B4
        beq     $v1, $zero, rom_notify_setup_done
        or      $v0, $zero, $zero
        lw      $v0, 16($sp)            # 0xBFC055C0
        nop
        addiu   $t0, $zero, 0x100
        sw      $v0, 36($t0)            # 0x124: the size
        sw      $v1, 32($t0)            # 0x120: the table
        addu    $a0, $v1, $v0           # the table's end
rom_notify_setup_test:                  # 0xBFC055D8
        sltu    $t0, $v1, $a0
        bne     $t0, $zero, rom_notify_setup_clear
        nop
rom_notify_setup_done:                  # 0xBFC055E4
        lw      $ra, 28($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 32
rom_notify_setup_clear:                 # 0xBFC055F4
        sw      $zero, 4($v1)
        b       rom_notify_setup_test
        addiu   $v1, $v1, 28

# ---- 0xBFC05600: the index of the first free record, or -1; writes only v0, v1, t0, t1 ----
        .org    0x5600
rom_notify_free:
        addiu   $t1, $zero, 0x100
        lw      $v1, 32($t1)            # 0x120
        lw      $t0, 36($t1)            # 0x124
        or      $v0, $zero, $zero
        nop
        addu    $t0, $v1, $t0           # the table's end
rom_notify_free_test:                   # 0xBFC05618
        sltu    $t1, $v1, $t0
        bne     $t1, $zero, rom_notify_free_record
        nop
        addiu   $v0, $zero, -1          # 0xBFC05624: full
rom_notify_free_done:                   # 0xBFC05628
        jr      $ra
        nop
rom_notify_free_record:                 # 0xBFC05630
        lw      $t1, 4($v1)
        nop
        beq     $t1, $zero, rom_notify_free_done
        addiu   $v1, $v1, 28
        b       rom_notify_free_test    # 0xBFC05640
        addiu   $v0, $v0, 1

# ---- 0xBFC05648: open a record with the words a0 (+0), a1 (+8), a2 (+12), a3 (+16) ----
# Returns its handle, disabled, or -1 when the table is full.
        .org    0x5648
rom_notify_open:
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        or      $t3, $a0, $zero
        jal     0xBFC05600
        or      $t2, $a1, $zero
        addiu   $t0, $zero, -1          # 0xBFC0565C
        nop
        beq     $v0, $t0, rom_notify_open_done
        nop
        lw      $t0, 0x120($zero)       # 0xBFC0566C
        sll     $t1, $v0, 3
        subu    $t1, $t1, $v0
        sll     $t1, $t1, 2
        addu    $t0, $t0, $t1           # the record
        addiu   $t1, $zero, 0x1000
        sw      $t1, 4($t0)
        sw      $t3, 0($t0)
        sw      $t2, 8($t0)
        sw      $a2, 12($t0)
        sw      $a3, 16($t0)
        lui     $t1, 0xf100
        nop
        or      $v0, $v0, $t1
rom_notify_open_done:                   # 0xBFC056A4
        lw      $ra, 16($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24

# The record of the handle a0: v1 = the record, v0 = its status, t0 = the state the routine sets
# or tests.
        .macro  notify_record state
        andi    $v0, $a0, 0xffff
        sll     $v1, $v0, 3
        subu    $v1, $v1, $v0
        sll     $v1, $v1, 2
        lw      $v0, 0x120($zero)
        nop
        addu    $v1, $v0, $v1
        lw      $v0, 4($v1)
        addiu   $t0, $zero, \state
        .endm

# ---- 0xBFC056B4: enable (a free record stays free); returns 1 ----
        .org    0x56b4
rom_notify_enable:
        notify_record 0x2000
        beq     $v0, $zero, rom_notify_enable_done
        nop
        sw      $t0, 4($v1)             # 0xBFC056E0
rom_notify_enable_done:                 # 0xBFC056E4
        jr      $ra
        addiu   $v0, $zero, 1

# ---- 0xBFC056EC: disable (a free record stays free); returns 1 ----
        .org    0x56ec
rom_notify_disable:
        notify_record 0x1000
        beq     $v0, $zero, rom_notify_disable_done
        nop
        sw      $t0, 4($v1)             # 0xBFC05718
rom_notify_disable_done:                # 0xBFC0571C
        jr      $ra
        addiu   $v0, $zero, 1

# ---- 0xBFC05724: close: the record is free; returns 1 ----
        .org    0x5724
rom_notify_close:
        andi    $v0, $a0, 0xffff
        sll     $v1, $v0, 3
        subu    $v1, $v1, $v0
        sll     $v1, $v1, 2
        lw      $v0, 0x120($zero)
        nop
        addu    $v1, $v0, $v1
        sw      $zero, 4($v1)
        jr      $ra
        addiu   $v0, $zero, 1

# ---- 0xBFC0574C: 1 and enabled again when the record was signalled, else 0 and unchanged ----
        .org    0x574c
rom_notify_test:
        notify_record 0x4000
        bne     $v0, $t0, rom_notify_test_done
        or      $v0, $zero, $zero
        addiu   $t0, $zero, 0x2000      # 0xBFC05778
        sw      $t0, 4($v1)
        addiu   $v0, $zero, 1
rom_notify_test_done:                   # 0xBFC05784
        jr      $ra
        nop

# ---- 0xBFC0578C: wait until an enabled record is signalled, enable it again; 1, or 0 when the
# record is neither enabled nor signalled. The status is read again on every round; the
# interrupt checks of the two blocks of a round are where it can change. ----
        .org    0x578c
rom_notify_wait:
        notify_record 0x4000
        beq     $v0, $t0, rom_notify_wait_rearm
        addiu   $t1, $zero, 0x2000
        bne     $v0, $t1, rom_notify_wait_none  # 0xBFC057B8
        nop
rom_notify_wait_poll:                   # 0xBFC057C0
        lw      $v0, 4($v1)
        nop
        bne     $v0, $t0, rom_notify_wait_again
        nop
rom_notify_wait_rearm:                  # 0xBFC057D0
        addiu   $t1, $zero, 0x2000
        sw      $t1, 4($v1)
        jr      $ra
        addiu   $v0, $zero, 1
rom_notify_wait_none:                   # 0xBFC057E0
        jr      $ra
        or      $v0, $zero, $zero
rom_notify_wait_again:                  # 0xBFC057E8
        b       rom_notify_wait_poll
        nop
