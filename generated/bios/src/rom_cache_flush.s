# Instruction-cache invalidation (ROM 0xBFC057F0-0xBFC05857).

# ---- 0xBFC057F0: zero every instruction-cache line with the cache isolated; SR comes back ----
# Interrupts stay off throughout: SR is 0 or only the isolation bit while the stores run.
        .org    0x57f0
rom_cache_flush:
        mfc0    $t0, $12                # the caller's SR
        mtc0    $zero, $12
        lui     $t5, 0xfffe             # the cache control word's page
        lui     $t2, 0x0001
        ori     $t2, $t2, 0xe90c        # instruction cache on, tag test, no scratchpad
        sw      $t2, 0x130($t5)
        lui     $t1, 0x0001
        mtc0    $t1, $12                # isolate the cache
        or      $t3, $zero, $zero
        addiu   $t4, $zero, 0x0f80      # the last line group
rom_cache_flush_lines:                  # 0xBFC05818: eight lines of 16 bytes per round
        sw      $zero, 0($t3)
        sw      $zero, 16($t3)
        sw      $zero, 32($t3)
        sw      $zero, 48($t3)
        sw      $zero, 64($t3)
        sw      $zero, 80($t3)
        sw      $zero, 96($t3)
        sw      $zero, 112($t3)
        bne     $t3, $t4, rom_cache_flush_lines
        addiu   $t3, $t3, 128
        mtc0    $zero, $12              # 0xBFC05840
        addiu   $t2, $t2, 124           # 0x0001E988: the cache control word's working value
        sw      $t2, 0x130($t5)
        mtc0    $t0, $12
        jr      $ra
        nop
