// The documented NMOS 6502 instruction set, one row per opcode byte.
#include "kavo/model/opcode_table.h"

namespace {

using enum AddressMode;
using enum OpcodeNote;

// legal, opcode, mnemonic, operand_bytes, operand_format, mode, flow_end, note
constexpr OpcodeEntry opcode_rows[256] = {
    {1, 0x00, "brk", 0, "", implied, 0, plain},          // 00 implied
    {1, 0x01, "ora", 1, "(%s,x)", indirect_x, 0, plain}, // 01 (indirect,x)
    {0, 0x02, "", 0, "$%02x", illegal, 0, plain},        // 02 undocumented
    {0, 0x03, "", 0, "$%02x", illegal, 0, plain},        // 03 undocumented
    {0, 0x04, "", 0, "$%02x", illegal, 0, plain},        // 04 undocumented
    {1, 0x05, "ora", 1, "%s", zero_page, 0, plain},      // 05 zero page
    {1, 0x06, "asl", 1, "%s", zero_page, 0, plain},      // 06 zero page
    {0, 0x07, "", 0, "$%02x", illegal, 0, plain},        // 07 undocumented
    {1, 0x08, "php", 0, "", implied, 0, plain},          // 08 implied
    {1, 0x09, "ora", 1, "#$%02x", immediate, 0, plain},  // 09 immediate
    {1, 0x0a, "asl", 0, "a", accumulator, 0, plain},     // 0a accumulator
    {0, 0x0b, "", 0, "$%02x", illegal, 0, plain},        // 0b undocumented
    {0, 0x0c, "", 0, "$%02x", illegal, 0, plain},        // 0c undocumented
    {1, 0x0d, "ora", 2, "%s", absolute, 0, plain},       // 0d absolute
    {1, 0x0e, "asl", 2, "%s", absolute, 0, plain},       // 0e absolute
    {0, 0x0f, "", 0, "$%02x", illegal, 0, plain},        // 0f undocumented
    {1, 0x10, "bpl", 1, "%s", relative, 0, plain},       // 10 relative
    {1, 0x11, "ora", 1, "(%s),y", indirect_y, 0, plain}, // 11 (indirect),y
    {0, 0x12, "", 0, "$%02x", illegal, 0, plain},        // 12 undocumented
    {0, 0x13, "", 0, "$%02x", illegal, 0, plain},        // 13 undocumented
    {0, 0x14, "", 0, "$%02x", illegal, 0, plain},        // 14 undocumented
    {1, 0x15, "ora", 1, "%s,x", zero_page_x, 0, plain},  // 15 zero page,x
    {1, 0x16, "asl", 1, "%s,x", zero_page_x, 0, plain},  // 16 zero page,x
    {0, 0x17, "", 0, "$%02x", illegal, 0, plain},        // 17 undocumented
    {1, 0x18, "clc", 0, "", implied, 0, plain},          // 18 implied
    {1, 0x19, "ora", 2, "%s,y", absolute_y, 0, plain},   // 19 absolute,y
    {0, 0x1a, "", 0, "$%02x", illegal, 0, plain},        // 1a undocumented
    {0, 0x1b, "", 0, "$%02x", illegal, 0, plain},        // 1b undocumented
    {0, 0x1c, "", 0, "$%02x", illegal, 0, plain},        // 1c undocumented
    {1, 0x1d, "ora", 2, "%s,x", absolute_x, 0, plain},   // 1d absolute,x
    {1, 0x1e, "asl", 2, "%s,x", absolute_x, 0, plain},   // 1e absolute,x
    {0, 0x1f, "", 0, "$%02x", illegal, 0, plain},        // 1f undocumented
    {1, 0x20, "jsr", 2, "%s", absolute, 0, plain},       // 20 absolute
    {1, 0x21, "and", 1, "(%s,x)", indirect_x, 0, plain}, // 21 (indirect,x)
    {0, 0x22, "", 0, "$%02x", illegal, 0, plain},        // 22 undocumented
    {0, 0x23, "", 0, "$%02x", illegal, 0, plain},        // 23 undocumented
    {1, 0x24, "bit", 1, "%s", zero_page, 0, plain},      // 24 zero page
    {1, 0x25, "and", 1, "%s", zero_page, 0, plain},      // 25 zero page
    {1, 0x26, "rol", 1, "%s", zero_page, 0, plain},      // 26 zero page
    {0, 0x27, "", 0, "$%02x", illegal, 0, plain},        // 27 undocumented
    {1, 0x28, "plp", 0, "", implied, 0, plain},          // 28 implied
    {1, 0x29, "and", 1, "#$%02x", immediate, 0, plain},  // 29 immediate
    {1, 0x2a, "rol", 0, "a", accumulator, 0, plain},     // 2a accumulator
    {0, 0x2b, "", 0, "$%02x", illegal, 0, plain},        // 2b undocumented
    {1, 0x2c, "bit", 2, "%s", absolute, 0, plain},       // 2c absolute
    {1, 0x2d, "and", 2, "%s", absolute, 0, plain},       // 2d absolute
    {1, 0x2e, "rol", 2, "%s", absolute, 0, plain},       // 2e absolute
    {0, 0x2f, "", 0, "$%02x", illegal, 0, plain},        // 2f undocumented
    {1, 0x30, "bmi", 1, "%s", relative, 0, plain},       // 30 relative
    {1, 0x31, "and", 1, "(%s),y", indirect_y, 0, plain}, // 31 (indirect),y
    {0, 0x32, "", 0, "$%02x", illegal, 0, plain},        // 32 undocumented
    {0, 0x33, "", 0, "$%02x", illegal, 0, plain},        // 33 undocumented
    {0, 0x34, "", 0, "$%02x", illegal, 0, plain},        // 34 undocumented
    {1, 0x35, "and", 1, "%s,x", zero_page_x, 0, plain},  // 35 zero page,x
    {1, 0x36, "rol", 1, "%s,x", zero_page_x, 0, plain},  // 36 zero page,x
    {0, 0x37, "", 0, "$%02x", illegal, 0, plain},        // 37 undocumented
    {1, 0x38, "sec", 0, "", implied, 0, plain},          // 38 implied
    {1, 0x39, "and", 2, "%s,y", absolute_y, 0, plain},   // 39 absolute,y
    {0, 0x3a, "", 0, "$%02x", illegal, 0, plain},        // 3a undocumented
    {0, 0x3b, "", 0, "$%02x", illegal, 0, plain},        // 3b undocumented
    {0, 0x3c, "", 0, "$%02x", illegal, 0, plain},        // 3c undocumented
    {1, 0x3d, "and", 2, "%s,x", absolute_x, 0, plain},   // 3d absolute,x
    {1, 0x3e, "rol", 2, "%s,x", absolute_x, 0, plain},   // 3e absolute,x
    {0, 0x3f, "", 0, "$%02x", illegal, 0, plain},        // 3f undocumented
    {1, 0x40, "rti", 0, "", implied, 1, plain},          // 40 implied
    {1, 0x41, "eor", 1, "(%s,x)", indirect_x, 0, plain}, // 41 (indirect,x)
    {0, 0x42, "", 0, "$%02x", illegal, 0, plain},        // 42 undocumented
    {0, 0x43, "", 0, "$%02x", illegal, 0, plain},        // 43 undocumented
    {0, 0x44, "", 0, "$%02x", illegal, 0, plain},        // 44 undocumented
    {1, 0x45, "eor", 1, "%s", zero_page, 0, plain},      // 45 zero page
    {1, 0x46, "lsr", 1, "%s", zero_page, 0, plain},      // 46 zero page
    {0, 0x47, "", 0, "$%02x", illegal, 0, plain},        // 47 undocumented
    {1, 0x48, "pha", 0, "", implied, 0, plain},          // 48 implied
    {1, 0x49, "eor", 1, "#$%02x", immediate, 0, plain},  // 49 immediate
    {1, 0x4a, "lsr", 0, "a", accumulator, 0, plain},     // 4a accumulator
    {0, 0x4b, "", 0, "$%02x", illegal, 0, plain},        // 4b undocumented
    {1, 0x4c, "jmp", 2, "%s", absolute, 1, plain},       // 4c absolute
    {1, 0x4d, "eor", 2, "%s", absolute, 0, plain},       // 4d absolute
    {1, 0x4e, "lsr", 2, "%s", absolute, 0, plain},       // 4e absolute
    {0, 0x4f, "", 0, "$%02x", illegal, 0, plain},        // 4f undocumented
    {1, 0x50, "bvc", 1, "%s", relative, 0, plain},       // 50 relative
    {1, 0x51, "eor", 1, "(%s),y", indirect_y, 0, plain}, // 51 (indirect),y
    {0, 0x52, "", 0, "$%02x", illegal, 0, plain},        // 52 undocumented
    {0, 0x53, "", 0, "$%02x", illegal, 0, plain},        // 53 undocumented
    {0, 0x54, "", 0, "$%02x", illegal, 0, plain},        // 54 undocumented
    {1, 0x55, "eor", 1, "%s,x", zero_page_x, 0, plain},  // 55 zero page,x
    {1, 0x56, "lsr", 1, "%s,x", zero_page_x, 0, plain},  // 56 zero page,x
    {0, 0x57, "", 0, "$%02x", illegal, 0, plain},        // 57 undocumented
    {1, 0x58, "cli", 0, "", implied, 0, plain},          // 58 implied
    {1, 0x59, "eor", 2, "%s,y", absolute_y, 0, plain},   // 59 absolute,y
    {0, 0x5a, "", 0, "$%02x", illegal, 0, plain},        // 5a undocumented
    {0, 0x5b, "", 0, "$%02x", illegal, 0, plain},        // 5b undocumented
    {0, 0x5c, "", 0, "$%02x", illegal, 0, plain},        // 5c undocumented
    {1, 0x5d, "eor", 2, "%s,x", absolute_x, 0, plain},   // 5d absolute,x
    {1, 0x5e, "lsr", 2, "%s,x", absolute_x, 0, plain},   // 5e absolute,x
    {0, 0x5f, "", 0, "$%02x", illegal, 0, plain},        // 5f undocumented
    {1, 0x60, "rts", 0, "", implied, 1, plain},          // 60 implied
    {1, 0x61, "adc", 1, "(%s,x)", indirect_x, 0, plain}, // 61 (indirect,x)
    {0, 0x62, "", 0, "$%02x", illegal, 0, plain},        // 62 undocumented
    {0, 0x63, "", 0, "$%02x", illegal, 0, plain},        // 63 undocumented
    {0, 0x64, "", 0, "$%02x", illegal, 0, plain},        // 64 undocumented
    {1, 0x65, "adc", 1, "%s", zero_page, 0, plain},      // 65 zero page
    {1, 0x66, "ror", 1, "%s", zero_page, 0, plain},      // 66 zero page
    {0, 0x67, "", 0, "$%02x", illegal, 0, plain},        // 67 undocumented
    {1, 0x68, "pla", 0, "", implied, 0, plain},          // 68 implied
    {1, 0x69, "adc", 1, "#$%02x", immediate, 0, plain},  // 69 immediate
    {1, 0x6a, "ror", 0, "a", accumulator, 0, plain},     // 6a accumulator
    {0, 0x6b, "", 0, "$%02x", illegal, 0, plain},        // 6b undocumented
    {1, 0x6c, "jmp", 2, "(%s)", indirect, 1, plain},     // 6c indirect
    {1, 0x6d, "adc", 2, "%s", absolute, 0, plain},       // 6d absolute
    {1, 0x6e, "ror", 2, "%s", absolute, 0, plain},       // 6e absolute
    {0, 0x6f, "", 0, "$%02x", illegal, 0, plain},        // 6f undocumented
    {1, 0x70, "bvs", 1, "%s", relative, 0, plain},       // 70 relative
    {1, 0x71, "adc", 1, "(%s),y", indirect_y, 0, plain}, // 71 (indirect),y
    {0, 0x72, "", 0, "$%02x", illegal, 0, plain},        // 72 undocumented
    {0, 0x73, "", 0, "$%02x", illegal, 0, plain},        // 73 undocumented
    {0, 0x74, "", 0, "$%02x", illegal, 0, plain},        // 74 undocumented
    {1, 0x75, "adc", 1, "%s,x", zero_page_x, 0, plain},  // 75 zero page,x
    {1, 0x76, "ror", 1, "%s,x", zero_page_x, 0, plain},  // 76 zero page,x
    {0, 0x77, "", 0, "$%02x", illegal, 0, plain},        // 77 undocumented
    {1, 0x78, "sei", 0, "", implied, 0, plain},          // 78 implied
    {1, 0x79, "adc", 2, "%s,y", absolute_y, 0, plain},   // 79 absolute,y
    {0, 0x7a, "", 0, "$%02x", illegal, 0, plain},        // 7a undocumented
    {0, 0x7b, "", 0, "$%02x", illegal, 0, plain},        // 7b undocumented
    {0, 0x7c, "", 0, "$%02x", illegal, 0, plain},        // 7c undocumented
    {1, 0x7d, "adc", 2, "%s,x", absolute_x, 0, plain},   // 7d absolute,x
    {1, 0x7e, "ror", 2, "%s,x", absolute_x, 0, plain},   // 7e absolute,x
    {0, 0x7f, "", 0, "$%02x", illegal, 0, plain},        // 7f undocumented
    {0, 0x80, "", 0, "$%02x", illegal, 0, plain},        // 80 undocumented
    {1, 0x81, "sta", 1, "(%s,x)", indirect_x, 0, plain}, // 81 (indirect,x)
    {0, 0x82, "", 0, "$%02x", illegal, 0, plain},        // 82 undocumented
    {0, 0x83, "", 0, "$%02x", illegal, 0, plain},        // 83 undocumented
    {1, 0x84, "sty", 1, "%s", zero_page, 0, plain},      // 84 zero page
    {1, 0x85, "sta", 1, "%s", zero_page, 0, plain},      // 85 zero page
    {1, 0x86, "stx", 1, "%s", zero_page, 0, plain},      // 86 zero page
    {0, 0x87, "", 0, "$%02x", illegal, 0, plain},        // 87 undocumented
    {1, 0x88, "dey", 0, "", implied, 0, plain},          // 88 implied
    {0, 0x89, "", 0, "$%02x", illegal, 0, plain},        // 89 undocumented
    {1, 0x8a, "txa", 0, "", implied, 0, plain},          // 8a implied
    {0, 0x8b, "", 0, "$%02x", illegal, 0, plain},        // 8b undocumented
    {1, 0x8c, "sty", 2, "%s", absolute, 0, plain},       // 8c absolute
    {1, 0x8d, "sta", 2, "%s", absolute, 0, plain},       // 8d absolute
    {1, 0x8e, "stx", 2, "%s", absolute, 0, plain},       // 8e absolute
    {0, 0x8f, "", 0, "$%02x", illegal, 0, plain},        // 8f undocumented
    {1, 0x90, "bcc", 1, "%s", relative, 0, plain},       // 90 relative
    {1, 0x91, "sta", 1, "(%s),y", indirect_y, 0, plain}, // 91 (indirect),y
    {0, 0x92, "", 0, "$%02x", illegal, 0, plain},        // 92 undocumented
    {0, 0x93, "", 0, "$%02x", illegal, 0, plain},        // 93 undocumented
    {1, 0x94, "sty", 1, "%s,x", zero_page_x, 0, plain},  // 94 zero page,x
    {1, 0x95, "sta", 1, "%s,x", zero_page_x, 0, plain},  // 95 zero page,x
    {1, 0x96, "stx", 1, "%s,y", zero_page_y, 0, plain},  // 96 zero page,y
    {0, 0x97, "", 0, "$%02x", illegal, 0, plain},        // 97 undocumented
    {1, 0x98, "tya", 0, "", implied, 0, plain},          // 98 implied
    {1, 0x99, "sta", 2, "%s,y", absolute_y, 0, plain},   // 99 absolute,y
    {1, 0x9a, "txs", 0, "", implied, 0, plain},          // 9a implied
    {0, 0x9b, "", 0, "$%02x", illegal, 0, plain},        // 9b undocumented
    {0, 0x9c, "", 0, "$%02x", illegal, 0, plain},        // 9c undocumented
    {1, 0x9d, "sta", 2, "%s,x", absolute_x, 0, plain},   // 9d absolute,x
    {0, 0x9e, "", 0, "$%02x", illegal, 0, plain},        // 9e undocumented
    {0, 0x9f, "", 0, "$%02x", illegal, 0, plain},        // 9f undocumented
    {1, 0xa0, "ldy", 1, "#$%02x", immediate, 0, plain},  // a0 immediate
    {1, 0xa1, "lda", 1, "(%s,x)", indirect_x, 0, plain}, // a1 (indirect,x)
    {1, 0xa2, "ldx", 1, "#$%02x", immediate, 0, plain},  // a2 immediate
    {0, 0xa3, "", 0, "$%02x", illegal, 0, plain},        // a3 undocumented
    {1, 0xa4, "ldy", 1, "%s", zero_page, 0, plain},      // a4 zero page
    {1, 0xa5, "lda", 1, "%s", zero_page, 0, plain},      // a5 zero page
    {1, 0xa6, "ldx", 1, "%s", zero_page, 0, plain},      // a6 zero page
    {0, 0xa7, "", 0, "$%02x", illegal, 0, plain},        // a7 undocumented
    {1, 0xa8, "tay", 0, "", implied, 0, plain},          // a8 implied
    {1, 0xa9, "lda", 1, "#$%02x", immediate, 0, plain},  // a9 immediate
    {1, 0xaa, "tax", 0, "", implied, 0, plain},          // aa implied
    {0, 0xab, "", 0, "$%02x", illegal, 0, plain},        // ab undocumented
    {1, 0xac, "ldy", 2, "%s", absolute, 0, plain},       // ac absolute
    {1, 0xad, "lda", 2, "%s", absolute, 0, plain},       // ad absolute
    {1, 0xae, "ldx", 2, "%s", absolute, 0, plain},       // ae absolute
    {0, 0xaf, "", 0, "$%02x", illegal, 0, plain},        // af undocumented
    {1, 0xb0, "bcs", 1, "%s", relative, 0, plain},       // b0 relative
    {1, 0xb1, "lda", 1, "(%s),y", indirect_y, 0, plain}, // b1 (indirect),y
    {0, 0xb2, "", 0, "$%02x", illegal, 0, plain},        // b2 undocumented
    {0, 0xb3, "", 0, "$%02x", illegal, 0, plain},        // b3 undocumented
    {1, 0xb4, "ldy", 1, "%s,x", zero_page_x, 0, plain},  // b4 zero page,x
    {1, 0xb5, "lda", 1, "%s,x", zero_page_x, 0, plain},  // b5 zero page,x
    {1, 0xb6, "ldx", 1, "%s,y", zero_page_y, 0, plain},  // b6 zero page,y
    {0, 0xb7, "", 0, "$%02x", illegal, 0, plain},        // b7 undocumented
    {1, 0xb8, "clv", 0, "", implied, 0, plain},          // b8 implied
    {1, 0xb9, "lda", 2, "%s,y", absolute_y, 0, plain},   // b9 absolute,y
    {1, 0xba, "tsx", 0, "", implied, 0, plain},          // ba implied
    {0, 0xbb, "", 0, "$%02x", illegal, 0, plain},        // bb undocumented
    {1, 0xbc, "ldy", 2, "%s,x", absolute_x, 0, plain},   // bc absolute,x
    {1, 0xbd, "lda", 2, "%s,x", absolute_x, 0, plain},   // bd absolute,x
    {1, 0xbe, "ldx", 2, "%s,y", absolute_y, 0, plain},   // be absolute,y
    {0, 0xbf, "", 0, "$%02x", illegal, 0, plain},        // bf undocumented
    {1, 0xc0, "cpy", 1, "#$%02x", immediate, 0, plain},  // c0 immediate
    {1, 0xc1, "cmp", 1, "(%s,x)", indirect_x, 0, plain}, // c1 (indirect,x)
    {0, 0xc2, "", 0, "$%02x", illegal, 0, plain},        // c2 undocumented
    {0, 0xc3, "", 0, "$%02x", illegal, 0, plain},        // c3 undocumented
    {1, 0xc4, "cpy", 1, "%s", zero_page, 0, plain},      // c4 zero page
    {1, 0xc5, "cmp", 1, "%s", zero_page, 0, plain},      // c5 zero page
    {1, 0xc6, "dec", 1, "%s", zero_page, 0, plain},      // c6 zero page
    {0, 0xc7, "", 0, "$%02x", illegal, 0, plain},        // c7 undocumented
    {1, 0xc8, "iny", 0, "", implied, 0, plain},          // c8 implied
    {1, 0xc9, "cmp", 1, "#$%02x", immediate, 0, plain},  // c9 immediate
    {1, 0xca, "dex", 0, "", implied, 0, plain},          // ca implied
    {0, 0xcb, "", 0, "$%02x", illegal, 0, plain},        // cb undocumented
    {1, 0xcc, "cpy", 2, "%s", absolute, 0, plain},       // cc absolute
    {1, 0xcd, "cmp", 2, "%s", absolute, 0, plain},       // cd absolute
    {1, 0xce, "dec", 2, "%s", absolute, 0, plain},       // ce absolute
    {0, 0xcf, "", 0, "$%02x", illegal, 0, plain},        // cf undocumented
    {1, 0xd0, "bne", 1, "%s", relative, 0, plain},       // d0 relative
    {1, 0xd1, "cmp", 1, "(%s),y", indirect_y, 0, plain}, // d1 (indirect),y
    {0, 0xd2, "", 0, "$%02x", illegal, 0, plain},        // d2 undocumented
    {0, 0xd3, "", 0, "$%02x", illegal, 0, plain},        // d3 undocumented
    {0, 0xd4, "", 0, "$%02x", illegal, 0, plain},        // d4 undocumented
    {1, 0xd5, "cmp", 1, "%s,x", zero_page_x, 0, plain},  // d5 zero page,x
    {1, 0xd6, "dec", 1, "%s,x", zero_page_x, 0, plain},  // d6 zero page,x
    {0, 0xd7, "", 0, "$%02x", illegal, 0, plain},        // d7 undocumented
    {1, 0xd8, "cld", 0, "", implied, 0, plain},          // d8 implied
    {1, 0xd9, "cmp", 2, "%s,y", absolute_y, 0, plain},   // d9 absolute,y
    {0, 0xda, "", 0, "$%02x", illegal, 0, plain},        // da undocumented
    {0, 0xdb, "", 0, "$%02x", illegal, 0, plain},        // db undocumented
    {0, 0xdc, "", 0, "$%02x", illegal, 0, plain},        // dc undocumented
    {1, 0xdd, "cmp", 2, "%s,x", absolute_x, 0, plain},   // dd absolute,x
    {1, 0xde, "dec", 2, "%s,x", absolute_x, 0, plain},   // de absolute,x
    {0, 0xdf, "", 0, "$%02x", illegal, 0, plain},        // df undocumented
    {1, 0xe0, "cpx", 1, "#$%02x", immediate, 0, plain},  // e0 immediate
    {1, 0xe1, "sbc", 1, "(%s,x)", indirect_x, 0, plain}, // e1 (indirect,x)
    {0, 0xe2, "", 0, "$%02x", illegal, 0, plain},        // e2 undocumented
    {0, 0xe3, "", 0, "$%02x", illegal, 0, plain},        // e3 undocumented
    {1, 0xe4, "cpx", 1, "%s", zero_page, 0, plain},      // e4 zero page
    {1, 0xe5, "sbc", 1, "%s", zero_page, 0, plain},      // e5 zero page
    {1, 0xe6, "inc", 1, "%s", zero_page, 0, plain},      // e6 zero page
    {0, 0xe7, "", 0, "$%02x", illegal, 0, plain},        // e7 undocumented
    {1, 0xe8, "inx", 0, "", implied, 0, plain},          // e8 implied
    {1, 0xe9, "sbc", 1, "#$%02x", immediate, 0, plain},  // e9 immediate
    {1, 0xea, "nop", 0, "", implied, 0, plain},          // ea implied
    {0, 0xeb, "", 0, "$%02x", illegal, 0, plain},        // eb undocumented
    {1, 0xec, "cpx", 2, "%s", absolute, 0, plain},       // ec absolute
    {1, 0xed, "sbc", 2, "%s", absolute, 0, plain},       // ed absolute
    {1, 0xee, "inc", 2, "%s", absolute, 0, plain},       // ee absolute
    {0, 0xef, "", 0, "$%02x", illegal, 0, plain},        // ef undocumented
    {1, 0xf0, "beq", 1, "%s", relative, 0, plain},       // f0 relative
    {1, 0xf1, "sbc", 1, "(%s),y", indirect_y, 0, plain}, // f1 (indirect),y
    {0, 0xf2, "", 0, "$%02x", illegal, 0, plain},        // f2 undocumented
    {0, 0xf3, "", 0, "$%02x", illegal, 0, plain},        // f3 undocumented
    {0, 0xf4, "", 0, "$%02x", illegal, 0, plain},        // f4 undocumented
    {1, 0xf5, "sbc", 1, "%s,x", zero_page_x, 0, plain},  // f5 zero page,x
    {1, 0xf6, "inc", 1, "%s,x", zero_page_x, 0, plain},  // f6 zero page,x
    {0, 0xf7, "", 0, "$%02x", illegal, 0, plain},        // f7 undocumented
    {1, 0xf8, "sed", 0, "", implied, 0, plain},          // f8 implied
    {1, 0xf9, "sbc", 2, "%s,y", absolute_y, 0, plain},   // f9 absolute,y
    {0, 0xfa, "", 0, "$%02x", illegal, 0, plain},        // fa undocumented
    {0, 0xfb, "", 0, "$%02x", illegal, 0, plain},        // fb undocumented
    {0, 0xfc, "", 0, "$%02x", illegal, 0, plain},        // fc undocumented
    {1, 0xfd, "sbc", 2, "%s,x", absolute_x, 0, plain},   // fd absolute,x
    {1, 0xfe, "inc", 2, "%s,x", absolute_x, 0, plain},   // fe absolute,x
    {0, 0xff, "", 0, "$%02x", illegal, 0, plain},        // ff undocumented
};

static_assert(count_legal(opcode_rows) == 151, "151 documented opcodes");
static_assert(rows_consistent(opcode_rows));
static_assert(opcode_rows[0x00].legal == 1 && opcode_rows[0x00].operand_bytes == 0);
static_assert(opcode_rows[0x20].operand_bytes == 2 && opcode_rows[0x4c].operand_bytes == 2);
static_assert(opcode_rows[0x6c].operand_format[0] == '(' && opcode_rows[0x6c].operand_bytes == 2);
static_assert(opcode_rows[0x02].legal == 0 && opcode_rows[0xff].legal == 0);
static_assert(opcode_rows[0x60].flow_end == 1 && opcode_rows[0x20].flow_end == 0);

} // namespace

const OpcodeEntry (&opcode_table)[256] = opcode_rows;
