/*
 * Maps a locale's language to a model folder name and finds installed models by scanning the
 * search paths in order. The first path whose folder of that name holds all three parts wins. A
 * test override, kept in a function-local static, replaces the standard data locations while it is
 * set.
 */
#include "PocketSphinxModel.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

std::optional<QString> PocketSphinxModel::modelName(const QLocale &locale)
{
    // The languages the PocketSphinx project publishes models for, among
    // those the application offers.
    static const QHash<QLocale::Language, QString> names{
        {QLocale::English, QStringLiteral("en-us")}, {QLocale::German, QStringLiteral("de")},
        {QLocale::French, QStringLiteral("fr")},     {QLocale::Spanish, QStringLiteral("es")},
        {QLocale::Italian, QStringLiteral("it")},    {QLocale::Russian, QStringLiteral("ru")},
        {QLocale::Portuguese, QStringLiteral("pt")}, {QLocale::Chinese, QStringLiteral("zh-cn")},
    };
    // Only the language counts and the country is ignored: any English locale gives "en-us", and
    // Brazilian Portuguese gives "pt".
    const auto found = names.constFind(locale.language());
    return found != names.constEnd() ? std::optional(*found) : std::nullopt;
}

namespace {
std::optional<QStringList> &testSearchPaths()
{
    static std::optional<QStringList> paths;
    return paths;
}
} // namespace

void PocketSphinxModel::setSearchPathsForTesting(std::optional<QStringList> paths)
{
    testSearchPaths() = std::move(paths);
}

QStringList PocketSphinxModel::searchPaths()
{
    // A list set for testing replaces the data folders even when it is empty, which then finds
    // nothing; only nullopt restores them.
    if (testSearchPaths())
        return *testSearchPaths();
    QStringList paths;
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        paths.append(QDir(data).filePath(QStringLiteral("pocketsphinx/model")));
    return paths;
}

std::optional<PocketSphinxModel> PocketSphinxModel::find(const QString &name)
{
    for (const QString &path : searchPaths()) {
        const QDir folder(QDir(path).filePath(name));
        if (!folder.exists())
            continue;
        PocketSphinxModel model{name, {}, {}, {}};
        // Subfolders are looked at in name order, so the first one holding "mdef" becomes the
        // acoustic model.
        for (const QFileInfo &entry : folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            if (QFileInfo::exists(QDir(entry.filePath()).filePath(QStringLiteral("mdef")))) {
                model.acousticModel = entry.filePath();
                break;
            }
        }
        const QFileInfoList files = folder.entryInfoList(QDir::Files, QDir::Name);
        // The patterns are tried in this order, so a binary model wins: with "x.lm" and "x.lm.bin"
        // both present, "x.lm.bin" is taken.
        for (const char *pattern : {".lm.bin", ".lm", ".lm.DMP"}) {
            for (const QFileInfo &file : files) {
                // Phonetic language models decode phones, not words.
                if (file.fileName().endsWith(QLatin1String(pattern)) && !file.fileName().contains(u"phone")) {
                    model.languageModel = file.filePath();
                    break;
                }
            }
            if (!model.languageModel.isEmpty())
                break;
        }
        for (const QFileInfo &file : files) {
            if (file.suffix() == u"dict") {
                model.dictionary = file.filePath();
                break;
            }
        }
        // A folder that lacks any part is passed over, and the next search path is tried.
        if (!model.acousticModel.isEmpty() && !model.languageModel.isEmpty() && !model.dictionary.isEmpty())
            return model;
    }
    return std::nullopt;
}
