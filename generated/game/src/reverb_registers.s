# The reverb register block writer 0x8002C858-0x8002CD27: a0 = a parameter block (a mask word,
# then 32 half-words); register k (0x1F801DC0 + 2k from the base word 0x8003193C) is written when
# bit k of the mask is set or the mask is 0. Each register is its test, its second test and its
# write; the bit goes in the first test's delay slot.
        .org    0x8002C858 - 0x80010000
        .globl  reverb_registers
reverb_registers:                       # 8002C858
        lw      $a1, 0($a0)
        nop
        sltiu   $a2, $a1, 1             # a mask of 0: every register
        bne     $a2, $zero, 2f          # 8002C864: register 0
        andi    $v0, $a1, 0x1
        beq     $v0, $zero, 3f          # 8002C86C
        nop
2:      lui     $v0, 0x8003             # 8002C874
        lw      $v0, 0x193C($v0)
        lhu     $v1, 4($a0)
        nop
        sh      $v1, 0x1C0($v0)
3:
        bne     $a2, $zero, 2f          # 8002C888: register 1
        andi    $v0, $a1, 0x2
        beq     $v0, $zero, 3f          # 8002C890
        nop
2:      lui     $v0, 0x8003             # 8002C898
        lw      $v0, 0x193C($v0)
        lhu     $v1, 6($a0)
        nop
        sh      $v1, 0x1C2($v0)
3:
        bne     $a2, $zero, 2f          # 8002C8AC: register 2
        andi    $v0, $a1, 0x4
        beq     $v0, $zero, 3f          # 8002C8B4
        nop
2:      lui     $v0, 0x8003             # 8002C8BC
        lw      $v0, 0x193C($v0)
        lhu     $v1, 8($a0)
        nop
        sh      $v1, 0x1C4($v0)
3:
        bne     $a2, $zero, 2f          # 8002C8D0: register 3
        andi    $v0, $a1, 0x8
        beq     $v0, $zero, 3f          # 8002C8D8
        nop
2:      lui     $v0, 0x8003             # 8002C8E0
        lw      $v0, 0x193C($v0)
        lhu     $v1, 10($a0)
        nop
        sh      $v1, 0x1C6($v0)
3:
        bne     $a2, $zero, 2f          # 8002C8F4: register 4
        andi    $v0, $a1, 0x10
        beq     $v0, $zero, 3f          # 8002C8FC
        nop
2:      lui     $v0, 0x8003             # 8002C904
        lw      $v0, 0x193C($v0)
        lhu     $v1, 12($a0)
        nop
        sh      $v1, 0x1C8($v0)
3:
        bne     $a2, $zero, 2f          # 8002C918: register 5
        andi    $v0, $a1, 0x20
        beq     $v0, $zero, 3f          # 8002C920
        nop
2:      lui     $v0, 0x8003             # 8002C928
        lw      $v0, 0x193C($v0)
        lhu     $v1, 14($a0)
        nop
        sh      $v1, 0x1CA($v0)
3:
        bne     $a2, $zero, 2f          # 8002C93C: register 6
        andi    $v0, $a1, 0x40
        beq     $v0, $zero, 3f          # 8002C944
        nop
2:      lui     $v0, 0x8003             # 8002C94C
        lw      $v0, 0x193C($v0)
        lhu     $v1, 16($a0)
        nop
        sh      $v1, 0x1CC($v0)
3:
        bne     $a2, $zero, 2f          # 8002C960: register 7
        andi    $v0, $a1, 0x80
        beq     $v0, $zero, 3f          # 8002C968
        nop
2:      lui     $v0, 0x8003             # 8002C970
        lw      $v0, 0x193C($v0)
        lhu     $v1, 18($a0)
        nop
        sh      $v1, 0x1CE($v0)
3:
        bne     $a2, $zero, 2f          # 8002C984: register 8
        andi    $v0, $a1, 0x100
        beq     $v0, $zero, 3f          # 8002C98C
        nop
2:      lui     $v0, 0x8003             # 8002C994
        lw      $v0, 0x193C($v0)
        lhu     $v1, 20($a0)
        nop
        sh      $v1, 0x1D0($v0)
3:
        bne     $a2, $zero, 2f          # 8002C9A8: register 9
        andi    $v0, $a1, 0x200
        beq     $v0, $zero, 3f          # 8002C9B0
        nop
2:      lui     $v0, 0x8003             # 8002C9B8
        lw      $v0, 0x193C($v0)
        lhu     $v1, 22($a0)
        nop
        sh      $v1, 0x1D2($v0)
