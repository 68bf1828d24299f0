// The pictures at the top of the page: the 64 KiB as a grid, a row per 256
// bytes, each range in the colour of its kind and a link to its first line;
// a strip of where the references go; and the legend of the colours.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kavo/model/range_types.h"
#include "kavo/writer/html_text.h"
#include "kavo/writer/kept_source.h"

// What the map links to: the kept lines, each range's first line (-1: none),
// and how the page names a line.
struct MapLinks {
    const KeptSource* kept = nullptr;
    const std::vector<int64_t>* first_lines = nullptr;
    std::function<void(PageText&, uint32_t)> line_id;
};

// The colour class of a range type on the map ("m-code", "m-table", ...).
const char* map_class(RangeType type);
// Appends the memory map, the references strip and the legend as inline SVG and HTML.
void append_memory_map(PageText& page, const MapLinks& links);
