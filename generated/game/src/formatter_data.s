# The formatter's data 0x800165DC-0x800167EF: the first digit set, the text printed for a string
# argument of 0, the second digit set and the handler table (one word per conversion character
# 0x00-0x78).
        .org    0x65DC
        .globl  formatter_digits
formatter_digits:                       # 800165DC
        .ascii  "0123456789ABCDEF"
        .org    0x65F0
        .asciz  "(null)"                # 800165F0
        .org    0x65F8
        .ascii  "0123456789abcdef"      # 800165F8
        .org    0x660C
        .globl  formatter_handlers
formatter_handlers:                     # 8001660C
        .set    k, 0
        .rept   0x79
        .if     k == 0
        .word   0x80023940              # the end of the format
        .elseif k == 0x20
        .word   0x800233BC              # blank sign
        .elseif k == 0x23
        .word   0x800233CC              # alternate form
        .elseif k == 0x2A
        .word   0x800233D4              # width argument
        .elseif k == 0x2B
        .word   0x800233F8              # plus sign
        .elseif k == 0x2D
        .word   0x800233F0              # left adjust
        .elseif k == 0x2E
        .word   0x80023400              # precision
        .elseif k == 0x30
        .word   0x80023488              # zero pad
        .elseif k >= 0x31 && k <= 0x39
        .word   0x80023490              # width digits
        .elseif k == 0x44
        .word   0x80023520              # long signed decimal
        .elseif k == 0x4C
        .word   0x800234EC
        .elseif k == 0x4F
        .word   0x800235A4              # long octal
        .elseif k == 0x55
        .word   0x8002364C              # long unsigned decimal
        .elseif k == 0x58
        .word   0x80023690              # hexadecimal, first digit set
        .elseif k == 0x63
        .word   0x80023504              # character
        .elseif k == 0x64 || k == 0x69
        .word   0x80023524              # signed decimal
        .elseif k == 0x68
        .word   0x800234F4              # short
        .elseif k == 0x6C
        .word   0x800234FC              # long
        .elseif k == 0x6E
        .word   0x80023568              # count store
        .elseif k == 0x6F
        .word   0x800235A8              # octal
        .elseif k == 0x70
        .word   0x800235DC              # whole-word hexadecimal
        .elseif k == 0x73
        .word   0x800235EC              # string
        .elseif k == 0x75
        .word   0x80023650              # unsigned decimal
        .elseif k == 0x78
        .word   0x80023684              # hexadecimal, second digit set
        .else
        .word   0x80023954              # the character itself
        .endif
        .set    k, k + 1
        .endr