3:
        bne     $a2, $zero, 2f          # 8002C9CC: register 10
        andi    $v0, $a1, 0x400
        beq     $v0, $zero, 3f          # 8002C9D4
        nop
2:      lui     $v0, 0x8003             # 8002C9DC
        lw      $v0, 0x193C($v0)
        lhu     $v1, 24($a0)
        nop
        sh      $v1, 0x1D4($v0)
3:
        bne     $a2, $zero, 2f          # 8002C9F0: register 11
        andi    $v0, $a1, 0x800
        beq     $v0, $zero, 3f          # 8002C9F8
        nop
2:      lui     $v0, 0x8003             # 8002CA00
        lw      $v0, 0x193C($v0)
        lhu     $v1, 26($a0)
        nop
        sh      $v1, 0x1D6($v0)
3:
        bne     $a2, $zero, 2f          # 8002CA14: register 12
        andi    $v0, $a1, 0x1000
        beq     $v0, $zero, 3f          # 8002CA1C
        nop
2:      lui     $v0, 0x8003             # 8002CA24
        lw      $v0, 0x193C($v0)
        lhu     $v1, 28($a0)
        nop
        sh      $v1, 0x1D8($v0)
3:
        bne     $a2, $zero, 2f          # 8002CA38: register 13
        andi    $v0, $a1, 0x2000
        beq     $v0, $zero, 3f          # 8002CA40
        nop
2:      lui     $v0, 0x8003             # 8002CA48
        lw      $v0, 0x193C($v0)
        lhu     $v1, 30($a0)
        nop
        sh      $v1, 0x1DA($v0)
3:
        bne     $a2, $zero, 2f          # 8002CA5C: register 14
        andi    $v0, $a1, 0x4000
        beq     $v0, $zero, 3f          # 8002CA64
        nop
2:      lui     $v0, 0x8003             # 8002CA6C
        lw      $v0, 0x193C($v0)
        lhu     $v1, 32($a0)
        nop
        sh      $v1, 0x1DC($v0)
3:
        bne     $a2, $zero, 2f          # 8002CA80: register 15
        andi    $v0, $a1, 0x8000
        beq     $v0, $zero, 3f          # 8002CA88
        nop
2:      lui     $v0, 0x8003             # 8002CA90
        lw      $v0, 0x193C($v0)
        lhu     $v1, 34($a0)
        nop
        sh      $v1, 0x1DE($v0)
3:
        bne     $a2, $zero, 2f          # 8002CAA4: register 16
        lui     $v0, 0x1
        and     $v0, $a1, $v0           # 8002CAAC
        beq     $v0, $zero, 3f
        nop
2:      lui     $v0, 0x8003             # 8002CAB8
        lw      $v0, 0x193C($v0)
        lhu     $v1, 36($a0)
        nop
        sh      $v1, 0x1E0($v0)
3:
        bne     $a2, $zero, 2f          # 8002CACC: register 17
        lui     $v0, 0x2
        and     $v0, $a1, $v0           # 8002CAD4
        beq     $v0, $zero, 3f
        nop
2:      lui     $v0, 0x8003             # 8002CAE0
        lw      $v0, 0x193C($v0)
        lhu     $v1, 38($a0)
        nop
        sh      $v1, 0x1E2($v0)
3:
        bne     $a2, $zero, 2f          # 8002CAF4: register 18
        lui     $v0, 0x4
        and     $v0, $a1, $v0           # 8002CAFC
        beq     $v0, $zero, 3f
        nop
2:      lui     $v0, 0x8003             # 8002CB08
        lw      $v0, 0x193C($v0)
        lhu     $v1, 40($a0)
        nop
        sh      $v1, 0x1E4($v0)
3:
        bne     $a2, $zero, 2f          # 8002CB1C: register 19
        lui     $v0, 0x8
        and     $v0, $a1, $v0           # 8002CB24
        beq     $v0, $zero, 3f
        nop
2:      lui     $v0, 0x8003             # 8002CB30
        lw      $v0, 0x193C($v0)
        lhu     $v1, 42($a0)
        nop
        sh      $v1, 0x1E6($v0)
3:
        bne     $a2, $zero, 2f          # 8002CB44: register 20
        lui     $v0, 0x10
        and     $v0, $a1, $v0           # 8002CB4C
        beq     $v0, $zero, 3f
        nop
2:      lui     $v0, 0x8003             # 8002CB58
        lw      $v0, 0x193C($v0)
        lhu     $v1, 44($a0)
        nop
        sh      $v1, 0x1E8($v0)
