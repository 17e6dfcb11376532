#pragma once

// Multisampling of a rendered frame; the value is the number of samples.
enum class AntialiasingMode { none = 0, multisampling2X = 2, multisampling4X = 4 };
