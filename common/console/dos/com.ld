/* A .COM image: one segment, loaded by DOS at offset 100h, with the
   uninitialised data and the stack behind the image. Everything must fit the
   64 KiB segment; the stack pointer starts at 0FFFCh. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_SIZE = DEFINED(STACK_SIZE) ? STACK_SIZE : 0x2000;
STACK_TOP = 0xFFFC;

SECTIONS
{
    . = 0x100;
    .text : { KEEP(*(.text.start)) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    /* There is no code that would run static constructors. */
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    ASSERT(SIZEOF(.init_array) == 0, "static constructors are not supported")
    __image_end = .;
    .bss (NOLOAD) : { __bss_start = .; *(.bss .bss.*) *(COMMON) __bss_end = .; }
    __stack_limit = STACK_TOP - STACK_SIZE;
    ASSERT(__bss_end <= __stack_limit, "code, data, buffers and stack do not fit in 64 KiB")
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}
