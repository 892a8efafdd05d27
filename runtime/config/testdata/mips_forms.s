# The instruction forms the configuration tests encode by hand, assembled by the cross assembler
# in the same order.
    .set noreorder
    .set noat
    .set nomacro
    .text
    sll     $2, $3, 4
    and     $8, $9, $10
    and     $8, $12, $8
    or      $8, $8, $11
    slt     $4, $5, $6
    sltu    $31, $1, $2
    addi    $2, $3, -5
    addiu   $2, $0, 320
    slti    $2, $4, 300
    sltiu   $2, $4, -1
    ori     $2, $0, 0xFFC0
    lui     $2, 0x8001
    beq     $8, $0, 1f
    bne     $0, $8, 1f
    bltz    $5, 1f
    bgez    $5, 1f
    sll     $0, $0, 0
1:
