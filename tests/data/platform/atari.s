; Atari 8-bit cartridge: sets the background colour, prints a line three
; times through CIO on channel 0 and waits in a loop on the frame counter.
        .code
init:   rts
start:  lda     #$94
        sta     $02C8           ; COLOR4, the shadow of COLBK
        lda     #3
        sta     count
again:  ldx     #0              ; IOCB 0, the screen editor
        lda     #$09            ; put record
        sta     $0342           ; ICCOM
        lda     #<text
        sta     $0344           ; ICBAL
        lda     #>text
        sta     $0345           ; ICBAH
        lda     #<(text_end - text)
        sta     $0348           ; ICBLL
        lda     #0
        sta     $0349           ; ICBLH
        jsr     $E456           ; CIOV
        dec     count
        bne     again
forever:
        lda     $D20A           ; RANDOM
        sta     $D01A           ; COLBK
        sta     $D40A           ; WSYNC
        jmp     forever
        .rodata
text:   .byte   "HELLO, ATARI", $9B
text_end:
count = $0600
        .segment "VECTORS"
        .word   start           ; cartridge start
        .byte   0               ; a cartridge is present
        .byte   4               ; boot the cartridge, no disk
        .word   init            ; cartridge init
