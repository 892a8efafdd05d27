# The kernel's descriptor calls of table B and its character output, for the console program.
	.set noreorder
	.text
	.globl bios_open
bios_open:
	li $t1, 0x32
	j 0xb0
	nop
	.globl bios_read
bios_read:
	li $t1, 0x34
	j 0xb0
	nop
	.globl bios_write
bios_write:
	li $t1, 0x35
	j 0xb0
	nop
	.globl bios_close
bios_close:
	li $t1, 0x36
	j 0xb0
	nop
	.globl bios_putchar
bios_putchar:
	li $t1, 0x3d
	j 0xb0
	nop
