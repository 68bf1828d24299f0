// The reference scan: which addresses want labels, and which immediate loads
// carry halves of an address.
#pragma once

// Walks every code range and address table and marks label_map and the immediate maps.
void scan_references();
