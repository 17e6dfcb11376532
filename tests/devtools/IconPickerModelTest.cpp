/*
 * Tests the symbol picker's data side. SymbolNameCollector turns folders of SVG files into sorted
 * symbol names with no duplicates and maps each name to a section. IconPickerModel loads those
 * names in the background, filters them by search text, groups them into sections and keeps a
 * preview apart from the owner's selected icon. The collector tests build scratch folders with
 * writeFile, while the model tests read the application's own set, so the picker's list must equal
 * gatherSymbolNames() called with no arguments. The last test checks how appear, setSelectedIcon,
 * select, dismiss, commit and choose change the selected and previewed names.
 */
#include "devtools/symbol_picker/IconPickerModel.h"
#include "devtools/symbol_picker/SymbolNameCollector.h"

#include "support/TestSupport.h"
#include "ui/IconSet.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Smallest valid drawing, used for every file except "broken.one.svg" and "notes.json", so any
// other file left out of the collector's result is left out for its name or place.
const QByteArray drawable = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24"><circle cx="12" cy="12" r="9"/></svg>)";

// Creates missing parent folders first, so nested names such as "nested/deeper/moon.zzz.svg" can
// be written; ASSERT_TRUE here returns only from this helper, so the test still runs on after a
// failed open.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Keeps only the section titles in the model's order, so tests can compare which sections appear
// and whether they are sorted.
QStringList categories(const QList<IconPickerModel::Section> &sections)
{
    QStringList names;
    for (const IconPickerModel::Section &section : sections)
        names << section.category;
    return names;
}
} // namespace

TEST(SymbolNameCollector, OffersDrawableFilesWithSymbolNames)
{
    QTemporaryDir first;
    QTemporaryDir second;
    // Judged by the expectation below, only heart.fill, moon.zzz from two folders down, bolt.2-b
    // with its digit and hyphen, and the dotless heart are kept; each other entry is dropped for
    // its name, hidden place, extension or unreadable contents, and notes.json adds nothing though
    // it lists a name.
    const QList<std::pair<const char *, QByteArray>> files = {
        {"heart.fill.svg", drawable},
        {"nested/deeper/moon.zzz.svg", drawable},
        {"bolt.2-b.svg", drawable},
        {"Heart.fill.svg", drawable},     // a capital
        {"heart_fill.svg", drawable},     // an underscore
        {"heart.svg", drawable},
        {"x.y z.svg", drawable},          // a blank
        {"cloud.rain.SVG", drawable},     // not exactly ".svg"
        {".hidden.one.svg", drawable},    // hidden
        {"broken.one.svg", "not a picture"},
        {"notes.json", R"(["star.fill"])"},
    };
    for (const auto &[name, bytes] : files)
        writeFile(first.filePath(QString::fromLatin1(name)), bytes);
    writeFile(second.filePath("heart.fill.svg"), drawable); // in both: listed once
    writeFile(second.filePath("sun.max.svg"), drawable);

    // The third folder does not exist and is skipped without failing; the result merges both
    // folders in sorted order.
    EXPECT_EQ(SymbolNameCollector::gatherSymbolNames({first.path(), second.path(), first.filePath("missing")}),
              (QStringList{"bolt.2-b", "heart", "heart.fill", "moon.zzz", "sun.max"}));
    // An empty folder list gives an empty result, not the application's own set.
    EXPECT_EQ(SymbolNameCollector::gatherSymbolNames({}), QStringList());

    // The application's own set: every listed name can be drawn.
    const QStringList own = SymbolNameCollector::gatherSymbolNames();
    EXPECT_TRUE(own.contains(QStringLiteral("face.smiling")));
    EXPECT_TRUE(own.contains(QStringLiteral("heart")));
    EXPECT_FALSE(own.contains(QStringLiteral("Logo"))); // the application's logo, no symbol
    // Streaming the name makes a failure report which symbol IconSet cannot draw.
    for (const QString &name : own)
        EXPECT_TRUE(IconSet::contains(name)) << name.toStdString();
}

TEST(SymbolNameCollector, TheFirstKeywordGivesTheSection)
{
    // Keywords match as substrings and are tried in a fixed order, so the first keyword found in
    // that order wins, not the first in the name: "ellipsis" reaches Mouth through its "lip",
    // "brain" stops at Objects before "rain" is tried, yet "brain.head.profile" reaches Faces.
    // Matching is case-sensitive, and names with no keyword, such as "gearshape", fall to Other.
    const QList<std::pair<const char *, const char *>> cases = {
        {"heart.arrow.right", "Emotions"}, // "heart" before "arrow"
        {"eye.face", "Faces"},             // "face" before "eye"
        {"moon.star", "Nature"},
        {"ellipsis.bubble", "Mouth"},      // "lip" inside a word
        {"train.side", "Nature"},          // "rain" inside a word
        {"brain", "Objects"},              // before "rain"
        {"brain.head.profile", "Faces"},
        {"questionmark.circle", "Expressions"},
        {"lightbulb", "Energy"},
        {"hourglass", "Objects"},
        {"wand.and.stars", "Magic"},
        {"gearshape", "Other"},
        {"Face.Capital", "Other"}, // case counts
    };
    for (const auto &[name, category] : cases)
        EXPECT_EQ(SymbolNameCollector::symbolCategory(QString::fromLatin1(name)), QString::fromLatin1(category)) << name;
}

