#include "FFTAnalyzer.h"

#include <fftw3.h>

#include <QMutex>

#include <cmath>
#include <numbers>

struct FFTAnalyzer::Plan
{
    float *input = nullptr;
    fftwf_complex *output = nullptr;
    fftwf_plan plan = nullptr;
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
    , m_log2n(unsigned(std::log2(double(fftSize))))
    , m_window(std::size_t(fftSize))
    , m_real(std::size_t(fftSize / 2))
    , m_imag(std::size_t(fftSize / 2))
{
    for (int k = 0; k < fftSize; ++k)
        m_window[std::size_t(k)] = float(0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * k / fftSize)));
    QMutexLocker locker(&plannerLock());
    m_plan = new Plan;
    m_plan->input = fftwf_alloc_real(std::size_t(fftSize));
    m_plan->output = fftwf_alloc_complex(std::size_t(fftSize / 2 + 1));
    m_plan->plan = fftwf_plan_dft_r2c_1d(fftSize, m_plan->input, m_plan->output, FFTW_ESTIMATE);
}

FFTAnalyzer::~FFTAnalyzer()
{
    QMutexLocker locker(&plannerLock());
    fftwf_destroy_plan(m_plan->plan);
    fftwf_free(m_plan->input);
    fftwf_free(m_plan->output);
    delete m_plan;
}

std::vector<float> FFTAnalyzer::analyze(const float *samples)
{
    const auto n = std::size_t(m_fftSize);
    const auto half = n / 2;
    float *windowed = m_plan->input;
    for (std::size_t k = 0; k < n; ++k)
        windowed[k] = samples[k] * m_window[k];
    fftwf_execute(m_plan->plan);
    const fftwf_complex *bins = m_plan->output;
    // Packed: DC in the real part of bin 0, Nyquist in its imaginary part.
    m_real[0] = 2.0f * bins[0][0];
    m_imag[0] = 2.0f * bins[half][0];
    for (std::size_t k = 1; k < half; ++k) {
        m_real[k] = 2.0f * bins[k][0];
        m_imag[k] = 2.0f * bins[k][1];
    }
    std::vector<float> magnitudes(half);
    for (std::size_t k = 0; k < half; ++k)
        magnitudes[k] = m_real[k] * m_real[k] + m_imag[k] * m_imag[k];
    return magnitudes;
}
