#pragma once

namespace quorvello::pdf {

/// Prepares poppler's process-wide state exactly once, from any thread: its global parameters
/// (character maps from the installed poppler-data, standard fonts through fontconfig) and an
/// error sink that keeps poppler's complaints about broken files off standard error. Every entry
/// point of this folder calls it; calling it early at start-up is harmless.
void ensure_runtime();

} // namespace quorvello::pdf
