# The name the FCB allocator hands to the fatal I/O error (0xBFC09D04-0xBFC09D07).
        .org    0x9d04
io_text_io:
        .asciz  "io"
