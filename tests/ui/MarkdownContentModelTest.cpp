#include "ui/MarkdownContentModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
QStringList rowIds(const MarkdownContentModel &model)
{
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids.append(model.data(model.index(row), MarkdownContentModel::BlockIdRole).toString());
    return ids;
}
} // namespace

TEST(MarkdownContentModelTest, StreamingKeepsRowsWhoseBlocksDidNotChange)
{
    MarkdownContentModel model;
    model.setContent(QStringLiteral("Intro paragraph.\n\n```cpp\nint a;\n```\n\nStill typ"));
    ASSERT_EQ(model.rowCount(), 3);
    const QStringList before = rowIds(model);

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setContent(QStringLiteral("Intro paragraph.\n\n```cpp\nint a;\n```\n\nStill typing.\n\n- new"));

    ASSERT_EQ(model.rowCount(), 4);
    const QStringList after = rowIds(model);
    EXPECT_EQ(after.mid(0, 2), before.mid(0, 2));
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 2);
    EXPECT_EQ(removed[0][2].toInt(), 2);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 2);
    EXPECT_EQ(inserted[0][2].toInt(), 3);
    EXPECT_EQ(model.data(model.index(1), MarkdownContentModel::KindRole).toString(), QStringLiteral("codeBlock"));
    EXPECT_EQ(model.data(model.index(1), MarkdownContentModel::LanguageRole).toString(), QStringLiteral("cpp"));
    EXPECT_EQ(model.data(model.index(1), MarkdownContentModel::CodeRole).toString(), QStringLiteral("int a;"));
}

TEST(MarkdownContentModelTest, StyleChangesRebuildEveryRow)
{
    MarkdownContentModel model;
    model.setContent(QStringLiteral("one\n\n---\n\ntwo"));
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setFontSize(14);
    model.setTextColor(Qt::red);
    model.setDark(!model.dark());
    EXPECT_EQ(reset.count(), 3);
    EXPECT_EQ(model.count(), 3);
    model.setContent(QString());
    EXPECT_EQ(model.count(), 0);
}

TEST(MarkdownContentModelTest, OnlyWebAndMailLinksOpen)
{
    MarkdownContentModel model;
    for (const char *link : {"javascript:alert(1)", "file:///etc/passwd", "murrowvane://oauth/callback", "", "data:text/html,x"})
        EXPECT_FALSE(model.openLink(QString::fromUtf8(link))) << link;
}
