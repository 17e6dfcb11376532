#pragma once

#include <vector>

// A real FFT of a fixed power-of-two size over Hann-windowed samples, giving
// squared magnitudes in the packed form the lip-sync bands are measured in:
// bin 0 holds the DC and Nyquist terms together, bins 1 .. n/2 - 1 the
// others, each scaled by 2 (so magnitudes are 4 x |X_k|^2). Only ratios
// between bands matter. The plan and buffers are made once; analyze() is
// not reentrant (one analyzer per thread).
//
// A size that is not a power of two of at least 2, or a plan that FFTW
// refuses, leaves the analyzer invalid: that is logged once, and analyze()
// then gives silence (all magnitudes 0) instead of running a missing plan.
class FFTAnalyzer
{
public:
    explicit FFTAnalyzer(int fftSize = 512);
    ~FFTAnalyzer();
    FFTAnalyzer(const FFTAnalyzer &) = delete;
    FFTAnalyzer &operator=(const FFTAnalyzer &) = delete;

    int fftSize() const { return m_fftSize; }
    unsigned log2n() const { return m_log2n; }
    const std::vector<float> &window() const { return m_window; }
    // The plan exists: analyze() transforms.
    bool isValid() const { return m_plan != nullptr; }

    // `samples` must hold fftSize() values; returns fftSize() / 2 magnitudes.
    std::vector<float> analyze(const float *samples);

private:
    struct Plan;

    int m_fftSize;
    unsigned m_log2n = 0;
    std::vector<float> m_window;
    std::vector<float> m_real;
    std::vector<float> m_imag;
    Plan *m_plan = nullptr;
};
