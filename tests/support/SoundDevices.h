#pragma once

#include "platform/AudioDevice.h"

#include <QList>

// What the sound server offers the program, once its connection has
// settled: nothing where there is no server. Tests that need a speaker or a
// microphone ask here first.
QList<AudioDevice> settledAudioInputs();
QList<AudioDevice> settledAudioOutputs();
