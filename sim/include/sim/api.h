// What leaves the simulated PC's library: what its public headers mark SIM_API
// (for tests, tools and the benchmark); everything else is hidden.
#pragma once

#define SIM_API __attribute__((visibility("default")))
