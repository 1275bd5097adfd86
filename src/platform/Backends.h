#pragma once

#include <memory>

class TAutostart;

// The desktop backends of the core that this build was made with (CMake
// chooses them); where there is none, the null backend, which fails cleanly.
std::unique_ptr<TAutostart> CreateAutostart();
