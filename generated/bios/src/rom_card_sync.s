# Two-pass directory write-back under a saved context, and the auto-format word exchange
# (0xBFC0175C-0xBFC017CF).

# ---- 0xBFC0175C: unit a0, 15 marker words a1: frames marked 0x52 first, then those marked 0x51;
# 0 when every marked frame was written, 1 when a write failed ----
        .org    0x175c
card_sync:
        addiu   $sp, $sp, -0x50
        sw      $a0, 0x50($sp)
        addiu   $a0, $sp, 0x10          # the 48-byte context record
        sw      $ra, 0x4c($sp)
        jal     0xBFC066B0
        sw      $a1, 0x54($sp)
        bne     $v0, $zero, card_sync_return    # 0xBFC01774: a write failed
        lui     $a2, 0xbfc0
        lw      $a3, 0x54($sp)          # 0xBFC0177C
        lw      $a0, 0x50($sp)
        addiu   $a2, $a2, 0x514         # markers other than 0x52 are left alone
        addiu   $a1, $sp, 0x10
        jal     card_write_back
        sw      $v0, 0x40($sp)
        lw      $a3, 0x54($sp)          # 0xBFC01794
        lw      $a0, 0x50($sp)
        lui     $a2, 0xbfc0
        addiu   $a2, $a2, 0x520         # markers other than 0x51 are left alone
        jal     card_write_back
        addiu   $a1, $sp, 0x10
        lw      $v0, 0x40($sp)          # 0xBFC017AC
card_sync_return:                       # 0xBFC017B0
        lw      $ra, 0x4c($sp)
        sltu    $v0, $zero, $v0
        jr      $ra
        addiu   $sp, $sp, 0x50

# ---- 0xBFC017C0: the auto-format word := a0; returns its previous value ----
card_auto_format:
        lui     $v1, 0
        lw      $v0, 0x4ba0($v1)
        jr      $ra
        sw      $a0, 0x4ba0($v1)
