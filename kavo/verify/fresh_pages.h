// Memory the verifier is about to fill, handed over by the system in one call
// instead of a page at a time as each page is first touched.
#pragma once

#include <cstddef>

// Asks the system for the pages of the bytes from begin on now; where it cannot, they come as they are touched.
void prepare_pages(const void* begin, size_t bytes);
