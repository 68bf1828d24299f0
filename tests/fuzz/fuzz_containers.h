// The bodies of the container readers' fuzz targets: one request from the
// input's first byte, the rest the container (a disk image as the sectors
// that hold anything), and the invariants of every result checked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kavo/container/container.h"

// Bytes of a disk-image fuzz input in each of its sector records: track, sector, 256 bytes.
constexpr size_t disk_record_size = 258;

// One container of the kind through its reader; aborts when a result breaks an invariant.
int fuzz_container(ContainerKind kind, const uint8_t* data, size_t size);
// A disk image built from the input (the geometry from its second byte, then
// sector records) through the disk reader.
int fuzz_cbm_disk(const uint8_t* data, size_t size);
