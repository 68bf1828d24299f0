// The names of the Commodore machines' system addresses: the KERNAL jump
// table and vectors they share, the C64's chips and variables, and what the
// C128, the VIC-20, the PET and the Plus/4 have of their own.
#include "kavo/platform/system_names.h"

namespace {

// clang-format off
constexpr SystemName kernal[] = {
    {0xFF81, "CINT"},   {0xFF84, "IOINIT"}, {0xFF87, "RAMTAS"}, {0xFF8A, "RESTOR"},
    {0xFF8D, "VECTOR"}, {0xFF90, "SETMSG"}, {0xFF93, "SECOND"}, {0xFF96, "TKSA"},
    {0xFF99, "MEMTOP"}, {0xFF9C, "MEMBOT"}, {0xFF9F, "SCNKEY"}, {0xFFA2, "SETTMO"},
    {0xFFA5, "ACPTR"},  {0xFFA8, "CIOUT"},  {0xFFAB, "UNTLK"},  {0xFFAE, "UNLSN"},
    {0xFFB1, "LISTEN"}, {0xFFB4, "TALK"},   {0xFFB7, "READST"}, {0xFFBA, "SETLFS"},
    {0xFFBD, "SETNAM"}, {0xFFC0, "OPEN"},   {0xFFC3, "CLOSE"},  {0xFFC6, "CHKIN"},
    {0xFFC9, "CHKOUT"}, {0xFFCC, "CLRCHN"}, {0xFFCF, "CHRIN"},  {0xFFD2, "CHROUT"},
    {0xFFD5, "LOAD"},   {0xFFD8, "SAVE"},   {0xFFDB, "SETTIM"}, {0xFFDE, "RDTIM"},
    {0xFFE1, "STOP"},   {0xFFE4, "GETIN"},  {0xFFE7, "CLALL"},  {0xFFEA, "UDTIM"},
    {0xFFED, "SCREEN"}, {0xFFF0, "PLOT"},   {0xFFF3, "IOBASE"},
};

// The vectors are words; their high bytes are named as the low byte's name + 1.
constexpr SystemName vectors[] = {
    {0x0314, "CINV"},   {0x0315, "CINV+1"},   {0x0316, "CBINV"},  {0x0317, "CBINV+1"},
    {0x0318, "NMINV"},  {0x0319, "NMINV+1"},  {0x031A, "IOPEN"},  {0x031C, "ICLOSE"},
    {0x031E, "ICHKIN"}, {0x0320, "ICKOUT"},   {0x0322, "ICLRCH"}, {0x0324, "IBASIN"},
    {0x0326, "IBSOUT"}, {0x0328, "ISTOP"},    {0x032A, "IGETIN"}, {0x032C, "ICLALL"},
    {0x032E, "USRCMD"}, {0x0330, "ILOAD"},    {0x0332, "ISAVE"},
};

// The 47 registers from $D000 to $D02E, without gaps. Sprite positions come in pairs, so sprite n
// has its x at $D000 + 2n and its y one above: sprite 5 is at $D00A and $D00B. MSIGX holds the
// ninth x bit of all eight sprites. The chip repeats through $D3FF, but only the base addresses
// are listed, so an exact lookup of $D040 finds no name here.
constexpr SystemName vic_ii[] = {
    {0xD000, "SP0X"},   {0xD001, "SP0Y"},   {0xD002, "SP1X"},   {0xD003, "SP1Y"},
    {0xD004, "SP2X"},   {0xD005, "SP2Y"},   {0xD006, "SP3X"},   {0xD007, "SP3Y"},
    {0xD008, "SP4X"},   {0xD009, "SP4Y"},   {0xD00A, "SP5X"},   {0xD00B, "SP5Y"},
    {0xD00C, "SP6X"},   {0xD00D, "SP6Y"},   {0xD00E, "SP7X"},   {0xD00F, "SP7Y"},
    {0xD010, "MSIGX"},  {0xD011, "SCROLY"}, {0xD012, "RASTER"}, {0xD013, "LPENX"},
    {0xD014, "LPENY"},  {0xD015, "SPENA"},  {0xD016, "SCROLX"}, {0xD017, "YXPAND"},
    {0xD018, "VMCSB"},  {0xD019, "VICIRQ"}, {0xD01A, "IRQMSK"}, {0xD01B, "SPBGPR"},
    {0xD01C, "SPMC"},   {0xD01D, "XXPAND"}, {0xD01E, "SPSPCL"}, {0xD01F, "SPBGCL"},
    {0xD020, "EXTCOL"}, {0xD021, "BGCOL0"}, {0xD022, "BGCOL1"}, {0xD023, "BGCOL2"},
    {0xD024, "BGCOL3"}, {0xD025, "SPMC0"},  {0xD026, "SPMC1"},  {0xD027, "SP0COL"},
    {0xD028, "SP1COL"}, {0xD029, "SP2COL"}, {0xD02A, "SP3COL"}, {0xD02B, "SP4COL"},
    {0xD02C, "SP5COL"}, {0xD02D, "SP6COL"}, {0xD02E, "SP7COL"},
};

// Three voices of seven registers each, then the filter, volume and read registers. A voice's
// register is $D400 + 7 * (voice - 1) + offset: the control register of voice 3 is $D400 + 14 + 4
// = $D412, VCREG3. Only $D419 to $D41C can be read back; the others are write-only.
constexpr SystemName sid[] = {
    {0xD400, "FRELO1"}, {0xD401, "FREHI1"}, {0xD402, "PWLO1"},  {0xD403, "PWHI1"},
    {0xD404, "VCREG1"}, {0xD405, "ATDCY1"}, {0xD406, "SUREL1"},
    {0xD407, "FRELO2"}, {0xD408, "FREHI2"}, {0xD409, "PWLO2"},  {0xD40A, "PWHI2"},
    {0xD40B, "VCREG2"}, {0xD40C, "ATDCY2"}, {0xD40D, "SUREL2"},
    {0xD40E, "FRELO3"}, {0xD40F, "FREHI3"}, {0xD410, "PWLO3"},  {0xD411, "PWHI3"},
    {0xD412, "VCREG3"}, {0xD413, "ATDCY3"}, {0xD414, "SUREL3"},
    {0xD415, "CUTLO"},  {0xD416, "CUTHI"},  {0xD417, "RESON"},  {0xD418, "SIGVOL"},
    {0xD419, "POTX"},   {0xD41A, "POTY"},   {0xD41B, "RANDOM"}, {0xD41C, "ENV3"},
};

// Two chips with the same sixteen registers, the second $0100 higher: CIAICR at $DC0D answers to
// CI2ICR at $DD0D. The names differ because the chips do different work: on the C64 the first
// raises the IRQ and the second the NMI. A row added for one chip needs its partner.
constexpr SystemName cias[] = {
    {0xDC00, "CIAPRA"}, {0xDC01, "CIAPRB"}, {0xDC02, "CIDDRA"}, {0xDC03, "CIDDRB"},
    {0xDC04, "TIMALO"}, {0xDC05, "TIMAHI"}, {0xDC06, "TIMBLO"}, {0xDC07, "TIMBHI"},
    {0xDC08, "TODTEN"}, {0xDC09, "TODSEC"}, {0xDC0A, "TODMIN"}, {0xDC0B, "TODHRS"},
    {0xDC0C, "CIASDR"}, {0xDC0D, "CIAICR"}, {0xDC0E, "CIACRA"}, {0xDC0F, "CIACRB"},
    {0xDD00, "CI2PRA"}, {0xDD01, "CI2PRB"}, {0xDD02, "C2DDRA"}, {0xDD03, "C2DDRB"},
    {0xDD04, "TI2ALO"}, {0xDD05, "TI2AHI"}, {0xDD06, "TI2BLO"}, {0xDD07, "TI2BHI"},
    {0xDD08, "TO2TEN"}, {0xDD09, "TO2SEC"}, {0xDD0A, "TO2MIN"}, {0xDD0B, "TO2HRS"},
    {0xDD0C, "CI2SDR"}, {0xDD0D, "CI2ICR"}, {0xDD0E, "CI2CRA"}, {0xDD0F, "CI2CRB"},
};

// Page zero and the KERNAL's workspace come first, then the BASIC vectors from $0300, then
// routines inside the ROMs. Those last addresses hold for the C64's own ROMs, unlike the jump
// table entries. Pointers such as TXTTAB are named at their low byte only. TIME is the exception
// in byte order: $A0 is its highest byte and $A2 the one that counts jiffies.
constexpr SystemName c64_system[] = {
    {0x0000, "D6510"},  {0x0001, "R6510"},  {0x002B, "TXTTAB"}, {0x002D, "VARTAB"},
    {0x002F, "ARYTAB"}, {0x0031, "STREND"}, {0x0033, "FRETOP"}, {0x0037, "MEMSIZ"},
    {0x0073, "CHRGET"}, {0x0079, "CHRGOT"}, {0x0090, "STATUS"}, {0x0091, "STKEY"},
    {0x0099, "DFLTN"},  {0x009A, "DFLTO"},  {0x00A0, "TIME"},   {0x00A1, "TIME+1"},
    {0x00A2, "TIME+2"}, {0x00B7, "FNLEN"},  {0x00B8, "LA"},     {0x00B9, "SA"},
    {0x00BA, "FA"},     {0x00BB, "FNADR"},  {0x00C5, "LSTX"},   {0x00C6, "NDX"},
    {0x00C7, "RVS"},    {0x00CB, "SFDX"},   {0x00CC, "BLNSW"},  {0x00D1, "PNT"},
    {0x00D3, "PNTR"},   {0x00D4, "QTSW"},   {0x00D5, "LNMX"},   {0x00D6, "TBLX"},
    {0x00D8, "INSRT"},  {0x00F3, "USER"},   {0x0277, "KEYD"},   {0x0281, "MEMSTR"},
    {0x0286, "COLOR"},  {0x0287, "GDCOL"},  {0x0288, "HIBASE"},
    {0x0289, "XMAX"},   {0x028A, "RPTFLG"}, {0x028D, "SHFLAG"}, {0x0291, "MODE"},
    {0x0300, "IERROR"}, {0x0302, "IMAIN"},  {0x0304, "ICRNCH"}, {0x0306, "IQPLOP"},
    {0x0308, "IGONE"},  {0x030A, "IEVAL"},
    {0xA474, "READY"},  {0xAB1E, "STROUT"}, {0xAD8A, "FRMNUM"}, {0xB79E, "GETBYT"},
    {0xB7F7, "GETADR"}, {0xBDCD, "LINPRT"}, {0xE544, "CLRSCR"}, {0xE566, "HOME"},
};

// What the C128 adds: two more VIC-II registers, the MMU at $D500 and $FF00, the VDC's address and
// data pair, and nineteen KERNAL entries three bytes apart from $FF47 to $FF7D, just below CINT.
// Some variables moved from their C64 places: NDX is at $D0 instead of $C6. Rows go by subject,
// not address; named_by in detection.cpp scans from front to back, so it needs no sorting.
constexpr SystemName c128[] = {
    {0xD02F, "XSCAN"},  {0xD030, "CLKRATE"},
    {0xD500, "CR"},     {0xD501, "PCRA"},   {0xD502, "PCRB"},   {0xD503, "PCRC"},
    {0xD504, "PCRD"},   {0xD505, "MCR"},    {0xD506, "RCR"},    {0xD507, "P0L"},
    {0xD508, "P0H"},    {0xD509, "P1L"},    {0xD50A, "P1H"},    {0xD50B, "VR"},
    {0xD600, "VDCADR"}, {0xD601, "VDCDAT"},
    {0xFF00, "MMUCR"},  {0xFF01, "LCRA"},   {0xFF02, "LCRB"},   {0xFF03, "LCRC"},
    {0xFF04, "LCRD"},
    {0xFF47, "SPIN_SPOUT"}, {0xFF4A, "CLOSE_ALL"}, {0xFF4D, "C64MODE"}, {0xFF50, "DMA_CALL"},
    {0xFF53, "BOOT_CALL"},  {0xFF56, "PHOENIX"},  {0xFF59, "LKUPLA"},  {0xFF5C, "LKUPSA"},
    {0xFF5F, "SWAPPER"},   {0xFF62, "DLCHR"},    {0xFF65, "PFKEY"},   {0xFF68, "SETBNK"},
    {0xFF6B, "GETCFG"},    {0xFF6E, "JSRFAR"},   {0xFF71, "JMPFAR"},  {0xFF74, "INDFET"},
    {0xFF77, "INDSTA"},    {0xFF7A, "INDCMP"},   {0xFF7D, "PRIMM"},
    {0x0090, "STATUS"}, {0x0091, "STKEY"},  {0x00A0, "TIME"},   {0x00A1, "TIME+1"},
    {0x00A2, "TIME+2"}, {0x00B7, "FNLEN"},  {0x00B8, "LA"},     {0x00B9, "SA"},
    {0x00BA, "FA"},     {0x00BB, "FNADR"},  {0x00D0, "NDX"},    {0x00D7, "MODE"},
    {0x00F1, "COLOR"},
};

// The digit ending a VICCR name is the offset from $9000. The two VIAs have the same sixteen
// registers, $10 apart. Port A appears twice in each: PA1 at offset 1 works with the handshake
// lines, PA2 at offset 15 leaves them alone. The variables below $0300 have the same addresses and
// names as in c64_system.
constexpr SystemName vic20[] = {
    {0x9000, "VICCR0"}, {0x9001, "VICCR1"}, {0x9002, "VICCR2"}, {0x9003, "VICCR3"},
    {0x9004, "VICCR4"}, {0x9005, "VICCR5"}, {0x9006, "VICCR6"}, {0x9007, "VICCR7"},
    {0x9008, "VICCR8"}, {0x9009, "VICCR9"}, {0x900A, "VICCRA"}, {0x900B, "VICCRB"},
    {0x900C, "VICCRC"}, {0x900D, "VICCRD"}, {0x900E, "VICCRE"}, {0x900F, "VICCRF"},
    {0x9110, "VIA1PB"},   {0x9111, "VIA1PA1"},  {0x9112, "VIA1DDRB"}, {0x9113, "VIA1DDRA"},
    {0x9114, "VIA1T1CL"}, {0x9115, "VIA1T1CH"}, {0x9116, "VIA1T1LL"}, {0x9117, "VIA1T1LH"},
    {0x9118, "VIA1T2CL"}, {0x9119, "VIA1T2CH"}, {0x911A, "VIA1SR"},   {0x911B, "VIA1ACR"},
    {0x911C, "VIA1PCR"},  {0x911D, "VIA1IFR"},  {0x911E, "VIA1IER"},  {0x911F, "VIA1PA2"},
    {0x9120, "VIA2PB"},   {0x9121, "VIA2PA1"},  {0x9122, "VIA2DDRB"}, {0x9123, "VIA2DDRA"},
    {0x9124, "VIA2T1CL"}, {0x9125, "VIA2T1CH"}, {0x9126, "VIA2T1LL"}, {0x9127, "VIA2T1LH"},
    {0x9128, "VIA2T2CL"}, {0x9129, "VIA2T2CH"}, {0x912A, "VIA2SR"},   {0x912B, "VIA2ACR"},
    {0x912C, "VIA2PCR"},  {0x912D, "VIA2IFR"},  {0x912E, "VIA2IER"},  {0x912F, "VIA2PA2"},
    {0x0090, "STATUS"}, {0x0091, "STKEY"},  {0x00A0, "TIME"},   {0x00A1, "TIME+1"},
    {0x00A2, "TIME+2"}, {0x00B7, "FNLEN"},  {0x00B8, "LA"},     {0x00B9, "SA"},
    {0x00BA, "FA"},     {0x00BB, "FNADR"},  {0x00C5, "LSTX"},   {0x00C6, "NDX"},
    {0x00C7, "RVS"},    {0x00D1, "PNT"},    {0x00D3, "PNTR"},   {0x00D6, "TBLX"},
    {0x0277, "KEYD"},   {0x0286, "COLOR"},  {0x0288, "HIBASE"}, {0x028D, "SHFLAG"},
};

// The PET has jump table rows of its own because two addresses differ in meaning from the kernal
// table: $FFDB is VERIFY, not SETTIM, and $FFDE is SYS, not RDTIM. Page zero differs as well: the
// interrupt vectors are at $90 to $95, where the C64 has STATUS and STKEY, so STATUS is at $96
// here.
constexpr SystemName pet[] = {
    {0xFFC0, "OPEN"},   {0xFFC3, "CLOSE"},  {0xFFC6, "CHKIN"},  {0xFFC9, "CHKOUT"},
    {0xFFCC, "CLRCHN"}, {0xFFCF, "CHRIN"},  {0xFFD2, "CHROUT"}, {0xFFD5, "LOAD"},
    {0xFFD8, "SAVE"},   {0xFFDB, "VERIFY"}, {0xFFDE, "SYS"},    {0xFFE1, "STOP"},
    {0xFFE4, "GETIN"},  {0xFFE7, "CLALL"},  {0xFFEA, "UDTIM"},
    {0xE810, "PIA1PA"}, {0xE811, "PIA1CRA"}, {0xE812, "PIA1PB"}, {0xE813, "PIA1CRB"},
    {0xE820, "PIA2PA"}, {0xE821, "PIA2CRA"}, {0xE822, "PIA2PB"}, {0xE823, "PIA2CRB"},
    {0xE840, "VIAPB"},   {0xE841, "VIAPA1"},  {0xE842, "VIADDRB"}, {0xE843, "VIADDRA"},
    {0xE844, "VIAT1CL"}, {0xE845, "VIAT1CH"}, {0xE846, "VIAT1LL"}, {0xE847, "VIAT1LH"},
    {0xE848, "VIAT2CL"}, {0xE849, "VIAT2CH"}, {0xE84A, "VIASR"},   {0xE84B, "VIAACR"},
    {0xE84C, "VIAPCR"},  {0xE84D, "VIAIFR"},  {0xE84E, "VIAIER"},  {0xE84F, "VIAPA2"},
    {0xE880, "CRTCADR"}, {0xE881, "CRTCDAT"},
    {0x0090, "CINV"},   {0x0091, "CINV+1"}, {0x0092, "CBINV"},  {0x0093, "CBINV+1"},
    {0x0094, "NMINV"},  {0x0095, "NMINV+1"}, {0x0096, "STATUS"}, {0x009B, "STKEY"},
    {0x009E, "NDX"},    {0x008D, "TIME"},   {0x008E, "TIME+1"}, {0x008F, "TIME+2"},
    {0x00C4, "PNT"},    {0x00C6, "PNTR"},   {0x00D8, "TBLX"},   {0x026F, "KEYD"},
};

// The TED fills $FF00 to $FF1F. ROMSEL and RAMSEL act on any write, whatever the value. Several
// addresses clash with the C128's: $FF00 is TIMER1LO here and MMUCR there, so a name means nothing
// without its platform. Only the IRQ and BRK vectors are listed, since the processor has no NMI
// and the words from $0318 on do not match the vectors table.
constexpr SystemName plus4[] = {
    {0xFF00, "TIMER1LO"}, {0xFF01, "TIMER1HI"}, {0xFF02, "TIMER2LO"}, {0xFF03, "TIMER2HI"},
    {0xFF04, "TIMER3LO"}, {0xFF05, "TIMER3HI"}, {0xFF06, "TEDCR1"},   {0xFF07, "TEDCR2"},
    {0xFF08, "KEYBOARD"}, {0xFF09, "IRQST"},    {0xFF0A, "IRQEN"},    {0xFF0B, "RASTERIRQ"},
    {0xFF0C, "CURSORHI"}, {0xFF0D, "CURSORLO"}, {0xFF0E, "SND1FREQLO"}, {0xFF0F, "SND2FREQLO"},
    {0xFF10, "SND2FREQHI"}, {0xFF11, "SNDCTRL"}, {0xFF12, "BMPADDR"},  {0xFF13, "CHARADDR"},
    {0xFF14, "SCRADDR"},  {0xFF15, "BGCOL0"},   {0xFF16, "BGCOL1"},   {0xFF17, "BGCOL2"},
    {0xFF18, "BGCOL3"},   {0xFF19, "EXTCOL"},   {0xFF1A, "CHPOSHI"},  {0xFF1B, "CHPOSLO"},
    {0xFF1C, "VLINEHI"},  {0xFF1D, "VLINELO"},  {0xFF1E, "HPOS"},     {0xFF1F, "VSUBADDR"},
    {0xFF3E, "ROMSEL"},   {0xFF3F, "RAMSEL"},
    {0xFD00, "ACIADATA"}, {0xFD01, "ACIASTAT"}, {0xFD02, "ACIACMD"},  {0xFD03, "ACIACTRL"},
    {0xFD10, "PIO"},      {0xFD30, "KEYPORT"},
    {0x0314, "CINV"},     {0x0315, "CINV+1"},   {0x0316, "CBINV"},    {0x0317, "CBINV+1"},
    {0x0090, "STATUS"}, {0x0091, "STKEY"},  {0x00A3, "TIME"},   {0x00A4, "TIME+1"},
    {0x00A5, "TIME+2"}, {0x00AB, "FNLEN"},  {0x00AC, "LA"},     {0x00AD, "SA"},
    {0x00AE, "FA"},     {0x00AF, "FNADR"},  {0x00C8, "PNT"},    {0x00CA, "PNTR"},
    {0x00CD, "TBLX"},   {0x00EF, "NDX"},    {0x0527, "KEYD"},   {0x053B, "COLOR"},
};
// clang-format on

} // namespace

// These views are how the arrays above leave the unnamed namespace. The arrays have static
// storage, so the views stay valid for the whole run, and each takes its length from its array, so
// a new row needs no change here.
const std::span<const SystemName> cbm_kernal_names{kernal};
// RAM words that KERNAL calls go through: on the C64, CHROUT at $FFD2 jumps by way of IBSOUT at
// $0326.
const std::span<const SystemName> cbm_vector_names{vectors};
const std::span<const SystemName> vic_ii_names{vic_ii};
const std::span<const SystemName> sid_names{sid};
const std::span<const SystemName> c64_cia_names{cias};
const std::span<const SystemName> c64_system_names{c64_system};
// The C128's VIC-II, SID and CIA names are not repeated in this table; they come from the three
// chip tables above.
const std::span<const SystemName> c128_names{c128};
const std::span<const SystemName> vic20_names{vic20};
// Put together with cbm_kernal_names, this table would give $FFDB and $FFDE two names each.
const std::span<const SystemName> pet_names{pet};
const std::span<const SystemName> plus4_names{plus4};
