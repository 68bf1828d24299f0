#!/bin/sh
echo "The source writer is not there yet: nothing to disassemble."
