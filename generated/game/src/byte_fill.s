# Byte fill 0x8001711C-0x8001714B: a0 = destination, a1 = the byte (low 8 bits), a2 = count.
# v0 = the destination after a fill, 0 when there is no destination or nothing to fill.
        .org    0x711C
        .globl  byte_fill
byte_fill:                              # 8001711C
        beq     $a0, $zero, 1f
        addu    $v0, $zero, $zero
        bgtz    $a2, 0f                 # 80017124
        addu    $v0, $a0, $zero
        j       1f                      # 8001712C: a count of 0 or less returns 0
        addu    $v0, $zero, $zero
0:      sb      $a1, 0($a0)             # 80017134
        addiu   $a2, $a2, -1
        bgtz    $a2, 0b
        addiu   $a0, $a0, 1
1:      jr      $ra                     # 80017144
        nop
