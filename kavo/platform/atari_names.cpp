// The names of the Atari 8-bit computers' system addresses: GTIA, POKEY, PIA
// and ANTIC, the OS vectors and CIO with its control blocks, and the OS
// variables and shadow registers that programs use. Where a register reads
// as one thing and is written as another, it has the name programs use most.
#include "kavo/platform/system_names.h"

namespace {

// clang-format off
constexpr SystemName names[] = {
    {0x0002, "CASINI"}, {0x0008, "WARMST"},  {0x000A, "DOSVEC"}, {0x000C, "DOSINI"},
    {0x0012, "RTCLOK"}, {0x0013, "RTCLOK+1"}, {0x0014, "RTCLOK+2"}, {0x0042, "CRITIC"},
    {0x004D, "ATRACT"}, {0x0052, "LMARGN"},  {0x0053, "RMARGN"}, {0x0054, "ROWCRS"},
    {0x0055, "COLCRS"}, {0x0058, "SAVMSC"},  {0x006A, "RAMTOP"},
    {0x0200, "VDSLST"}, {0x0202, "VPRCED"},  {0x0204, "VINTER"}, {0x0206, "VBREAK"},
    {0x0208, "VKEYBD"}, {0x020A, "VSERIN"},  {0x020C, "VSEROR"}, {0x020E, "VSEROC"},
    {0x0210, "VTIMR1"}, {0x0212, "VTIMR2"},  {0x0214, "VTIMR4"}, {0x0216, "VIMIRQ"},
    {0x0218, "CDTMV1"}, {0x021A, "CDTMV2"},  {0x021C, "CDTMV3"}, {0x021E, "CDTMV4"},
    {0x0220, "CDTMV5"}, {0x0222, "VVBLKI"},  {0x0224, "VVBLKD"}, {0x0226, "CDTMA1"},
    {0x0228, "CDTMA2"}, {0x022F, "SDMCTL"},  {0x0230, "SDLSTL"}, {0x0231, "SDLSTH"},
    {0x026F, "GPRIOR"}, {0x0270, "PADDL0"},  {0x0278, "STICK0"}, {0x0279, "STICK1"},
    {0x0284, "STRIG0"}, {0x0285, "STRIG1"},  {0x02C0, "PCOLR0"}, {0x02C1, "PCOLR1"},
    {0x02C2, "PCOLR2"}, {0x02C3, "PCOLR3"},  {0x02C4, "COLOR0"}, {0x02C5, "COLOR1"},
    {0x02C6, "COLOR2"}, {0x02C7, "COLOR3"},  {0x02C8, "COLOR4"}, {0x02E0, "RUNAD"},
    {0x02E2, "INITAD"}, {0x02E5, "MEMTOP"},  {0x02E7, "MEMLO"},  {0x02F0, "CRSINH"},
    {0x02F3, "CHACT"},  {0x02F4, "CHBAS"},   {0x02FC, "CH"},
    {0x0340, "ICHID"},  {0x0341, "ICDNO"},   {0x0342, "ICCOM"},  {0x0343, "ICSTA"},
    {0x0344, "ICBAL"},  {0x0345, "ICBAH"},   {0x0346, "ICPTL"},  {0x0347, "ICPTH"},
    {0x0348, "ICBLL"},  {0x0349, "ICBLH"},   {0x034A, "ICAX1"},  {0x034B, "ICAX2"},
    {0xD000, "HPOSP0"}, {0xD001, "HPOSP1"},  {0xD002, "HPOSP2"}, {0xD003, "HPOSP3"},
    {0xD004, "HPOSM0"}, {0xD005, "HPOSM1"},  {0xD006, "HPOSM2"}, {0xD007, "HPOSM3"},
    {0xD008, "SIZEP0"}, {0xD009, "SIZEP1"},  {0xD00A, "SIZEP2"}, {0xD00B, "SIZEP3"},
    {0xD00C, "SIZEM"},  {0xD00D, "GRAFP0"},  {0xD00E, "GRAFP1"}, {0xD00F, "GRAFP2"},
    {0xD010, "GRAFP3"}, {0xD011, "GRAFM"},   {0xD012, "COLPM0"}, {0xD013, "COLPM1"},
    {0xD014, "COLPM2"}, {0xD015, "COLPM3"},  {0xD016, "COLPF0"}, {0xD017, "COLPF1"},
    {0xD018, "COLPF2"}, {0xD019, "COLPF3"},  {0xD01A, "COLBK"},  {0xD01B, "PRIOR"},
    {0xD01C, "VDELAY"}, {0xD01D, "GRACTL"},  {0xD01E, "HITCLR"}, {0xD01F, "CONSOL"},
    {0xD200, "AUDF1"},  {0xD201, "AUDC1"},   {0xD202, "AUDF2"},  {0xD203, "AUDC2"},
    {0xD204, "AUDF3"},  {0xD205, "AUDC3"},   {0xD206, "AUDF4"},  {0xD207, "AUDC4"},
    {0xD208, "AUDCTL"}, {0xD209, "KBCODE"},  {0xD20A, "RANDOM"}, {0xD20B, "POTGO"},
    {0xD20D, "SEROUT"}, {0xD20E, "IRQEN"},   {0xD20F, "SKCTL"},
    {0xD300, "PORTA"},  {0xD301, "PORTB"},   {0xD302, "PACTL"},  {0xD303, "PBCTL"},
    {0xD400, "DMACTL"}, {0xD401, "CHACTL"},  {0xD402, "DLISTL"}, {0xD403, "DLISTH"},
    {0xD404, "HSCROL"}, {0xD405, "VSCROL"},  {0xD407, "PMBASE"}, {0xD409, "CHBASE"},
    {0xD40A, "WSYNC"},  {0xD40B, "VCOUNT"},  {0xD40C, "PENH"},   {0xD40D, "PENV"},
    {0xD40E, "NMIEN"},  {0xD40F, "NMIRES"},
    {0xE450, "DISKIV"}, {0xE453, "DSKINV"},  {0xE456, "CIOV"},   {0xE459, "SIOV"},
    {0xE45C, "SETVBV"}, {0xE45F, "SYSVBV"},  {0xE462, "XITVBV"}, {0xE465, "SIOINV"},
    {0xE468, "SENDEV"}, {0xE46B, "INTINV"},  {0xE46E, "CIOINV"}, {0xE471, "BLKBDV"},
    {0xE474, "WARMSV"}, {0xE477, "COLDSV"},  {0xE47A, "RBLOKV"}, {0xE47D, "CSOPIV"},
};
// clang-format on

} // namespace

// Views the static array above without copying it and takes its length from it, as a row may be
// added anywhere that keeps the addresses ascending and unique. Multi-byte variables differ in
// coverage: the clock has a row for each of its bytes, two of them spelled as expressions
// ("RTCLOK+1" at $0013), so a name here is not always a bare identifier, while VDSLST has a row
// only for its low byte, $0200. Of the CIO control blocks only the first, $0340 to $034B, is
// named. The rows from $E450 to $E47D lie three bytes apart, the size of a JMP instruction. Names
// can recur on another platform with another address: PADDL0 is $0270 here and $C064 on the Apple
// II.
const std::span<const SystemName> atari_names{names};
