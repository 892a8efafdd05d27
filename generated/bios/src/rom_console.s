# The expansion-2 console device (ROM 0xBFC07968-0xBFC07DBB): initialisation, open, receive
# poll, transfer (read and write), control and the two device registrations. Received bytes go
# into the ring record at 0xAF40 through the kernel's console input routines (C0:15 to C0:17);
# writes send one byte at a time. The port is reached only through the two block pointers of
# the record. The blocks start exactly at the routines' resume points. The descriptors are in
# rom_console_devices.s, the abort text in rom_console_text.s.

        .set    CON_RING, 0xAF40                # flags; +4, +8 the two ring pointers
        .set    CON_RING_DATA, 0xAF4C
        .set    CON_BLOCK_B, 0xB04C             # the port's control block (0x1F802030)
        .set    CON_BLOCK_A, 0xB050             # its status and data block (0x1F802000)
        .set    CON_ABORT_TEXT, 0xBFC09D08

# ---- 0xBFC07968: the port set up, the ring pointers cleared; a read of ROM byte 0xBFC00000
# after each group of port stores is a bus delay ----
        .org    0x7968
con_init:
        lui     $v1, 0x0001
        lui     $a0, 0x1F80
        ori     $v0, $a0, 0x2000
        sw      $v0, CON_BLOCK_A - 0x10000($v1)
        lbu     $t0, 0x2032($a0)
        nop
        andi    $t0, $t0, 0xFE
        sb      $t0, 0x2032($a0)
        ori     $v0, $a0, 0x2030
        sw      $v0, CON_BLOCK_B - 0x10000($v1)
        lui     $t2, 0xBFC0
        lbu     $zero, 0($t2)
        ori     $t0, $zero, 0x20
        sb      $t0, 0x2030($a0)
        lbu     $t0, 0x2032($a0)
        nop
        ori     $t0, $t0, 0x10
        sb      $t0, 0x2032($a0)
        lbu     $zero, 0($t2)
        sw      $zero, CON_RING + 8 - 0x10000($v1)
        jr      $ra
        sw      $zero, CON_RING + 4 - 0x10000($v1)

# ---- 0xBFC079C8: open (a0 = file control block): units 0 and 1; 0 or -1 with error 6 ----
        .org    0x79c8
con_open:
        lui     $v0, 0xBF80
        ori     $v1, $zero, 0x0C
        sb      $v1, 0x2041($v0)        # the POST display
        lw      $v1, 4($a0)             # unit
        nop
        sltiu   $v1, $v1, 2
        beq     $v1, $zero, con_open_refused
        nop
        lw      $t0, 0($a0)             # 0xBFC079E8
        lui     $v0, 0x0001
        ori     $t0, $t0, 0x1000
        sw      $t0, 0($a0)
        lui     $v1, 0x0000
        ori     $v1, $v1, CON_RING_DATA
        sw      $v1, CON_RING + 8 - 0x10000($v0)
        sw      $v1, CON_RING + 4 - 0x10000($v0)
        or      $v0, $zero, $zero
        jr      $ra
        nop
con_open_refused:                       # 0xBFC07A14
        ori     $v1, $zero, 6
        sw      $v1, 0x18($a0)
        jr      $ra
        addiu   $v0, $zero, -1

# ---- 0xBFC07A24: receive poll: 0, or 0x100 | the received byte. Changes a0, v0, v1, t0, t2
# only (the transfer keeps C0:15's number in t1 across it) ----
        .org    0x7a24
con_poll:
        lui     $a0, 0x0001
        lw      $a0, CON_BLOCK_A - 0x10000($a0)
        nop
        lbu     $v0, 0($a0)             # status
        nop
        andi    $v0, $v0, 0x10
        beq     $v0, $zero, con_poll_done
        lui     $t2, 0xBFC0
        lbu     $v0, 2($a0)             # 0xBFC07A44: the byte
        lui     $v1, 0x0001
        lw      $v1, CON_BLOCK_B - 0x10000($v1)
        ori     $t0, $zero, 0x20
        sb      $t0, 0($v1)
        lbu     $t0, 2($v1)
        ori     $v0, $v0, 0x100
        ori     $t0, $t0, 0x10
        sb      $t0, 2($v1)
        lbu     $zero, 0($t2)
con_poll_done:                          # 0xBFC07A6C
        jr      $ra
        nop

# ---- 0xBFC07A74: transfer (a0 = file control block, a1 = 1 read, 2 write): s0 the count, s1
# the file control block; reads with s2 = the ring, s3 = 0xC0; writes with s2 = 0xC0 and s3-s5
# the bases of the ring flags and of the two block pointers ----
        .org    0x7a74
