; demo.s: the example program that kavo's demo disassembles.
; A small Commodore 64 program at $c000 (SYS 49152) that prints inline texts
; and walks its tables. It uses every kind of range a control file can name,
; subroutines with inline parameters and with addresses in registers, a jump
; table, the "bit" trick, self-modifying code and names from a symbol file.
; kavo --trace finds the inline parameters, the address in A/Y, the jump
; table and the texts on its own.
;
; Assembled with cc65:
;   ca65 -t c64 -o demo.o demo.s && ld65 -C demo.cfg -o demo.prg demo.o

        .setcpu "6502"

CHROUT  = $ffd2                 ; kernal: print the character in A
SETNAM  = $ffbd                 ; kernal: file name, length in A, address in X/Y
BORDER  = $d020
BGCOLOR = $d021
ptr     = $fb                   ; zero-page pointer, two bytes

        .segment "LOADADDR"
        .word   $c000

        .segment "CODE"

; ---- code: entry vectors and the main line
main:   jmp     init
        jmp     show
        jmp     quit

init:   lda     #0
        sta     BORDER
        sta     BGCOLOR
        lda     a:ptr           ; absolute form of a zero-page address
        jsr     print_zero      ; text ended by a zero byte follows
        .byte   "Hello, world!", 13, 0
        jsr     print_last      ; text whose last byte has bit 7 clear
        .byte   "DEMO", "!"
        jsr     print_high      ; text ended by a byte with bit 7 set
        .byte   "kavo", 'X'
        jsr     set_colour      ; one byte follows
        .byte   5
        jsr     call_vector     ; one address follows
        .word   show
        lda     #<message       ; address in A (low) and Y (high)
        ldy     #>message
        jsr     print_string
        ldx     #ptr            ; zero-page address in X
        jsr     clear_pair
        lda     #<strings_z     ; two loads of A: low byte, then high byte
        pha
        lda     #>strings_z
        jsr     take_address
        pla
        lda     #8
        ldx     #<filename      ; kernal call with the address in X and Y
        ldy     #>filename
        jsr     SETNAM
        jsr     entry_one
        jsr     entry_two
        ldx     #0              ; colour_up through the jump table
        jsr     call_entry
        ldx     #2              ; colour_down
        jsr     call_entry
        lda     hex_bytes+3
        sta     patch+1         ; self-modifying: the label falls inside an instruction
patch:  lda     #0
        rts

; call_entry: jumps to entry X/2 of entry_table.
call_entry:
        lda     entry_table,x
        sta     ptr
        lda     entry_table+1,x
        sta     ptr+1
        jmp     (ptr)

colour_up:
        inc     BORDER
        rts

colour_down:
        dec     BORDER
        rts

entry_one:
        lda     #1
        .byte   $2c             ; bit $02a9: skips the next load
entry_two:
        lda     #2
        sta     BORDER
        rts

; print_last: prints the text behind the call up to a byte with bit 7 clear.
print_last:
        pla
        sta     ptr
        pla
        sta     ptr+1
        ldy     #1
@loop:  lda     (ptr),y
        php
        jsr     CHROUT
        iny
        plp
        bmi     @loop
        bpl     skip_y          ; always taken: the flags of the last byte
; print_high: prints the text behind the call up to a byte with bit 7 set.
print_high:
        pla
        sta     ptr
        pla
        sta     ptr+1
        ldy     #1
@loop:  lda     (ptr),y
        php
        and     #$7f
        jsr     CHROUT
        iny
        plp
        bpl     @loop
skip_y: dey
        tya
        clc
        adc     ptr
        tax
        lda     ptr+1
        adc     #0
        pha
        txa
        pha
        rts

; set_colour: sets the border to the byte behind the call.
set_colour:
        pla
        sta     ptr
        pla
        sta     ptr+1
        ldy     #1
        lda     (ptr),y
        sta     BORDER
        iny                     ; one past the byte, as skip_y wants it
        jmp     skip_y

; call_vector: calls the address behind the call, which returns behind the address.
call_vector:
        pla
        sta     ptr
        pla
        sta     ptr+1
        ldy     #1
        lda     (ptr),y
        sta     vector
        iny
        lda     (ptr),y
        sta     vector+1
        clc                     ; the return address: the address's last byte
        lda     ptr
        adc     #2
        tax
        lda     ptr+1
        adc     #0
        pha
        txa
        pha
        jmp     (vector)

; print_zero: prints the text behind the call up to its zero byte.
print_zero:
        pla
        sta     ptr
        pla
        sta     ptr+1
@next:  inc     ptr
        bne     :+
        inc     ptr+1
:       ldy     #0
        lda     (ptr),y
        beq     @done
        jsr     CHROUT
        jmp     @next
@done:  lda     ptr+1
        pha
        lda     ptr
        pha
        rts

; print_string: prints the zero-terminated text at A/Y.
print_string:
        sta     ptr
        sty     ptr+1
        ldy     #0
@loop:  lda     (ptr),y
        beq     @done
        jsr     CHROUT
        iny
        bne     @loop
@done:  rts

; clear_pair: clears the two zero-page bytes at X.
clear_pair:
        lda     #0
        sta     0,x
        sta     1,x
        rts

; take_address: stores the address whose low byte the caller pushed and whose
; high byte is in A into ptr; the caller pulls its byte again.
take_address:
        sta     ptr+1
        tsx
        lda     $0103,x         ; behind the return address
        sta     ptr
        rts

; ---- data: texts
text_plain:
        .byte   "Plain text, ", $22, "quoted", $22, ", and a CR", 13
strings_z:
        .byte   "one", 0, "two", 0, "three", 0
strings_hi:
        .byte   "ab", 'C', "de", 'F'    ; each ends with a byte that has bit 7 set
strings_lo:
        .byte   "AB", "c", "XY", "z"    ; each ends with a byte that has bit 7 clear
message:
        .byte   "Message", 0
filename:
        .byte   "DEMO.DAT"

; ---- code: the other two entries
show:   ldx     #0
@loop:  lda     addr_table,x
        sta     vector
        lda     addr_table+1,x
        sta     vector+1
        lda     lo_hi,x
        ldy     hi_lo,x
        inx
        inx
        cpx     #8
        bne     @loop
        rts

quit:   lda     rts_table+1
        pha
        lda     rts_table
        pha
        rts

; ---- data: tables
addr_table:
        .word   init, show, quit, CHROUT
rts_table:
        .word   init-1, show-1, quit-1
hex_words:
        .word   $1234, $abcd, $0000
entry_table:
        .word   colour_up, colour_down
dec_bytes:
        .byte   0, 1, 2, 100, 200, 255, 7, 8, 9
hex_bytes:
        .byte   $de, $ad, $be, $ef, $00, $11, $22, $33, $44, $55
bin_bytes:
        .byte   %00111100, %01000010, %10000001
lo_hi:  .lobytes init, show, quit, print_zero
        .hibytes init, show, quit, print_zero
hi_lo:  .hibytes init, show, quit
        .lobytes init, show, quit
lo_hi_minus:
        .lobytes init-1, show-1
        .hibytes init-1, show-1
hi_lo_minus:
        .hibytes quit-1, main-1
        .lobytes quit-1, main-1
bw_table:
        .byte   1
        .word   init
        .byte   2
        .word   show
wb_table:
        .word   quit
        .byte   3
bw_minus_table:
        .byte   4
        .word   init-1
w_minus_b_table:
        .word   show-1
        .byte   5
        .word   quit-1
        .byte   6
vector: .word   0               ; the target of call_vector
padding:
        .res    14, $ea         ; left out of the source
program_end:
