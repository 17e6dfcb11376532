#include "StageRandom.h"

#include <QRandomGenerator>

#include <optional>

namespace {
std::optional<QRandomGenerator> &seeded()
{
    static std::optional<QRandomGenerator> generator;
    return generator;
}

QRandomGenerator &generator()
{
    return seeded() ? *seeded() : *QRandomGenerator::global();
}
} // namespace

double StageRandom::uniform(double low, double high)
{
    if (!(high > low))
        return low;
    // generateDouble() is [0, 1); the upper bound is reachable only in the
    // limit, which is as good as closed for delays and weights.
    return low + (high - low) * generator().generateDouble();
}

float StageRandom::uniform(float low, float high)
{
    return float(uniform(double(low), double(high)));
}

qsizetype StageRandom::index(qsizetype count)
{
    if (count <= 1)
        return 0;
    return qsizetype(generator().bounded(quint64(count)));
}

void StageRandom::seedForTesting(quint32 seed)
{
    if (seed == 0)
        seeded().reset();
    else
        seeded().emplace(seed);
}
