// iNES and NES 2.0 ROMs: a 16-byte header with the sizes of PRG-ROM and
// CHR-ROM, an optional 512-byte trainer, then PRG-ROM (the code) and CHR-ROM
// (pictures, left out). PRG-ROM is placed as the common boards map it: 16 KiB
// once, 32 KiB at $8000, and more as a chosen bank at $8000 with the last bank
// fixed at $C000. The start comes from the RESET vector.
#include "kavo/container/container_bytes.h"

namespace {

constexpr size_t header_size = 16;
constexpr size_t trainer_size = 512;
constexpr size_t prg_bank_size = 16384;
constexpr size_t chr_bank_size = 8192;

// A NES 2.0 size: the header's byte and its high nibble, in units; an
// exponent-multiplier size (high nibble $F) in bytes, given back as units
// rounded up. Large sizes saturate; the file check refuses them.
uint64_t rom_size(uint8_t low, unsigned high_nibble, size_t unit, bool nes2)
{
    if (!nes2)
        return uint64_t(low) * unit;
    if (high_nibble != 0xF)
        return (uint64_t(high_nibble) << 8 | low) * unit;
    unsigned exponent = low >> 2, multiplier = (low & 3) * 2 + 1;
    if (exponent > 40)
        return uint64_t(1) << 62;
    return (uint64_t(1) << exponent) * multiplier;
}

} // namespace

bool read_ines(const Bytes& bytes, const ContainerRequest& request, ContainerResult& result)
{
    result.kind = ContainerKind::ines;
    result.platform = ContainerPlatform::nes;
    if (!holds(bytes, 0, header_size))
        return fail_unreadable(result, "the iNES header is cut short");
    bool nes2 = (bytes.data[7] & 0x0C) == 0x08;
    uint64_t prg = rom_size(bytes.data[4], bytes.data[9] & 0x0F, prg_bank_size, nes2);
    uint64_t chr = rom_size(bytes.data[5], bytes.data[9] >> 4, chr_bank_size, nes2);
    unsigned mapper = (bytes.data[6] >> 4) | (bytes.data[7] & 0xF0) | (nes2 ? (bytes.data[8] & 0x0F) << 8 : 0);
    size_t prg_offset = header_size + ((bytes.data[6] & 0x04) ? trainer_size : 0);
    uint64_t banks = prg / prg_bank_size;
    const char* format = nes2 ? "NES 2.0" : "iNES";
    if (prg_offset + prg + chr > bytes.size)
        return fail_unreadable(result, format_text("the header claims %llu KiB of PRG-ROM and %llu KiB of CHR-ROM, "
                                                   "the file holds %zu bytes after the header",
                                                   (unsigned long long)(prg / 1024), (unsigned long long)(chr / 1024),
                                                   bytes.size - prg_offset));
    if (banks == 0)
        return fail_no_program(result, "the ROM holds no 16 KiB bank of PRG-ROM");
    std::string rom = format_text("NES ROM (%s): mapper %u, %llu KiB PRG-ROM, %llu KiB CHR-ROM left out", format,
                                  mapper, (unsigned long long)(prg / 1024), (unsigned long long)(chr / 1024));
    if (request.list) {
        result.description = rom;
        if (banks <= 2)
            result.listing = format_text("PRG-ROM: %llu bank(s) of 16 KiB, placed whole\n", (unsigned long long)banks);
        else {
            result.listing = format_text("PRG-ROM: %llu banks of 16 KiB; --bank=0 to %llu at $8000, bank %llu fixed "
                                         "at $c000\n",
                                         (unsigned long long)banks, (unsigned long long)(banks - 2),
                                         (unsigned long long)(banks - 1));
        }
        result.listing += format_text("CHR-ROM: %llu bank(s) of 8 KiB, not code\n",
                                      (unsigned long long)(chr / chr_bank_size));
        return true;
    }
    const uint8_t* prg_data = bytes.data + prg_offset;
    const uint8_t* last = prg_data + (banks - 1) * prg_bank_size;
    std::vector<Piece> pieces;
    if (banks == 1) {
        // Mirrored at $8000 and $C000: placed once, where its vectors point.
        uint16_t reset = uint16_t(last[0x3FFC] | (last[0x3FFD] << 8));
        pieces.push_back({uint16_t(reset >= 0xC000 || reset < 0x8000 ? 0xC000 : 0x8000), prg_data, prg_bank_size, 0});
        rom += format_text("; 16 KiB at $%04x (mirrored at $%04x)", pieces[0].address, pieces[0].address ^ 0x4000);
    } else {
        uint64_t bank = request.bank >= 0 ? uint64_t(request.bank) : 0;
        if (bank + 1 >= banks && !(banks == 2 && bank == 0))
            return fail_no_program(result, format_text("there is no bank %llu to place at $8000: give --bank=0 to %llu "
                                                       "(bank %llu is fixed at $c000)",
                                                       (unsigned long long)bank, (unsigned long long)(banks - 2),
                                                       (unsigned long long)(banks - 1)));
        pieces.push_back({0x8000, prg_data + bank * prg_bank_size, prg_bank_size, unsigned(bank)});
        pieces.push_back({0xC000, last, prg_bank_size, unsigned(banks - 1)});
        if (banks > 2)
            rom += format_text("; bank %llu at $8000, bank %llu at $c000%s", (unsigned long long)bank,
                               (unsigned long long)(banks - 1), request.bank < 0 ? " (--bank picks another)" : "");
    }
    if (!place_pieces(result, pieces))
        return false;
    result.description = rom;
    // The vectors at the end of the bank that holds them: NMI, RESET, IRQ.
    const uint8_t* vectors = last + 0x3FFA;
    uint16_t nmi = uint16_t(vectors[0] | (vectors[1] << 8));
    uint16_t reset = uint16_t(vectors[2] | (vectors[3] << 8));
    uint16_t irq = uint16_t(vectors[4] | (vectors[5] << 8));
    uint32_t end = result.load + uint32_t(result.image.size());
    auto inside = [&](uint16_t a) { return a >= result.load && a < end; };
    if (inside(reset))
        result.start = reset;
    for (uint16_t v : {nmi, irq})
        if (inside(v) && v != reset)
            result.entry_points.push_back(v);
    return true;
}
