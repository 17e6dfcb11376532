#pragma once

#include "tools/animgen/Clip.h"

#include <vector>

// Every animation the application ships, by category.
namespace ClipLibrary {

std::vector<Clip> all();

void addIdles(std::vector<Clip> &clips);
void addDances(std::vector<Clip> &clips);
void addMotions(std::vector<Clip> &clips);
void addGestures(std::vector<Clip> &clips);

} // namespace ClipLibrary
