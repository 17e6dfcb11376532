#pragma once

#include <QtGlobal>

// The random source of the stage's choices (idle delays, picks, emotion
// intensities). The system's generator; tests may seed it to repeat a run.
namespace StageRandom {
// Uniform in [low, high].
double uniform(double low, double high);
float uniform(float low, float high);
// Uniform in [0, count); count must be positive.
qsizetype index(qsizetype count);
// Replaces the system generator by a seeded one; 0 restores the system's.
void seedForTesting(quint32 seed);
} // namespace StageRandom
