# The handler list's words, 0x80031A4C-0x80031A73: eight empty slots, the run count (zero at
# load) and the address the set-up stores 0x100 into: root counter 1's mode, so that the counter
# the vertical-sync wait reads counts horizontal blanks.
        .org    0x80031A4C - 0x80010000
handler_slots:                          # 80031A4C
        .word   0, 0, 0, 0, 0, 0, 0, 0
handler_run_count:                      # 80031A6C
        .word   0
handler_setup_word:                     # 80031A70
        .word   0x1F801114
