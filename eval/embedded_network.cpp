// The built-in network: the file nets/kestrava.knet placed in the program's read-only data by
// the assembler, between two symbols. The build passes the file's path as
// KESTRAVA_NETWORK_FILE and rebuilds this file when the network changes.
#ifndef KESTRAVA_NETWORK_FILE
#error "KESTRAVA_NETWORK_FILE must name the network file to build in"
#endif

__asm__(
    ".section .rodata\n"
    ".balign 64\n"
    ".globl kestravaNetworkStart\n"
    "kestravaNetworkStart:\n"
    ".incbin \"" KESTRAVA_NETWORK_FILE
    "\"\n"
    ".globl kestravaNetworkEnd\n"
    "kestravaNetworkEnd:\n"
    ".byte 0\n"
    ".previous\n");
