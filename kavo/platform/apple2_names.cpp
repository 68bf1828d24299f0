// The names of the Apple II's system addresses: the monitor routines, the
// soft switches of the I/O page and the monitor's zero page and vectors.
#include "kavo/platform/system_names.h"

namespace {

// clang-format off
constexpr SystemName names[] = {
    {0x0020, "WNDLFT"}, {0x0021, "WNDWDTH"}, {0x0022, "WNDTOP"}, {0x0023, "WNDBTM"},
    {0x0024, "CH"},     {0x0025, "CV"},      {0x0026, "GBASL"},  {0x0027, "GBASH"},
    {0x0028, "BASL"},   {0x0029, "BASH"},    {0x002C, "H2"},     {0x002D, "V2"},
    {0x0030, "COLOR"},  {0x0032, "INVFLG"},  {0x0033, "PROMPT"}, {0x0036, "CSWL"},
    {0x0037, "CSWH"},   {0x0038, "KSWL"},    {0x0039, "KSWH"},   {0x004E, "RNDL"},
    {0x004F, "RNDH"},
    {0x03F0, "BRKV"},   {0x03F2, "SOFTEV"},  {0x03F4, "PWREDUP"}, {0x03F5, "AMPERV"},
    {0x03F8, "USRADR"}, {0x03FB, "NMI"},     {0x03FE, "IRQLOC"},
    {0xC000, "KBD"},    {0xC010, "KBDSTRB"}, {0xC020, "TAPEOUT"}, {0xC030, "SPKR"},
    {0xC040, "STROBE"}, {0xC050, "TXTCLR"},  {0xC051, "TXTSET"},  {0xC052, "MIXCLR"},
    {0xC053, "MIXSET"}, {0xC054, "LOWSCR"},  {0xC055, "HISCR"},   {0xC056, "LORES"},
    {0xC057, "HIRES"},  {0xC058, "CLRAN0"},  {0xC059, "SETAN0"},  {0xC05A, "CLRAN1"},
    {0xC05B, "SETAN1"}, {0xC05C, "CLRAN2"},  {0xC05D, "SETAN2"},  {0xC05E, "CLRAN3"},
    {0xC05F, "SETAN3"}, {0xC060, "TAPEIN"},  {0xC061, "BUTN0"},   {0xC062, "BUTN1"},
    {0xC063, "BUTN2"},  {0xC064, "PADDL0"},  {0xC065, "PADDL1"},  {0xC066, "PADDL2"},
    {0xC067, "PADDL3"}, {0xC070, "PTRIG"},
    {0xF800, "PLOT"},   {0xF819, "HLINE"},   {0xF828, "VLINE"},   {0xF832, "CLRSCR"},
    {0xF836, "CLRTOP"}, {0xF864, "SETCOL"},  {0xF871, "SCRN"},    {0xF941, "PRNTAX"},
    {0xF948, "PRBLNK"}, {0xF94A, "PRBL2"},   {0xFA62, "RESET"},   {0xFB1E, "PREAD"},
    {0xFB2F, "INIT"},   {0xFB39, "SETTXT"},  {0xFB40, "SETGR"},   {0xFB5B, "TABV"},
    {0xFBC1, "BASCALC"},{0xFBDD, "BELL1"},   {0xFC10, "BS"},      {0xFC1A, "UP"},
    {0xFC22, "VTAB"},   {0xFC42, "CLREOP"},  {0xFC58, "HOME"},    {0xFC62, "CR"},
    {0xFC66, "LF"},     {0xFC70, "SCROLL"},  {0xFC9C, "CLREOL"},  {0xFCA8, "WAIT"},
    {0xFD0C, "RDKEY"},  {0xFD1B, "KEYIN"},   {0xFD35, "RDCHAR"},  {0xFD67, "GETLNZ"},
    {0xFD6A, "GETLN"},  {0xFD8B, "CROUT1"},  {0xFD8E, "CROUT"},   {0xFDDA, "PRBYTE"},
    {0xFDE3, "PRHEX"},  {0xFDED, "COUT"},    {0xFDF0, "COUT1"},   {0xFE80, "SETINV"},
    {0xFE84, "SETNORM"},{0xFE89, "SETKBD"},  {0xFE93, "SETVID"},  {0xFF2D, "PRERR"},
    {0xFF3A, "BELL"},   {0xFF3F, "IOREST"},  {0xFF4A, "IOSAVE"},  {0xFF59, "OLDRST"},
    {0xFF65, "MON"},    {0xFF69, "MONZ"},
};
// clang-format on

} // namespace

// A view of the table above, not a copy: the array has static storage, so the span stays valid for
// the whole run. Its length is taken from the array, so a new row needs no count changed. Both are
// constant-initialized, so static initializers elsewhere can already read the span. The rows
// ascend by address with one name for each address; keep that order when adding one. Addresses
// between rows have no entry of their own: the output vector has a row for each byte ($0036 CSWL,
// $0037 CSWH), but BRKV stands only at $03F0, and $03F1 has none.
const std::span<const SystemName> apple2_names{names};
