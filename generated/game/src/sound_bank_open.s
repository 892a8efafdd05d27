# The sound-bank header open (0x8002AC70-0x8002B05B), one routine in four functions: the head
# (busy test, slot claim), the delay-slot word 0x8002AD84, the header processing 0x8002AD88 and
# the shared epilogue 0x8002B034. a0 the header, a1 the slot (-1 the first free), a2 the
# allocation callback, a3 its argument; v0 the slot or -1. The slot tables lie at 0x800CC084
# (headers), 0x800CC0C4 (tone tables), 0x800CC104 (program tables), 0x800CC178 (states),
# 0x800CC194 (waveform sizes), 0x800CC1D4 (waveform areas), written as offsets from 0x800D0000.
        .org    0x8002AC70 - 0x80010000
bank_open:                              # 0x8002AC70
        addiu   $sp, $sp, -0x430
        sw      $s3, 0x41C($sp)
        addu    $s3, $a0, $zero
        sw      $s2, 0x418($sp)
        addu    $s2, $a1, $zero
        sw      $s6, 0x428($sp)
        addu    $s6, $a2, $zero
        sw      $s5, 0x424($sp)
        addu    $s5, $a3, $zero
        sw      $ra, 0x42C($sp)
        sw      $s4, 0x420($sp)
        sw      $s1, 0x414($sp)
        jal     0x8002AB88
        sw      $s0, 0x410($sp)
        addiu   $v1, $zero, 1           # 0x8002ACAC
        beq     $v0, $v1, bank_open_done
        addiu   $v0, $zero, -1
        jal     0x8002AB60              # 0x8002ACB8: busy from here on
        addiu   $a0, $zero, 1
        sll     $v0, $s2, 16            # 0x8002ACC0
        sra     $a2, $v0, 16
        slti    $v0, $a2, 16
        beq     $v0, $zero, bank_open_no_slot
        addiu   $v0, $zero, -1
        bne     $a2, $v0, bank_open_asked
        addu    $v1, $zero, $zero
        lui     $a0, 0x800D             # first free slot
        addiu   $a0, $a0, -0x3E88
bank_open_scan:
        addu    $v0, $a0, $v1
        lbu     $v0, 0($v0)
        nop
        beq     $v0, $zero, bank_open_found
        nop
        addiu   $v1, $v1, 1
        slti    $v0, $v1, 16
        bne     $v0, $zero, bank_open_scan
        nop
        j       bank_open_no_slot
        nop
bank_open_found:
        addu    $a2, $v1, $zero
        addu    $v0, $a0, $a2
        addiu   $v1, $zero, 1
        j       bank_open_claimed
        sb      $v1, 0($v0)
bank_open_asked:
        lui     $a0, 0x800D
        addu    $a0, $a0, $a2
        lbu     $v0, -0x3E88($a0)
        nop
        beq     $v0, $zero, bank_open_take
        addiu   $v0, $zero, 1
        j       bank_open_no_slot
        nop
bank_open_take:
        sb      $v0, -0x3E88($a0)
bank_open_claimed:                      # the open count 0x800CC18C, the header word, 0x800CC190
        lui     $v1, 0x800D
        lhu     $v0, -0x3E74($v1)
        nop
        addiu   $v0, $v0, 1
        sh      $v0, -0x3E74($v1)
        sll     $v0, $a2, 2
        lui     $at, 0x800D
        addu    $at, $at, $v0
        sw      $s3, -0x3F7C($at)
        sw      $zero, -0x3E70($v1)
        addu    $s2, $a2, $zero
        beq     $zero, $zero, bank_open_header   # 0x8002AD70
        addu    $a3, $s3, $zero
bank_open_no_slot:                      # 0x8002AD78: idle again
        jal     0x8002AB60
        addu    $a0, $zero, $zero
        j       bank_open_done          # 0x8002AD80
bank_open_fail_word:                    # 0x8002AD84
        addiu   $v0, $zero, -1

bank_open_header:                       # 0x8002AD88
        nop
        nop
        nop
        lw      $v0, 0($s3)
        lui     $a0, 0x0056
        ori     $a0, $a0, 0x4142
        srl     $v1, $v0, 8
        bne     $v1, $a0, bank_open_bad
        andi    $v0, $v0, 0xFF
        addiu   $v1, $zero, 0x70
        bne     $v0, $v1, bank_open_limit64
        nop
        lw      $v0, 4($s3)
        nop
        slti    $v0, $v0, 5
        bne     $v0, $zero, bank_open_limit64
        nop
        j       bank_open_limit
        addiu   $s4, $zero, 128
bank_open_limit64:
        addiu   $s4, $zero, 64
bank_open_limit:                        # the program limit 0x800CC224
        nop
        nop
        lui     $at, 0x800D
        sh      $s4, -0x3DDC($at)
        lhu     $v0, 0x12($s3)
        nop
        slt     $v0, $s4, $v0
        bne     $v0, $zero, bank_open_bad
        sll     $t2, $a2, 2
        addiu   $s0, $s3, 0x20          # the program table
        lui     $at, 0x800D
        addu    $at, $at, $t2
        sw      $s0, -0x3EFC($at)
        addu    $v1, $zero, $zero
        addu    $a0, $zero, $zero
        addu    $t0, $s0, $zero
