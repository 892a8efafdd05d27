# The CD device's two answer routines and the texts of the CD file system (0xBFC096CC-0xBFC09703).

# ---- 0xBFC096CC: a device routine that does nothing and returns 0 (initialise, close) ----
        .org    0x96cc
rom_answer_zero:
        jr      $ra
        move    $v0, $zero

# ---- 0xBFC096D4: a device routine that refuses: returns -1 (the CD device is read-only) ----
rom_answer_refuse:
        jr      $ra
        addiu   $v0, $zero, -1

        .org    0x96dc
cd_device_name:                         # the CD device's name
        .asciz  "cdrom"
        .org    0x96e4
cd_device_text:                         # printed after the name by the device list
        .asciz  "CD-ROM"
        .org    0x96f4
cd_separator:                           # between the current directory and a relative path
        .asciz  "\\"
        .org    0x96f8
cd_identifier:                          # the primary volume descriptor's standard identifier
        .asciz  "CD001"
        .org    0x9700
cd_version_suffix:                      # appended by CD open to a name without ';'
        .asciz  ";1"