TEST(IconPickerModel, ListsSearchesAndGroupsTheIconSet)
{
    IconPickerModel picker;
    // A selected icon set before appear() becomes the preview at once, while the list is still
    // loading.
    picker.setSelectedIcon(QStringLiteral("heart"));
    // appear() starts the load without blocking, which is why isLoading() is already true on
    // return.
    picker.appear();
    EXPECT_TRUE(picker.isLoading());
    EXPECT_EQ(picker.previewIcon(), QStringLiteral("heart"));
    // Waits up to ten seconds of real time for the load to end.
    ASSERT_TRUE(waitUntil([&] { return !picker.isLoading(); }, 10s));
    const QStringList all = SymbolNameCollector::gatherSymbolNames();
    EXPECT_EQ(picker.allIcons(), all);
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));

    // Every name in one section; sections in name order.
    const QList<IconPickerModel::Section> sections = picker.categorizedIcons();
    QStringList shown;
    // Each section is non-empty and sorted; gathered and sorted, the sections must equal the whole
    // list, so no name is missing or repeated.
    for (const IconPickerModel::Section &section : sections) {
        EXPECT_FALSE(section.icons.isEmpty());
        EXPECT_TRUE(std::is_sorted(section.icons.begin(), section.icons.end()));
        shown << section.icons;
    }
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, all);
    const QStringList names = categories(sections);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_TRUE(names.contains(QStringLiteral("Faces")));

    // Made after the load, so it counts only the emissions caused by the search.
    QSignalSpy sectionsChanged(&picker, &IconPickerModel::sectionsChanged);
    // The search ignores case and matches part of a name: "FACE.SMIL" finds both face.smiling
    // names, which share the Faces section, and sectionsChanged fires once.
    picker.setSearchText(QStringLiteral("FACE.SMIL"));
    EXPECT_EQ(picker.filteredIcons(), (QStringList{"face.smiling", "face.smiling.inverse"}));
    EXPECT_EQ(categories(picker.categorizedIcons()), QStringList{"Faces"});
    EXPECT_EQ(sectionsChanged.count(), 1);
    picker.setSearchText(QStringLiteral(" face")); // names hold no blanks
    EXPECT_TRUE(picker.categorizedIcons().isEmpty());
    // "gear" must match only names whose section is Other.
    picker.setSearchText(QStringLiteral("gear"));
    EXPECT_EQ(categories(picker.categorizedIcons()), QStringList{"Other"});
    // An empty search shows every name again.
    picker.setSearchText(QString());
    EXPECT_EQ(picker.filteredIcons(), all);
}

TEST(IconPickerModel, AClickChoosesAndOnlyTheOwnerCloses)
{
    IconPickerModel picker;
    // With no selected icon, appear() leaves nothing to preview.
    picker.appear();
    EXPECT_EQ(picker.previewIcon(), QString()); // nothing to preview
    // The owner's name arriving while nothing is previewed is previewed.
    picker.setSelectedIcon(QStringLiteral("star"));
    EXPECT_EQ(picker.previewIcon(), QStringLiteral("star"));

    // A click sets both the selected icon and the preview.
    picker.select(QStringLiteral("heart"));
    EXPECT_EQ(picker.selectedIcon(), QStringLiteral("heart"));
    EXPECT_EQ(picker.previewIcon(), QStringLiteral("heart"));
    // Once something is previewed, the owner's changes leave it.
    picker.setSelectedIcon(QStringLiteral("moon.zzz"));
    EXPECT_EQ(picker.previewIcon(), QStringLiteral("heart"));

    // "Cancel" keeps what a click chose.
    picker.dismiss();
    EXPECT_FALSE(picker.isPresented());
    EXPECT_EQ(picker.selectedIcon(), QStringLiteral("moon.zzz"));

    // "Select" writes the preview; a double click chooses and closes.
    IconPickerModel second;
    second.setSelectedIcon(QStringLiteral("not a symbol")); // previewed all the same
    second.appear();
    EXPECT_EQ(second.previewIcon(), QStringLiteral("not a symbol"));
    // commit() copies this preview into the selection and closes the picker.
    second.setPreviewIcon(QStringLiteral("sun.max"));
    second.commit();
    EXPECT_EQ(second.selectedIcon(), QStringLiteral("sun.max"));
    EXPECT_FALSE(second.isPresented());

    IconPickerModel third;
    // choose() works without appear(): it sets the selection and leaves the picker closed.
    third.choose(QStringLiteral("bolt"));
    EXPECT_EQ(third.selectedIcon(), QStringLiteral("bolt"));
    EXPECT_FALSE(third.isPresented());
    // Waits for the loads started by appear() in the first two models to end before they are
    // destroyed; the third never called appear().
    ASSERT_TRUE(waitUntil([&] { return !picker.isLoading() && !second.isLoading(); }, 10s));
}
