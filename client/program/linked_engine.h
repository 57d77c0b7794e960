#pragma once
// The engine table of the mining library the program is linked with.

#include "pkg/nock/api/engine.h"

namespace client::program {

const pkg::nock::api::Engine& LinkedEngine();

}  // namespace client::program
