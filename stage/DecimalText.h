#pragma once

#include <QString>

// Numbers in log lines as the shortest decimal text that reads back as the
// same value, with ".0" on whole numbers: 0.38880002, 1.0, 1e+20, inf.
QString decimalText(float value);
QString decimalText(double value);
