/*
 * Wraps one FFTW real-to-complex plan with its aligned buffers, a Hann window and scratch arrays,
 * all made in the constructor. analyze windows the samples into the plan's input, runs the plan,
 * repacks the N/2 + 1 complex bins into N/2 doubled real and imaginary parts, then squares them.
 * Planning and destruction hold one process-wide lock.
 */
#include "FFTAnalyzer.h"

#include "platform/Log.h"

#include <fftw3.h>

#include <QMutex>

#include <bit>
#include <cmath>
#include <numbers>

struct FFTAnalyzer::Plan
{
    float *input = nullptr;
    fftwf_complex *output = nullptr;
    fftwf_plan plan = nullptr;

    // The plan is destroyed before the buffers it was made on.
    ~Plan()
    {
        if (plan)
            fftwf_destroy_plan(plan);
        fftwf_free(input);
        fftwf_free(output);
    }
};

namespace {
// FFTW's planner is not thread-safe; execution of a made plan is.
QMutex &plannerLock()
{
    static QMutex lock;
    return lock;
}
} // namespace

FFTAnalyzer::FFTAnalyzer(int fftSize)
    : m_fftSize(fftSize)
{
    if (fftSize < 2 || !std::has_single_bit(unsigned(fftSize))) {
        Log::write(QStringLiteral("❌ FFTAnalyzer: %1 is not a power of two of at least 2; the spectrum stays silent")
                       .arg(fftSize));
        return;
    }
    // The size has exactly one set bit, so its trailing zeros give its log: 512 gives 9.
    m_log2n = unsigned(std::countr_zero(unsigned(fftSize)));
    m_window.resize(std::size_t(fftSize));
    m_real.resize(std::size_t(fftSize / 2));
    m_imag.resize(std::size_t(fftSize / 2));
    for (int k = 0; k < fftSize; ++k)
        m_window[std::size_t(k)] = float(0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * k / fftSize)));
    QMutexLocker locker(&plannerLock());
    auto *plan = new Plan;
    plan->input = fftwf_alloc_real(std::size_t(fftSize));
    plan->output = fftwf_alloc_complex(std::size_t(fftSize / 2 + 1));
    if (plan->input && plan->output)
        plan->plan = fftwf_plan_dft_r2c_1d(fftSize, plan->input, plan->output, FFTW_ESTIMATE);
    if (!plan->plan) {
        delete plan;
        Log::write(QStringLiteral("❌ FFTAnalyzer: FFTW made no plan for %1 points; the spectrum stays silent")
                       .arg(fftSize));
        return;
    }
    m_plan = plan;
}

FFTAnalyzer::~FFTAnalyzer()
{
    QMutexLocker locker(&plannerLock());
    delete m_plan;
}

std::vector<float> FFTAnalyzer::analyze(const float *samples)
{
    // Sizes below 2 give an empty vector; other invalid sizes give n/2 zeros, so 3 gives one zero.
    const std::size_t half = m_fftSize > 0 ? std::size_t(m_fftSize / 2) : 0;
    std::vector<float> magnitudes(half, 0.0f);
    if (!m_plan)
        return magnitudes;
    const auto n = std::size_t(m_fftSize);
    float *windowed = m_plan->input;
    for (std::size_t k = 0; k < n; ++k)
        windowed[k] = samples[k] * m_window[k];
    fftwf_execute(m_plan->plan);
    const fftwf_complex *bins = m_plan->output;
    // Packed: DC in the real part of bin 0, Nyquist in its imaginary part.
    m_real[0] = 2.0f * bins[0][0];
    // For 512 points half is 256, so the real-only Nyquist term bins[256] shares slot 0, and
    // magnitudes[0] is 4 x (DC^2 + Nyquist^2).
    m_imag[0] = 2.0f * bins[half][0];
    for (std::size_t k = 1; k < half; ++k) {
        m_real[k] = 2.0f * bins[k][0];
        m_imag[k] = 2.0f * bins[k][1];
    }
    for (std::size_t k = 0; k < half; ++k)
        magnitudes[k] = m_real[k] * m_real[k] + m_imag[k] * m_imag[k];
    return magnitudes;
}
