/*
 * Reads the animation catalogue, a JSON array of groups, into preview pictures. Each group's id
 * and category, and each variant's filename, must pass the file-name check, and genders must be
 * one of three known values. Any failure throws with a message. Each group gives one picture per
 * gender, from its first variant of that gender. A group with a universal variant and no male one
 * also gets a male picture that reuses the universal file on the masculine avatar.
 */
#include "tools/animpreview/PreviewCatalogue.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <stdexcept>

namespace {
[[noreturn]] void fail(const QString &message)
{
    // Every error reaches the caller as std::runtime_error with this message.
    throw std::runtime_error(message.toStdString());
}

// The catalogue's names become file and folder names.
QString fileNamePart(const QJsonObject &object, const char *key, const QString &where)
{
    // A missing or non-string value reads as empty and is refused.
    const QString value = object.value(QLatin1String(key)).toString();
    // Separators and a leading dot are refused, so names such as ".." or "a/b" cannot leave their
    // folder.
    if (value.isEmpty() || value.contains(QLatin1Char('/')) || value.contains(QLatin1Char('\\'))
        || value.startsWith(QLatin1Char('.')))
        fail(QStringLiteral("%1: \"%2\" is not a usable name").arg(where, QLatin1String(key)));
    return value;
}
} // namespace

std::vector<PreviewCatalogue::Picture> PreviewCatalogue::read(const QString &cataloguePath)
{
    QFile file(cataloguePath);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(cataloguePath));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // A parse error also yields a non-array document. Its text is included in the message.
    if (!document.isArray())
        fail(QStringLiteral("%1 is not a list of animation groups (%2)").arg(cataloguePath, error.errorString()));

    // Genders are lower case. Any other value, a missing one included, is refused.
    static const QSet<QString> genders{QStringLiteral("male"), QStringLiteral("female"), QStringLiteral("universal")};
    std::vector<Picture> pictures;
    for (const QJsonValue &entry : document.array()) {
        const QJsonObject group = entry.toObject();
        const QString id = fileNamePart(group, "id", QStringLiteral("a group"));
        const QString category = fileNamePart(group, "category", id);
        QSet<QString> served;
        QString universalFile;
        for (const QJsonValue &variantValue : group.value(u"variants").toArray()) {
            const QJsonObject variant = variantValue.toObject();
            const QString gender = variant.value(u"gender").toString();
            if (!genders.contains(gender))
                fail(QStringLiteral("%1: unknown gender \"%2\"").arg(id, gender));
            // The filename is checked even for a later duplicate variant, before it is skipped.
            const QString filename = fileNamePart(variant, "filename", id);
            if (served.contains(gender))
                continue;
            served.insert(gender);
            // Universal animations are laid out on the feminine skeleton.
            const QString avatar = gender == QLatin1String("male") ? QStringLiteral("masculine") : QStringLiteral("feminine");
            // "universal" becomes the folder "Universal".
            const QString folder = gender.left(1).toUpper() + gender.mid(1);
            pictures.push_back({gender + QLatin1Char('_') + id, avatar,
                                QStringLiteral("Resources/Animations/%1/%2/%3.glb").arg(folder, category, filename)});
            // Men see a universal animation on a man's body: the lookup takes
            // "male_" before "universal_". Women see the universal picture,
            // which is drawn on the feminine avatar.
            if (gender == QLatin1String("universal"))
                universalFile = pictures.back().animationFile;
        }
        // This runs after all variants, so a male variant listed after the universal one still
        // prevents the extra picture. A group with only a universal variant yields
        // "universal_<id>" on the feminine avatar and "male_<id>" on the masculine one.
        if (!universalFile.isEmpty() && !served.contains(QStringLiteral("male")))
            pictures.push_back({QStringLiteral("male_") + id, QStringLiteral("masculine"), universalFile});
    }
    return pictures;
}
