// The names a run's files have for a moment and must not keep: a named scratch file (on a file
// system without unnamed files, between its creation and its unlinking) and a named report
// replacement (between its naming and its rename). Each is registered before it can be left
// behind (its creation runs with the signals held back) and forgotten once it is gone; whatever
// is still registered is removed by remove_scratch_file(), an exit hook that every end of the
// run reaches, signals included. Registration is for one thread at a time; the removal is
// async-signal-safe.
#pragma once

#include <string>

namespace gt::platform {

// The named scratch file `name` (made absolute against the working folder when it can be), to
// be removed at exit until forget_scratch_name().
void register_scratch_name(const std::string& name);
void forget_scratch_name() noexcept;

// The named replacement `name` in the open folder `folder`, to be removed at exit until
// forget_replacement_name().
void register_replacement_name(int folder, const std::string& name);
void forget_replacement_name() noexcept;

// Removes a named scratch file and a named report replacement still registered, if any;
// async-signal-safe, for exit paths and signals.
void remove_scratch_file() noexcept;

}  // namespace gt::platform
