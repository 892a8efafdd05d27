# Linked first after the start-up code: 0x30000 bytes of text that push the program's own code
# past 0x8003B800, where the game's text ends.
	.section .text.pad,"ax",@progbits
	.space 0x30000
