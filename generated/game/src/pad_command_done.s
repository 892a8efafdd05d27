# The pad library's command done hook, 0x800273F8-0x80027407: the record's (a0) pending command
# retired into `last_command`; v0 the command.
        .org    0x800273F8 - 0x80010000
func_800273F8:                          # 800273F8
        lbu     $v0, 0x37($a0)
        sb      $zero, 0x37($a0)
        jr      $ra
        sb      $v0, 0x38($a0)
