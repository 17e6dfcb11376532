#include "tools/animgen/ClipLibrary.h"

namespace ClipLibrary {

// Collects all clips by calling the four category adders in turn, idles first, gestures last.
std::vector<Clip> all()
{
    std::vector<Clip> clips;
    addIdles(clips);
    addDances(clips);
    addMotions(clips);
    addGestures(clips);
    return clips;
}

} // namespace ClipLibrary
