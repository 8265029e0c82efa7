#pragma once

#include <span>

namespace orvane::engine {

// Fills `out` with independent standard normal draws from the one generator the process shares.
// The generator is seeded unpredictably on first use; safe to call from any thread.
void drawStandardNormals(std::span<double> out);

} // namespace orvane::engine