con_transfer:
        addiu   $sp, $sp, -0x30
        sw      $s1, 0x18($sp)
        sw      $ra, 0x2C($sp)
        sw      $s5, 0x28($sp)
        sw      $s4, 0x24($sp)
        sw      $s3, 0x20($sp)
        sw      $s2, 0x1C($sp)
        sw      $s0, 0x14($sp)
        lw      $s0, 0xC($a0)           # count
        ori     $t0, $zero, 1
        bne     $a1, $t0, con_transfer_other
        or      $s1, $a0, $zero
        ori     $s2, $zero, CON_RING    # 0xBFC07AA4: read
        ori     $s3, $zero, 0xC0
        nop
con_read_next:                          # 0xBFC07AB0
        blez    $s0, con_transfer_exit
        nop
        b       con_read_poll           # 0xBFC07AB8: drain the port first
        nop
con_transfer_other:                     # 0xBFC07AC0
        ori     $t0, $zero, 2
        beq     $a1, $t0, con_write
        lui     $a0, %hi(CON_ABORT_TEXT)
con_transfer_abort:                     # 0xBFC07ACC: C0:19 with the command in a1
        addiu   $a0, $a0, %lo(CON_ABORT_TEXT)
        lw      $s0, 0x14($sp)
        lw      $s1, 0x18($sp)
        lw      $ra, 0x2C($sp)
        lw      $s5, 0x28($sp)
        lw      $s4, 0x24($sp)
        lw      $s3, 0x20($sp)
        lw      $s2, 0x1C($sp)
        ori     $t1, $zero, 0x19
        ori     $t9, $zero, 0xC0
        jr      $t9
        addiu   $sp, $sp, 0x30
con_read_file:                          # 0xBFC07AFC: C0:15 files the received value
        or      $a0, $s2, $zero
        jalr    $s3
        nop
con_read_poll:                          # 0xBFC07B08
        jal     con_poll
        ori     $t1, $zero, 0x15
        bne     $v0, $zero, con_read_file  # 0xBFC07B10
        or      $a1, $v0, $zero
        lw      $t0, 0($s1)             # 0xBFC07B18
        nop
        andi    $t0, $t0, 4
        bne     $t0, $zero, con_read_nowait
        nop
        lw      $v0, 4($s2)             # 0xBFC07B2C: blocking
        lw      $v1, 8($s2)
        nop
        bne     $v0, $v1, con_read_take
        ori     $t1, $zero, 0x17
        ori     $s0, $zero, 0xC0        # 0xBFC07B40: empty
        nop
con_read_wait:                          # 0xBFC07B48
        jalr    $s0
        ori     $t1, $zero, 0x16
        lw      $v0, 4($s2)             # 0xBFC07B50
        lw      $v1, 8($s2)
        nop
        beq     $v0, $v1, con_read_wait
        ori     $s0, $zero, 0xC0
        ori     $t1, $zero, 0x17        # 0xBFC07B64
con_read_take:                          # 0xBFC07B68: C0:17 gives the byte
        jalr    $s3
        or      $a0, $s2, $zero
        lw      $t0, 8($s1)             # 0xBFC07B70
        nop
        sb      $v0, 0($t0)
        addiu   $t0, $t0, 1
        sw      $t0, 8($s1)
        lw      $s0, 0xC($s1)
        nop
        addiu   $s0, $s0, -1
        b       con_read_next
        sw      $s0, 0xC($s1)
con_read_nowait:                        # 0xBFC07B98
        lw      $v0, 4($s2)
        lw      $v1, 8($s2)
        nop
        bne     $v0, $v1, con_read_take
        ori     $t1, $zero, 0x17
        lw      $t0, 0xC($s1)           # 0xBFC07BAC: empty: s0 - count, which is 0
        nop
        subu    $s0, $s0, $t0
con_transfer_exit:                      # 0xBFC07BB8
        or      $v0, $s0, $zero
        lw      $s0, 0x14($sp)
        lw      $s1, 0x18($sp)
        lw      $ra, 0x2C($sp)
        lw      $s5, 0x28($sp)
        lw      $s4, 0x24($sp)
        lw      $s3, 0x20($sp)
        lw      $s2, 0x1C($sp)
        jr      $ra
        addiu   $sp, $sp, 0x30
con_write:                              # 0xBFC07BE0
        lw      $t0, 0($s1)
        nop
        andi    $t0, $t0, 2
        beq     $t0, $zero, con_transfer_abort
        lui     $a0, %hi(CON_ABORT_TEXT)
        ori     $s2, $zero, 0xC0        # 0xBFC07BF4
        lui     $s3, 0x0001
        lui     $s4, 0x0001
        lui     $s5, 0x0001
con_write_next:                         # 0xBFC07C04: tests the count before this pass's decrement
        blez    $s0, con_transfer_exit
        nop
        lw      $t0, 8($s1)             # 0xBFC07C0C
        nop
        lb      $s0, 0($t0)
        addiu   $t0, $t0, 1
        sw      $t0, 8($s1)
con_write_held:                         # 0xBFC07C20: writes wait while ring flag bit 1 is set
        lw      $t0, CON_RING - 0x10000($s3)
        nop
        andi    $t0, $t0, 2
        bne     $t0, $zero, con_write_hold
        nop
