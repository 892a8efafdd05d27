# Byte copy, random number and its seed setter, 0x80016D5C-0x80016DD7: leaf routines without a
# frame. The seed is the word 0x800C4E5C, above the text (zero at load).
        .org    0x6D5C
        .globl  byte_copy
byte_copy:                              # 80016D5C: a0 = destination, a1 = source, a2 = count
        beq     $a0, $zero, 2f          # no destination: v0 = 0
        addu    $v0, $zero, $zero
        blez    $a2, 1f                 # 80016D64
        addu    $v1, $a0, $zero
0:      lbu     $v0, 0($a1)             # 80016D6C: one byte a pass, forward
        addiu   $a1, $a1, 1
        addiu   $a2, $a2, -1
        sb      $v0, 0($a0)
        bgtz    $a2, 0b
        addiu   $a0, $a0, 1
1:      addu    $v0, $v1, $zero         # 80016D84: the destination as given
2:      jr      $ra                     # 80016D88
        nop

        .org    0x6D9C
        .globl  random_number
random_number:                          # 80016D9C: v0 = bits 16-30 of seed * 0x41C64E6D + 12345
        lui     $v0, 0x800C
        lw      $v0, 0x4E5C($v0)
        lui     $v1, 0x41C6
        ori     $v1, $v1, 0x4E6D
        mult    $v0, $v1
        mflo    $a0
        addiu   $v0, $a0, 0x3039
        lui     $at, 0x800C
        sw      $v0, 0x4E5C($at)
        srl     $v0, $v0, 16
        jr      $ra
        andi    $v0, $v0, 0x7FFF

        .globl  random_seed
random_seed:                            # 80016DCC: the seed = a0
        lui     $at, 0x800C
        jr      $ra
        sw      $a0, 0x4E5C($at)
