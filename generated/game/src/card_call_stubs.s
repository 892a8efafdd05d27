# Kernel calls for the directory search's next entry, the memory-card device and file deletion,
# 0x80029C54-0x80029C83. The word after each stub belongs to no routine.
        .org    0x80029C54 - 0x80010000
        addiu   $t2, $zero, 0xB0        # 80029C54: B-function 0x43, the next directory entry
        jr      $t2
        addiu   $t1, $zero, 0x43
        .word   0                       # 80029C60
        addiu   $t2, $zero, 0xA0        # 80029C64: A-function 0x70, the memory-card device
        jr      $t2
        addiu   $t1, $zero, 0x70
        .word   0                       # 80029C70
        addiu   $t2, $zero, 0xB0        # 80029C74: B-function 0x45, delete a file
        jr      $t2
        addiu   $t1, $zero, 0x45
        .word   0                       # 80029C80
