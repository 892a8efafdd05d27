# The sequence volume get (0x8002E964-0x8002E9C7): the left and right volume (+0x58, +0x5A) of
# the record a packed id names (access = id AND 0xFF, sub = (id AND 0xFF00) >> 8) copied out;
# the id passes through the half-word 0x800CC170 on its way to v0.
        .org    0x8002E964 - 0x80010000
seq_volume_get:                         # 0x8002E964
        lui     $t0, 0x800D
        sh      $a0, -0x3E90($t0)       # 0x800CC170
        andi    $v0, $a0, 0xFF
        sll     $v0, $v0, 2
        addu    $v0, $t0, $v0
        lw      $v1, -0x4A58($v0)
        andi    $a3, $a0, 0xFF00
        srl     $a3, $a3, 8
        sll     $t1, $a3, 1
        addu    $t1, $t1, $a3
        sll     $t1, $t1, 2
        subu    $t1, $t1, $a3
        sll     $t1, $t1, 4
        addu    $v1, $v1, $t1
        lhu     $t2, 0x58($v1)
        nop
        sh      $t2, 0($a1)
        lhu     $t3, 0x5A($v1)
        nop
        sh      $t3, 0($a2)
        lh      $v0, -0x3E90($t0)
        nop
        nop
        jr      $ra
        nop
