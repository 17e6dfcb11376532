#pragma once

#include <QString>

#include <vector>

// The preview pictures the body-animation catalogue calls for: one per group
// and gender it names a variant for, named the way the views look them up.
class PreviewCatalogue
{
public:
    struct Picture
    {
        QString imageName;     // "<gender>_<groupId>", e.g. "female_F_Wave"
        QString avatar;        // the generated avatar that shows it: "feminine" or "masculine"
        QString animationFile; // relative to the resources folder
    };

    // Reads the catalogue (Animations.json). A gender's first variant in a
    // group counts, as when the application plays it. Throws
    // std::runtime_error, saying what is wrong, for a catalogue it cannot
    // read or a name that cannot be a file name.
    static std::vector<Picture> read(const QString &cataloguePath);
};
