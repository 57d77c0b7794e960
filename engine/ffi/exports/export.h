#pragma once
// Included by every file that defines exported functions: their declarations get
// default visibility, while the rest of the library is hidden.

#pragma GCC visibility push(default)
#include "ffi/nock_ffi.h"
#pragma GCC visibility pop

#include "ffi/boundary.h"
