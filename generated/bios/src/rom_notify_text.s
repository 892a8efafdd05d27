# The text the notification table set-up prints with the record count (ROM 0xBFC09810-0xBFC0982F).
        .org    0x9810
rom_notify_count_text:
        .asciz  "notification records: %d\n"
