# The CD-ROM driver's interrupt service, 0x80028218-0x8002877B: one pending controller interrupt
# per call. The head reads the type (two reads agreeing) and up to 8 response bytes into the frame,
# acknowledges, keeps the drive status and jumps through the case table 0x80016A5C to the case of
# the type; every path ends in the epilogue 0x80028768. v0 = the event mask: 4 data ready, 2 a
# command event, 1 an acknowledge only, 6 both, 0 nothing serviced.
# Frame 0x30: +0x10 the type, +0x18 the response (8 bytes), +0x20 s0, +0x24 s1, +0x28 ra.
# s0 = bytes read, s1 = the status's error bits (0x1D) when this response carried the status.

        .macro  cd_pad_to address
        .rept   ((\address - 0x80028218) - (. - cd_service)) / 4
        nop
        .endr
        .endm

# The 8 response bytes of the frame to the result buffer at 0x800D0000 + offset.
        .macro  cd_copy_response offset
        addu    $v0, $zero, $zero
cd_copy_\@:
        addu    $v1, $sp, $v0
        lbu     $v1, 0x18($v1)
        lui     $a0, 0x800D
        addu    $a0, $a0, $v0
        sb      $v1, \offset($a0)
        addiu   $v0, $v0, 1
        slti    $v1, $v0, 8
        bne     $v1, $zero, cd_copy_\@
        nop
        .endm

        .org    0x80028218 - 0x80010000
cd_service:                             # 80028218
        addiu   $sp, $sp, -0x30
        sw      $s0, 0x20($sp)
        sw      $s1, 0x24($sp)
        sw      $ra, 0x28($sp)
        lui     $v1, 0x8003
        lw      $v1, 0x6988($v1)
        addiu   $v0, $zero, 1
        sb      $v0, 0($v1)             # index 1
        lui     $v1, 0x8003
        lw      $v1, 0x698C($v1)
        nop
        lbu     $v0, 0($v1)
        nop
        andi    $v0, $v0, 7
        sb      $v0, 0x10($sp)          # the type
        bne     $v0, $zero, cd_service_settle
        addu    $s1, $zero, $zero
        j       cd_epilogue             # nothing pending
        addu    $v0, $zero, $zero
cd_service_settle:                      # until two reads agree
        lui     $v1, 0x8003
        lw      $v1, 0x698C($v1)
        lbu     $a0, 0x10($sp)
        lbu     $v0, 0($v1)
        nop
        andi    $v0, $v0, 7
        beq     $v0, $a0, cd_service_settled
        nop
        lui     $v1, 0x8003
        lw      $v1, 0x698C($v1)
        nop
        lbu     $v0, 0($v1)
        nop
        andi    $v0, $v0, 7
        j       cd_service_settle
        sb      $v0, 0x10($sp)
cd_service_settled:
        addu    $s0, $zero, $zero
cd_service_read:                        # response bytes while the status shows them, at most 8
        lui     $v1, 0x8003
        lw      $v1, 0x6988($v1)
        nop
        lbu     $v0, 0($v1)
        nop
        andi    $v0, $v0, 0x20
        beq     $v0, $zero, cd_service_zeros
        nop
        lui     $v1, 0x8003
        lw      $v1, 0x6994($v1)
        nop
        lbu     $v0, 0($v1)
        addu    $v1, $sp, $s0
        sb      $v0, 0x18($v1)
        addiu   $s0, $s0, 1
        slti    $v0, $s0, 8
        bne     $v0, $zero, cd_service_read
        nop
cd_service_zeros:
        addu    $v0, $s0, $zero
cd_service_zero:
        slti    $v1, $v0, 8
        beq     $v1, $zero, cd_service_ack
        addu    $v1, $sp, $v0
        sb      $zero, 0x18($v1)
        j       cd_service_zero
        addiu   $v0, $v0, 1
cd_service_ack:
        lui     $v1, 0x8003
        lw      $v1, 0x6988($v1)
        addiu   $v0, $zero, 1
        sb      $v0, 0($v1)             # index 1
        lui     $v1, 0x8003
        lw      $v1, 0x698C($v1)
        addiu   $v0, $zero, 7
        sb      $v0, 0($v1)             # acknowledge
        lui     $v1, 0x8003
        lw      $v1, 0x6998($v1)
        addiu   $v0, $zero, 7
        sb      $v0, 0($v1)             # interrupts enabled
        lbu     $v0, 0x10($sp)
        addiu   $v1, $zero, 3
        bne     $v0, $v1, cd_service_status
        lui     $v1, 0x8003
        lbu     $v0, 0x66E1($v1)        # an acknowledge: does it carry the status?
        nop
        sll     $v0, $v0, 2
        addu    $v0, $v0, $v1
        lw      $v0, 0x6888($v0)
        nop
        beq     $v0, $zero, cd_service_report
        nop
cd_service_status:
        lui     $v1, 0x8003
        lw      $v0, 0x66D0($v1)        # the status before
        lbu     $a0, 0x18($sp)
        andi    $v0, $v0, 0x10
        bne     $v0, $zero, cd_service_lid
        andi    $v0, $a0, 0x10
        beq     $v0, $zero, cd_service_lid
        nop
        lw      $v0, 0x66D8($v1)        # the lid newly open
        nop
        addiu   $v0, $v0, 1
        sw      $v0, 0x66D8($v1)
