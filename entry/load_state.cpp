/*
 * Holds two load-time pointers, both null until loading sets them.
 */
#include "entry/load_state.h"

const char *gpartname = nullptr;
REALmoduleDefinition *NewModule = nullptr;
