# Two small boot routines (ROM 0xBFC069F4-0xBFC06A37): SPU silencing and the fatal boot error.

# ---- 0xBFC069F4: reverb and main volumes to 0; a0 is kept ----
        .org    0x69f4
rom_spu_silence:
        lui     $v0, 0x1f80
        sh      $zero, 0x1d86($v0)      # reverb output right
        sh      $zero, 0x1d84($v0)      # reverb output left
        sh      $zero, 0x1d82($v0)      # main right
        sh      $zero, 0x1d80($v0)      # main left
        jr      $ra
        nop

# ---- 0xBFC06A10: a0 = error code; POST 0x0F, then kernel call A 0xA1 (0x42, the code), which
# does not return ----
        .org    0x6a10
rom_boot_fatal:
        addiu   $sp, $sp, -24
        lui     $v0, 0xbf80
        addiu   $v1, $zero, 0x0f
        or      $a1, $a0, $zero
        sw      $ra, 20($sp)
        addiu   $t1, $zero, 0xa1
        sb      $v1, 0x2041($v0)        # 0xBFC06A28: POST
        addiu   $v0, $zero, 0xa0
        jalr    $v0
        addiu   $a0, $zero, 0x42