3:
        bne     $a2, $zero, 2f          # 8002CB6C: register 21
        lui     $v0, 0x20
        and     $v0, $a1, $v0           # 8002CB74
        beq     $v0, $zero, 3f
        nop
2:      lui     $v0, 0x8003             # 8002CB80
        lw      $v0, 0x193C($v0)
        lhu     $v1, 46($a0)
        nop
        sh      $v1, 0x1EA($v0)
3:
        bne     $a2, $zero, 2f          # 8002CB94: register 22
        lui     $v0, 0x40
        and     $v0, $a1, $v0           # 8002CB9C
        beq     $v0, $zero, 3f
        nop
2:      lui     $v0, 0x8003             # 8002CBA8
        lw      $v0, 0x193C($v0)
        lhu     $v1, 48($a0)
        nop
        sh      $v1, 0x1EC($v0)
3:
        bne     $a2, $zero, 2f          # 8002CBBC: register 23
        lui     $v0, 0x80
        and     $v0, $a1, $v0           # 8002CBC4
        beq     $v0, $zero, 3f
        nop
2:      lui     $v0, 0x8003             # 8002CBD0
        lw      $v0, 0x193C($v0)
        lhu     $v1, 50($a0)
        nop
        sh      $v1, 0x1EE($v0)
3:
        bne     $a2, $zero, 2f          # 8002CBE4: register 24
        lui     $v0, 0x100
        and     $v0, $a1, $v0           # 8002CBEC
        beq     $v0, $zero, 3f
        nop
2:      lui     $v0, 0x8003             # 8002CBF8
        lw      $v0, 0x193C($v0)
        lhu     $v1, 52($a0)
        nop
        sh      $v1, 0x1F0($v0)
3:
        bne     $a2, $zero, 2f          # 8002CC0C: register 25
        lui     $v0, 0x200
        and     $v0, $a1, $v0           # 8002CC14
        beq     $v0, $zero, 3f
        nop
2:      lui     $v0, 0x8003             # 8002CC20
        lw      $v0, 0x193C($v0)
        lhu     $v1, 54($a0)
        nop
        sh      $v1, 0x1F2($v0)
3:
        bne     $a2, $zero, 2f          # 8002CC34: register 26
        lui     $v0, 0x400
        and     $v0, $a1, $v0           # 8002CC3C
        beq     $v0, $zero, 3f
        nop
2:      lui     $v0, 0x8003             # 8002CC48
        lw      $v0, 0x193C($v0)
        lhu     $v1, 56($a0)
        nop
        sh      $v1, 0x1F4($v0)
3:
        bne     $a2, $zero, 2f          # 8002CC5C: register 27
        lui     $v0, 0x800
        and     $v0, $a1, $v0           # 8002CC64
        beq     $v0, $zero, 3f
        nop
2:      lui     $v0, 0x8003             # 8002CC70
        lw      $v0, 0x193C($v0)
        lhu     $v1, 58($a0)
        nop
        sh      $v1, 0x1F6($v0)
3:
        bne     $a2, $zero, 2f          # 8002CC84: register 28
        lui     $v0, 0x1000
        and     $v0, $a1, $v0           # 8002CC8C
        beq     $v0, $zero, 3f
        nop
2:      lui     $v0, 0x8003             # 8002CC98
        lw      $v0, 0x193C($v0)
        lhu     $v1, 60($a0)
        nop
        sh      $v1, 0x1F8($v0)
3:
        bne     $a2, $zero, 2f          # 8002CCAC: register 29
        lui     $v0, 0x2000
        and     $v0, $a1, $v0           # 8002CCB4
        beq     $v0, $zero, 3f
        nop
2:      lui     $v0, 0x8003             # 8002CCC0
        lw      $v0, 0x193C($v0)
        lhu     $v1, 62($a0)
        nop
        sh      $v1, 0x1FA($v0)
3:
        bne     $a2, $zero, 2f          # 8002CCD4: register 30
        lui     $v0, 0x4000
        and     $v0, $a1, $v0           # 8002CCDC
        beq     $v0, $zero, 3f
        nop
2:      lui     $v0, 0x8003             # 8002CCE8
        lw      $v0, 0x193C($v0)
        lhu     $v1, 64($a0)
        nop
        sh      $v1, 0x1FC($v0)
3:
        bne     $a2, $zero, 2f          # 8002CCFC: register 31
        nop
        bgez    $a1, 3f                 # 8002CD04
        nop
2:      lui     $v0, 0x8003             # 8002CD0C
        lw      $v0, 0x193C($v0)
        lhu     $v1, 66($a0)
        nop
        sh      $v1, 0x1FE($v0)
3:      jr      $ra                     # 8002CD20
        nop
