#pragma once

#include <QString>

// Finds the application's resources (the catalogues, animation files,
// built-in avatars and images), the way a bundle's resources are found.
// The resources folder is the first of these that holds the catalogues:
// the folder named by MURROWVANE_RESOURCES_DIR, "resources" next to the
// executable or one level up (the build tree), <prefix>/share/murrowvane/
// resources beside an executable in <prefix>/bin, the build tree this
// program was built in, the installed data folder, and
// murrowvane/resources in the XDG data folders.
class ResourceBundle
{
public:
    // The resources folder, or an empty string when there is none.
    static QString rootPath();

    // Uses another folder (tests); an empty path restores the lookup.
    static void setRootPath(const QString &path);

    // The file name.extension inside subdirectory (relative to the
    // resources folder), or an empty string when it does not exist.
    static QString path(const QString &name, const QString &extension, const QString &subdirectory = {});

    // A resource looked up as "Resources/<fileName>" first, then at the top
    // of the resources folder; an empty string when neither exists.
    static QString resource(const QString &fileName);

    // The folder of the built-in avatars ("avatars"), or an empty string.
    static QString avatarsPath();
};