bank_open_index:                        # word +8 of every record: the running index
        slt     $v0, $a0, $s4
        beq     $v0, $zero, bank_open_indexed
        nop
        sw      $v1, 8($t0)
        lbu     $v0, 0($t0)
        nop
        beq     $v0, $zero, bank_open_index_next
        nop
        addiu   $v1, $v1, 1
bank_open_index_next:
        addiu   $a0, $a0, 1
        j       bank_open_index
        addiu   $t0, $t0, 16
bank_open_indexed:
        nop
        nop
        nop
        nop
        nop
        nop
        sll     $v0, $s4, 4             # the tone table
        addu    $s1, $s0, $v0
        lui     $at, 0x800D
        addu    $at, $at, $t2
        sw      $s1, -0x3F3C($at)
        lhu     $v0, 0x12($s3)          # the size table
        nop
        sll     $v0, $v0, 9
        addu    $a1, $s1, $v0
        lbu     $s4, 0x16($s3)
        addu    $s1, $zero, $zero
        addu    $a0, $zero, $zero
        addiu   $t1, $sp, 0x10
bank_open_sizes:
        slti    $v0, $a0, 256
        beq     $v0, $zero, bank_open_sized
        nop
        slt     $v0, $s4, $a0
        beq     $v0, $zero, bank_open_size_read
        nop
        j       bank_open_size_put
        addu    $v1, $zero, $zero
bank_open_size_read:
        sll     $v0, $a0, 1
        addu    $v0, $a1, $v0
        lhu     $v1, 0($v0)
        lw      $v0, 4($s3)
        nop
        slti    $v0, $v0, 5
        beq     $v0, $zero, bank_open_size8
        nop
        j       bank_open_size_put
        sll     $v1, $v1, 2
bank_open_size8:
        sll     $v1, $v1, 3
bank_open_size_put:
        sw      $v1, 0($t1)
        addu    $s1, $s1, $v1
        addiu   $a0, $a0, 1
        j       bank_open_sizes
        addiu   $t1, $t1, 4
bank_open_sized:
        nop
        nop
        nop
        nop
        nop
        nop
        addiu   $v0, $s1, 63            # the area, in 64-byte steps
        addiu   $v1, $zero, -64
        and     $s1, $v0, $v1
        addu    $a0, $s1, $zero
        addu    $a1, $s5, $zero
        jalr    $s6                     # 0x8002AF20
        addu    $a2, $s2, $zero
        addu    $a0, $v0, $zero         # 0x8002AF28
        addiu   $v1, $zero, -1
        beq     $v0, $v1, bank_open_done
        addu    $t5, $a0, $s1
        lui     $v1, 0x0008
        ori     $v1, $v1, 1
        sltu    $v0, $t5, $v1
        bne     $v0, $zero, bank_open_place
        nop
bank_open_bad:                          # the slot free again, idle, one open fewer
        nop
        lui     $at, 0x800D
        addu    $at, $at, $s2
        sb      $zero, -0x3E88($at)
        jal     0x8002AB60
        addu    $a0, $zero, $zero
        lui     $v1, 0x800D
        lhu     $v0, -0x3E74($v1)
        nop
        addiu   $v0, $v0, -1
        sh      $v0, -0x3E74($v1)
        beq     $zero, $zero, bank_open_done    # 0x8002AF78
        addiu   $v0, $zero, -1
bank_open_place:                        # the waveform area and its addresses
        nop
        nop
        nop
        sll     $t2, $s2, 2
        lui     $at, 0x800D
        addu    $at, $at, $t2
        sw      $a0, -0x3E2C($at)
        lbu     $t3, 0x16($s3)
        addu    $v1, $zero, $zero
        addu    $a1, $zero, $zero
        addiu   $t1, $sp, 0x10
bank_open_address:
        slt     $t4, $t3, $a1
        bne     $t4, $zero, bank_open_addressed
        nop
        lw      $v0, 0($t1)
        nop
        addu    $v1, $v1, $v0
        addu    $v0, $a0, $v1
        srl     $v0, $v0, 3
        srl     $t0, $a1, 1
        sll     $t0, $t0, 4
        addu    $t0, $s0, $t0
        andi    $t4, $a1, 1
        bne     $t4, $zero, bank_open_odd
        nop
        j       bank_open_next
        sh      $v0, 0x0C($t0)
bank_open_odd:
        sh      $v0, 0x0E($t0)
bank_open_next:
        addiu   $a1, $a1, 1
        j       bank_open_address
        addiu   $t1, $t1, 4
bank_open_addressed:
        nop
        nop
        nop
        nop
        nop
        nop
        lui     $at, 0x800D
        addu    $at, $at, $t2
        sw      $v1, -0x3E6C($at)
        lui     $at, 0x800D
        addu    $at, $at, $s2
        addiu   $v0, $zero, 2
        sb      $v0, -0x3E88($at)
        addu    $v0, $s2, $zero

bank_open_done:                         # 0x8002B034
        lw      $ra, 0x42C($sp)
        lw      $s6, 0x428($sp)
        lw      $s5, 0x424($sp)
        lw      $s4, 0x420($sp)
        lw      $s3, 0x41C($sp)
        lw      $s2, 0x418($sp)
        lw      $s1, 0x414($sp)
        lw      $s0, 0x410($sp)
        jr      $ra
        addiu   $sp, $sp, 0x430
