# 0x8001FDEC-0x8001FE5B: a texture-window packet (the E2 command and a zero word) from a
# rectangle, or a zero command without one.
        .org    0xFDEC
        .globl  texture_window_packet
texture_window_packet:                  # 8001FDEC: a0 = packet, a1 = rectangle or 0
        addiu   $v0, $zero, 2
        sb      $v0, 3($a0)
        beq     $a1, $zero, 1f
        nop
        lbu     $v1, 0($a1)             # 8001FDFC: x, y, h, w
        lbu     $t0, 2($a1)
        lh      $t1, 6($a1)
        lh      $t2, 4($a1)
        srl     $v1, $v1, 3
        sll     $v1, $v1, 10            # x / 8
        srl     $t0, $t0, 3
        sll     $t0, $t0, 15            # y / 8
        or      $v1, $v1, $t0
        lui     $t0, 0xE200
        or      $v1, $v1, $t0
        subu    $t1, $zero, $t1
        sll     $t1, $t1, 2
        andi    $t1, $t1, 0x3E0         # mask height: bits 3-7 of -h
        or      $v1, $v1, $t1
        subu    $t2, $zero, $t2
        andi    $t2, $t2, 0xFF
        srl     $v0, $t2, 3             # mask width
        or      $v1, $v1, $v0
        j       2f
        sw      $v1, 4($a0)
1:      sw      $zero, 4($a0)           # 8001FE50
2:      jr      $ra                     # 8001FE54
        sw      $zero, 8($a0)