cd_service_lid:
        andi    $s1, $a0, 0x1D
        sw      $a0, 0x66D0($v1)
        lbu     $v0, 0x19($sp)
        nop
        sw      $v0, 0x66D4($v1)
cd_service_report:                      # an error response, at debug level 3 or more
        lbu     $v0, 0x10($sp)
        addiu   $v1, $zero, 5
        bne     $v0, $v1, cd_service_case
        lui     $v1, 0x8003
        lw      $v0, 0x66CC($v1)
        nop
        slti    $v0, $v0, 3
        bne     $v0, $zero, cd_service_case
        nop
        lui     $a0, 0x8001
        jal     0x80017398
        addiu   $a0, $a0, 0x6A14
        lui     $v1, 0x8003
        lw      $v0, 0x66CC($v1)
        nop
        slti    $v0, $v0, 3
        bne     $v0, $zero, cd_service_case
        nop
        lbu     $v0, 0x66E1($v1)
        lw      $a2, 0x66D0($v1)
        sll     $v0, $v0, 2
        addu    $v0, $v0, $v1
        lw      $a1, 0x66E8($v0)
        lw      $a3, 0x66D4($v1)
        lui     $a0, 0x8001
        jal     0x80017398
        addiu   $a0, $a0, 0x6A20
cd_service_case:
        lbu     $v0, 0x10($sp)
        nop
        addiu   $v0, $v0, -1
        sltiu   $v1, $v0, 5
        beq     $v1, $zero, cd_service_unknown
        sll     $v0, $v0, 2
        lui     $v1, 0x8001
        addu    $v1, $v1, $v0
        lw      $v0, 0x6A5C($v1)
        cd_pad_to 0x80028474
        jr      $v0
        nop

cd_case_first:                          # 8002847C: type 3, the first response
        beq     $s1, $zero, 1f
        lui     $v1, 0x8003
        addiu   $v0, $zero, 5           # an error
        sb      $v0, 0x69A0($v1)
        cd_copy_response -0x4724
        j       cd_epilogue
        addiu   $v0, $zero, 2
1:      lbu     $v0, 0x66E1($v1)
        nop
        sll     $v0, $v0, 2
        addu    $v0, $v0, $v1
        lw      $v0, 0x6788($v0)        # two-stage?
        nop
        beq     $v0, $zero, 2f
        nop
        addiu   $v0, $zero, 3           # acknowledged, completion pending
        sb      $v0, 0x69A0($v1)
        cd_copy_response -0x4724
        j       cd_epilogue
        addiu   $v0, $zero, 1
2:      addiu   $v0, $zero, 2           # complete
        sb      $v0, 0x69A0($v1)
        cd_copy_response -0x4724
        cd_pad_to 0x80028574
        j       cd_epilogue
        addiu   $v0, $zero, 2

cd_case_second:                         # 8002857C: type 2, the second response
        addiu   $v0, $zero, 2
        beq     $s1, $zero, 1f
        lui     $v1, 0x8003
        addiu   $v0, $zero, 5
1:      sb      $v0, 0x69A0($v1)
        cd_copy_response -0x4724
        cd_pad_to 0x800285C0
        j       cd_epilogue
        addiu   $v0, $zero, 2

cd_case_ready:                          # 800285C8: type 1, data ready
        addiu   $v0, $zero, 1
        beq     $s0, $v0, 1f            # a lone status byte is no error
        lui     $v1, 0x8003
        beq     $s1, $zero, 1f
        nop
        addiu   $v0, $zero, 5
1:      sb      $v0, 0x69A1($v1)
        cd_copy_response -0x471C
        lui     $v1, 0x8003
        lw      $v1, 0x6988($v1)
        nop
        sb      $zero, 0($v1)           # index 0
        lui     $v1, 0x8003
        lw      $v1, 0x698C($v1)
        nop
        sb      $zero, 0($v1)           # the request register cleared
        cd_pad_to 0x80028640
        j       cd_epilogue
        addiu   $v0, $zero, 4

cd_case_end:                            # 80028648: type 4, data end
        lui     $v1, 0x8003
        addiu   $v0, $zero, 4
        sb      $v0, 0x69A2($v1)
        sb      $v0, 0x69A1($v1)
        cd_copy_response -0x4714
        cd_copy_response -0x471C
        cd_pad_to 0x800286C0
        j       cd_epilogue
        addiu   $v0, $zero, 6

cd_case_error:                          # 800286C8: type 5, an error
        lui     $v1, 0x8003
        addiu   $v0, $zero, 5
        sb      $v0, 0x69A1($v1)
        sb      $v0, 0x69A0($v1)
        cd_copy_response -0x4724
        cd_copy_response -0x471C
        cd_pad_to 0x8002873C
        j       cd_epilogue
        addiu   $v0, $zero, 6
        nop                             # 80028744

cd_service_unknown:                     # 80028748: types 6 and 7
        lui     $a0, 0x8001
        jal     0x80023AE0
        addiu   $a0, $a0, 0x6A3C
        lbu     $a1, 0x10($sp)
        lui     $a0, 0x8001
        jal     0x80017398
        addiu   $a0, $a0, 0x6A50
        addu    $v0, $zero, $zero
cd_epilogue:                            # 80028768
        lw      $ra, 0x28($sp)
        lw      $s1, 0x24($sp)
        lw      $s0, 0x20($sp)
        jr      $ra
        addiu   $sp, $sp, 0x30
