// The program's pseudo-random generator: whole numbers 0..32767, as the game's
// rules expect of rand(). One generator for the whole program, seeded for tests.
#pragma once

#include <cstdint>

constexpr int kRandMax = 32767;

int Rand();
void SRand(std::uint32_t seed);
// U in [0, 1]: Rand() / 32767.0
float RandUnit();
