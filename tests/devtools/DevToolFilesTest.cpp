/*
 * Checks how the value a file dialog hands back is turned into a local file against the dialog's
 * folder, over a table of cases traced one by one.
 */
#include "devtools/DevToolFiles.h"

#include <QUrl>

#include <gtest/gtest.h>

// What Qt Quick's dialog hands back, as a bare path (typed) or a file URL
// (clicked), and the file it names.
TEST(DevToolFilesTest, TheChosenFileIsTheTypedAbsolutePathOrTheNameInTheFolder)
{
    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/home/x/Pictures"));
    // Each case gives the dialog's folder, what it returned, and the expected local path, empty
    // when nothing was chosen.
    const struct
    {
        QUrl folder;
        QUrl selected;
        const char *file;
    } cases[] = {
        {folder, QUrl(QStringLiteral("/home/x/Pictures/pose.png")), "/home/x/Pictures/pose.png"},
        {folder, QUrl::fromLocalFile(QStringLiteral("/home/x/Pictures/pose.png")), "/home/x/Pictures/pose.png"},
        {folder, QUrl(QStringLiteral("/home/x/Pictures/sub/pose.png")), "/home/x/Pictures/sub/pose.png"},
        {folder, QUrl(QStringLiteral("/home/x/Pictures//tmp/walk/silhouette.png")), "/tmp/walk/silhouette.png"},
        {QUrl::fromLocalFile(QStringLiteral("/")), QUrl(QStringLiteral("///tmp/pose.png")), "/tmp/pose.png"},
        {folder, QUrl(), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.selected.toString().toStdString());
        // A doubled slash marks where a typed absolute path begins. For example,
        // /home/x/Pictures//tmp/walk/silhouette.png gives /tmp/walk/silhouette.png, and a plain
        // path inside the folder stays as it is.
        EXPECT_EQ(DevToolFiles::chosenFile(c.folder, c.selected).toLocalFile(), QString::fromLatin1(c.file));
    }
}
