# Cosine table builder (RAM 0x800313CC-0x80031427, ROM 0x1FC0B8CC): fills the 512 words of 8.24
# cosines of a quarter turn of a 2048-unit circle by the recurrence T[k+2] = 2 cos(1 unit) T[k+1]
# - T[k], with T[0] = 1.0, T[1] = 0x00FFFFB1 and T[511] = 0.

        .org    0x800313cc - SBASE
shell_cosines:
        lui     $a1, %hi(SHELL_COSINES)
        addiu   $a1, $a1, %lo(SHELL_COSINES)    # p: T[k]
        lui     $v0, 0x0100
        sw      $v0, 0($a1)                     # T[0] = 1.0
        addiu   $a3, $v0, -79                   # c = cos(1 unit), truncated
        sw      $a3, 4($a1)                     # T[1]
        lui     $a2, %hi(SHELL_COSINES + 0x7f4)
        addiu   $a2, $a2, %lo(SHELL_COSINES + 0x7f4)
shell_cosines_next:                             # 0x800313EC
        lw      $a0, 4($a1)                     # T[k+1]
        addiu   $a1, $a1, 4
        nop
        mult    $a0, $a3
        lw      $t0, -4($a1)                    # T[k]
        mfhi    $v1
        mflo    $t1
        sll     $v1, $v1, 9
        srl     $t1, $t1, 23
        addu    $v0, $v1, $t1                   # bits 23-54 of the product: 2 c T[k+1]
        subu    $v0, $v0, $t0
        bne     $a1, $a2, shell_cosines_next
        sw      $v0, 4($a1)                     # T[k+2]
        jr      $ra                             # 0x80031420
        sw      $zero, 8($a1)                   # T[511] = 0
