# The CD stream ring's reset, 0x8002A620-0x8002A67F: the indices and the done flag zeroed, every
# record freed, then the status code, the sector count (a halfword) and the current frame.
        .org    0x8002A620 - 0x80010000
        addiu   $sp, $sp, -0x18         # 8002A620
        sw      $ra, 0x10($sp)
        lui     $v0, 0x800C
        lw      $a1, 0x68C4($v0)        # the record count
        lui     $v1, 0x800C             # 8002A630
        sw      $zero, 0x68C0($v1)      # read index
        lui     $v1, 0x800C
        sw      $zero, 0x68BC($v1)      # frame start
        lui     $v1, 0x800C             # 8002A640
        sw      $zero, 0x68B8($v1)      # write index
        lui     $v1, 0x800C
        sw      $zero, 0x68AC($v1)      # frame done
        jal     0x8002A1D4              # 8002A650: records 0 .. count - 1 freed
        addu    $a0, $zero, $zero
        lui     $v0, 0x800C             # 8002A658
        sw      $zero, 0x6888($v0)
        lui     $v0, 0x800C
        sh      $zero, 0x68A8($v0)
        lui     $v0, 0x800C             # 8002A668
        sw      $zero, 0x6894($v0)
        lw      $ra, 0x10($sp)
        nop
        jr      $ra                     # 8002A678
        addiu   $sp, $sp, 0x18
