#pragma once

#include <memory>

class TAutostart;
class TQuitSignals;
class TRemoteActions;

// The desktop backends of the core that this build was made with (CMake
// chooses them); where there is none, the null backend, which fails cleanly.
std::unique_ptr<TAutostart> CreateAutostart();
std::unique_ptr<TQuitSignals> CreateQuitSignals();
std::unique_ptr<TRemoteActions> CreateRemoteActions();
