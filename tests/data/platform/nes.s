; NES: waits for the PPU, sets a palette entry, turns the screen on, and
; copies a sprite page by DMA at every frame.
        .code
reset:  sei
        cld
        ldx     #$FF
        txs
        inx
        stx     $2000           ; PPUCTRL
        stx     $2001           ; PPUMASK
        stx     $4010           ; DMC_FREQ
vblank: bit     $2002           ; PPUSTATUS
        bpl     vblank
        lda     #$3F
        sta     $2006           ; PPUADDR
        lda     #$00
        sta     $2006
        ldx     #0
palette:
        lda     colours,x
        sta     $2007           ; PPUDATA
        inx
        cpx     #4
        bne     palette
        lda     #$80
        sta     $2000
        lda     #$1E
        sta     $2001
forever:
        jmp     forever
nmi:    pha
        lda     #$02
        sta     $4014           ; OAMDMA
        lda     $4016           ; JOY1
        pla
irq:    rti
        .rodata
colours:
        .byte   $0F, $21, $11, $30
        .segment "VECTORS"
        .word   nmi, reset, irq
