# The RAM size set-up's texts (ROM 0xBFC099E8-0xBFC09A3B), printed through the console's formatted
# output. Our own wording.
        .org    0x99e8
ram_size_text_refused:                  # no argument
        .asciz  "RAM size: 2, 4, 8 or 16 MiB only\n"
        .org    0x9a14
ram_size_text_set:                      # the size
        .asciz  "RAM size set to %d MiB\n"