con_write_ready:                        # 0xBFC07C34
        lw      $v1, CON_BLOCK_A - 0x10000($s5)
        nop
        lbu     $t0, 0($v1)
        nop
        andi    $t0, $t0, 8
        beq     $t0, $zero, con_write_busy
        nop
        sb      $s0, 2($v1)             # 0xBFC07C50
        lw      $v1, CON_BLOCK_B - 0x10000($s4)
        nop
        lbu     $t0, 2($v1)
        nop
        ori     $t0, $t0, 0x10
        sb      $t0, 2($v1)
        lw      $s0, 0xC($s1)
        lui     $t2, 0xBFC0
        lbu     $zero, 0($t2)
        addiu   $t0, $s0, -1
        b       con_write_next
        sw      $t0, 0xC($s1)
con_write_hold:                         # 0xBFC07C84
        jalr    $s2
        ori     $t1, $zero, 0x16
        b       con_write_held          # 0xBFC07C8C
        nop
con_write_busy:                         # 0xBFC07C94
        jalr    $s2
        ori     $t1, $zero, 0x16
        b       con_write_ready         # 0xBFC07C9C
        nop

# ---- 0xBFC07CA4: control (a0 = file control block, a1 = code, a2 = argument) ----
        .org    0x7ca4
con_control:
        ori     $t0, $zero, 0x7402
        beq     $a1, $t0, con_control_empty
        slti    $t0, $a1, 0x7403
        beq     $t0, $zero, con_control_high  # 0xBFC07CB0
        ori     $t0, $zero, 0x7403
        ori     $t0, $zero, 0x6602      # 0xBFC07CB8
        bne     $a1, $t0, con_control_flag
        nop
        addiu   $sp, $sp, -0x20         # 0xBFC07CC4: drain the port into the ring
        sw      $s1, 0x18($sp)
        sw      $s0, 0x14($sp)
        sw      $ra, 0x1C($sp)
        ori     $s0, $zero, 0xC0
        ori     $s1, $zero, CON_RING
con_drain_poll:                         # 0xBFC07CDC
        jal     con_poll
        nop
        sll     $a1, $v0, 24            # 0xBFC07CE4: the low byte, signed; 0 ends the drain
        sra     $a1, $a1, 24
        bne     $a1, $zero, con_drain_file
        or      $a0, $s1, $zero
        lw      $ra, 0x1C($sp)          # 0xBFC07CF4
        lw      $s1, 0x18($sp)
        lw      $s0, 0x14($sp)
        or      $v0, $zero, $zero
        jr      $ra
        addiu   $sp, $sp, 0x20
con_control_flag:                       # 0xBFC07D0C
        ori     $t0, $zero, 0x7401
        bne     $a1, $t0, con_control_error
        nop
        lui     $v1, 0x0001             # 0xBFC07D18: ring flag bit 0 from the argument
        lw      $t0, CON_RING - 0x10000($v1)
        beq     $a2, $zero, con_control_clear
        addiu   $t2, $zero, -2
        ori     $t0, $t0, 1             # 0xBFC07D28
        b       con_control_store
        nop
con_control_clear:                      # 0xBFC07D34
        b       con_control_store
        and     $t0, $t0, $t2
con_drain_file:                         # 0xBFC07D3C: C0:15
        jalr    $s0
        ori     $t1, $zero, 0x15
        b       con_drain_poll          # 0xBFC07D44
        nop
con_control_store:                      # 0xBFC07D4C
        sw      $t0, CON_RING - 0x10000($v1)
        jr      $ra
        or      $v0, $zero, $zero
con_control_high:                       # 0xBFC07D58
        bne     $a1, $t0, con_control_error
        nop
        j       con_open                # 0xBFC07D60: open again, its result ours
        nop
con_control_error:                      # 0xBFC07D68
        ori     $t0, $zero, 22
        sw      $t0, 0x18($a0)
        jr      $ra
        addiu   $v0, $zero, -1
con_control_empty:                      # 0xBFC07D78: 0x7402, the ring emptied
        ori     $t0, $zero, CON_RING_DATA
        lui     $v1, 0x0001
        sw      $t0, CON_RING + 8 - 0x10000($v1)
        sw      $t0, CON_RING + 4 - 0x10000($v1)
        or      $v0, $zero, $zero
        jr      $ra
        nop

# ---- 0xBFC07D94, 0xBFC07DA8: the two registrations, B0:47 with a descriptor ----
        .org    0x7d94
con_register:
        ori     $t1, $zero, 0x47
        lui     $a0, 0xBFC1
        ori     $t9, $zero, 0xB0
        jr      $t9
        addiu   $a0, $a0, -0x5C30       # 0xBFC0A3D0
con_register_second:                    # 0xBFC07DA8
        ori     $t1, $zero, 0x47
        lui     $a0, 0xBFC1
        ori     $t9, $zero, 0xB0
        jr      $t9
        addiu   $a0, $a0, -0x5C80       # 0xBFC0A380
