#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

// An installed PocketSphinx model: a folder named after the model ("en-us")
// holding the acoustic model (the subfolder with "mdef"), a language model
// ("*.lm.bin", "*.lm" or "*.lm.DMP") and a pronunciation dictionary
// ("*.dict"). Folders are looked up under "pocketsphinx/model" in the
// user's data folder, then in the system's data folders.
struct PocketSphinxModel
{
    QString name;
    QString acousticModel;
    QString languageModel;
    QString dictionary;

    // The model of every English locale, installed with pocketsphinx-en-us.
    static inline const QString englishName = QStringLiteral("en-us");

    // The model for a locale's language ("en-us" for any English), or
    // nothing for a language without a PocketSphinx model.
    static std::optional<QString> modelName(const QLocale &locale);
    // The installed model of that name, or nothing.
    static std::optional<PocketSphinxModel> find(const QString &name);
    static QStringList searchPaths();
    // Other folders to look in, in place of the data folders (tests).
    static void setSearchPathsForTesting(std::optional<QStringList> paths);
};
