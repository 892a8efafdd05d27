# The kernel B-function 0x09 stub 0x8002C6D8 (close an event) and 0x42 stub 0x8002C6E8 (first
# directory entry), each running on into the next by its fourth word, and the bounded string
# copy 0x8002C6F8-0x8002C767: a2 bytes of the destination, the source up to its zero, then
# zeros; v0 = the destination, or 0 for a null pointer.
        .org    0x8002C6D8 - 0x80010000
        addiu   $t2, $zero, 0xB0        # 8002C6D8
        jr      $t2
        addiu   $t1, $zero, 0x09
        nop                             # 8002C6E4
        addiu   $t2, $zero, 0xB0        # 8002C6E8
        jr      $t2
        addiu   $t1, $zero, 0x42
        nop                             # 8002C6F4
        .globl  bounded_copy
bounded_copy:                           # 8002C6F8: a0 = destination, a1 = source, a2 = length
        beq     $a0, $zero, 9f
        nop
        beq     $a1, $zero, 9f          # 8002C700
        addu    $a3, $a0, $zero
        blez    $a2, 5f                 # 8002C708
        addu    $v1, $zero, $zero
1:      lbu     $v0, 0($a1)             # 8002C710: copy up to the zero
        addiu   $a1, $a1, 1
        sb      $v0, 0($a0)
        beq     $v0, $zero, 2f
        addiu   $a0, $a0, 1
        addiu   $v1, $v1, 1             # 8002C724
        slt     $v0, $v1, $a2
        bne     $v0, $zero, 1b
        nop
5:      addu    $v0, $a3, $zero         # 8002C734
6:      jr      $ra                     # 8002C738
        nop
2:      addiu   $v1, $v1, 1             # 8002C740
3:      slt     $v0, $v1, $a2           # 8002C744: zeros to the end
        beq     $v0, $zero, 5b
        nop
        sb      $zero, 0($a0)           # 8002C750
        addiu   $a0, $a0, 1
        b       3b
        addiu   $v1, $v1, 1
9:      b       6b                      # 8002C760
        addu    $v0, $zero, $zero
