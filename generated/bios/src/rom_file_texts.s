# The texts of the BIOS file I/O and console (0xBFC09704-0xBFC097B3): the device list, the
# lookup's and the fatal error's messages, the seek and block alignment messages, the console
# path and device name, and the null-text replacement.
        .org    0x9704
io_text_list:                           # device list: name, description
        .asciz  "%s\t%s\n"
        .org    0x9710
io_text_no_device:                      # device lookup, a1 = the name sought
        .asciz  "%s: no such device\n"
        .org    0x9728
io_text_devices:                        # printed before the device list
        .asciz  "devices:\n"
        .org    0x973c
io_text_fatal:                          # fatal I/O error, a1 = 0xBFC09D04
        .asciz  "\n%s: out of files\n"
        .org    0x9754
io_text_no_fcb:                         # handed to the fatal I/O error, which drops it
        .asciz  "%s: no free file\n"
        .org    0x976c
io_text_seek:                           # a1 = offset, a2 = whence
        .asciz  "seek %x: whence %d\n"
        .org    0x9780
io_text_block:                          # a block transfer off a block boundary
        .asciz  "transfer off a block boundary\n"
        .org    0x97a0
io_text_console_path:                   # opened twice by the stream reopen
        .asciz  "tty:"
        .org    0x97a8
io_text_console_name:                   # removed from the device table by the console setup
        .asciz  "tty"
        .org    0x97ac
io_text_null:                           # printed by the text output for a null pointer
        .asciz  "(null)"
